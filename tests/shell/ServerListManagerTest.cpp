/*
 * Fills a server list manager with records, directly and from packed bytes, and checks the tree of
 * items and the flat lists it keeps beside it. Records must go in from the top down, first the
 * root from InitServerListManager and then types, kinds, stations and servers, because each looks
 * for its parent among the items already there. A server may hang in the tree without being
 * listed, so tests search both through the manager and through the root. Inserts answer true even
 * when single records are dropped or repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Classes/shell/ServerListManager.h"
#include "engine/services/Log.h"

namespace {

// The record helpers zero every field they are not given.
tagGameType type(std::uint16_t type_id) {
  tagGameType t{};
  t.type_id = type_id;
  return t;
}
tagGameKind kind(std::uint16_t type_id, std::uint16_t kind_id, std::uint32_t online = 0) {
  tagGameKind k{};
  k.type_id = type_id;
  k.kind_id = kind_id;
  k.online_count = online;
  return k;
}
// A parent of 0 means none, and the station then hangs directly under its kind.
tagGameStation station(std::uint16_t kind_id, std::uint16_t station_id, std::uint16_t parent = 0) {
  tagGameStation s{};
  s.kind_id = kind_id;
  s.station_id = station_id;
  s.parent_station_id = parent;
  return s;
}
// By default the server hangs directly under its kind, and its type 2 is one of those that get
// listed under kind 17.
tagGameServer server(std::uint16_t kind_id, std::uint16_t server_id, std::uint16_t station_id = 0,
                     std::uint16_t server_type = 2, std::uint16_t port = 7000) {
  tagGameServer s{};
  s.kind_id = kind_id;
  s.server_id = server_id;
  s.station_id = station_id;
  s.server_type = server_type;
  s.server_port = port;
  std::strcpy(s.server_name, "room");
  return s;
}

// Packs the records back to back, record i starting at i * size. The size must be the one the
// writer fills, or records would overlap or run past the end.
template <typename Rec>
std::vector<std::uint8_t> encode(const std::vector<Rec>& recs, std::size_t size,
                                 void (*write)(const Rec&, std::uint8_t*)) {
  std::vector<std::uint8_t> out(recs.size() * size);
  for (std::size_t i = 0; i < recs.size(); ++i) write(recs[i], out.data() + i * size);
  return out;
}

// A root, type 1, kinds 17 and 18 under it, station 5 under kind 17.
class ServerListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    list.InitServerListManager();
    const tagGameType t = type(1);
    ASSERT_TRUE(list.InsertTypeItem(&t, 1));
    // The online count of 30 is checked again by the update test, which expects it to stay.
    const tagGameKind k[] = {kind(1, 17, 30), kind(1, 18, 12)};
    ASSERT_TRUE(list.InsertKindItem(k, 2));
    const tagGameStation s = station(17, 5);
    ASSERT_TRUE(list.InsertStationItem(&s, 1));
  }
  // A failed ASSERT here leaves only this helper, and the calling test goes on.
  void insert_servers(const std::vector<tagGameServer>& recs) {
    ASSERT_TRUE(list.InsertServerItem(recs.data(), recs.size()));
  }
  CServerListManager list;
};

TEST_F(ServerListFixture, TreeLinksEveryLevel) {
  CListInside* root = list.EnumInsideItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetParentItem(), nullptr);
  EXPECT_EQ(root->GetItemGenre(), ItemGenre_Inside);
  CListType* t = list.EnumTypeItem(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetParentItem(), root);
  EXPECT_EQ(root->EnumChildItem(0), t);
  CListKind* k17 = list.SearchKindItem(17);
  ASSERT_NE(k17, nullptr);
  EXPECT_EQ(k17->GetParentItem(), t);
  // The type's own search and the flat list must give the same object, not two copies.
  EXPECT_EQ(t->SearchKindItem(18), list.EnumKindItem(1));
  CListStation* s = list.SearchStationItem(17, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetParentItem(), k17);
  EXPECT_EQ(s->GetListKind(), k17);
  // Station 5 exists, but under kind 17: a station is known by both ids together.
  EXPECT_EQ(list.SearchStationItem(18, 5), nullptr);
  EXPECT_EQ(t->EnumChildItem(2), nullptr);
}

// Listed means counted and found by the manager itself, and in_tree means found somewhere below
// the root. A listed server is in the tree as well, but not the other way round.
struct ListingCase {
  const char* what;
  tagGameServer rec;
  bool listed;
  bool in_tree;
};

TEST_F(ServerListFixture, OnlyKind17ServersOfTheRoomTypesAreListed) {
  // The order matters: the checks after the loop expect the first three cases to be the listed
  // ones, at indexes 0 to 2.
  const ListingCase cases[] = {
      {"kind 17, type 2, under a station", server(17, 1, 5, 2), true, true},
      {"kind 17, type 4", server(17, 2, 0, 4), true, true},
      {"kind 17, type 256", server(17, 3, 5, 256), true, true},
      {"kind 17, type 3", server(17, 4, 5, 3), false, true},
      {"kind 18, type 2", server(18, 5, 0, 2), false, true},
      {"missing station", server(17, 6, 99, 2), false, false},
      {"missing kind", server(19, 7, 0, 2), false, false},
  };
  for (const auto& c : cases) {
    const std::size_t before = list.GetServerCount();
    // True even for the records whose station or kind is missing. Only the count and the searches
    // tell that they were dropped.
    ASSERT_TRUE(list.InsertServerItem(&c.rec, 1)) << c.what;
    EXPECT_EQ(list.GetServerCount(), before + (c.listed ? 1 : 0)) << c.what;
    EXPECT_EQ(list.SearchServerItem(c.rec.kind_id, c.rec.server_id) != nullptr, c.listed) << c.what;
    CListInside* root = list.EnumInsideItem(0);
    // The last argument makes the search go below the direct children, which is needed to reach a
    // server from the root.
    CListServer* found = root->SearchServerItem(c.rec.kind_id, c.rec.server_id, true);
    EXPECT_EQ(found != nullptr, c.in_tree) << c.what;
    if (found != nullptr) {
      // The kind is known even where a station stands between it and the server.
      EXPECT_EQ(found->GetListKind(), list.SearchKindItem(c.rec.kind_id)) << c.what;
    }
  }
  EXPECT_EQ(list.EnumServerItem(3), nullptr);
  ASSERT_NE(list.EnumServerItem(2), nullptr);
  EXPECT_EQ(list.EnumServerItem(2)->GetItemInfo().server_id, 3);
  EXPECT_EQ(list.SearchServerItem(17, 1)->GetParentItem(), list.SearchStationItem(17, 5));
}

TEST_F(ServerListFixture, RepeatedServerIsSkippedEvenWithNewPortOrName) {
  insert_servers({server(17, 1, 0, 2, 7000), server(17, 2, 5, 2, 7001)});
  tagGameServer again = server(17, 1, 5, 2, 7999);
  std::strcpy(again.server_name, "renamed");
  // Servers 1 and 2 are repeats and are skipped whole, with port, name and station as first
  // received. Only server 3 is added, which makes three.
  insert_servers({again, server(17, 2, 0, 2, 7002), server(17, 3)});
  ASSERT_EQ(list.GetServerCount(), 3u);
  const tagGameServer& first = list.EnumServerItem(0)->GetItemInfo();
  EXPECT_EQ(first.server_port, 7000);
  EXPECT_STREQ(first.server_name, "room");
  EXPECT_EQ(list.EnumServerItem(0)->GetParentItem(), list.SearchKindItem(17));
  EXPECT_EQ(list.EnumServerItem(1)->GetItemInfo().server_port, 7001);
  EXPECT_EQ(list.EnumServerItem(2)->GetItemInfo().server_id, 3);
  // The same server id under another kind is another server.
  insert_servers({server(18, 1)});
  // Kind 18 servers are not listed, so this one has to be looked for through the tree.
  EXPECT_NE(list.EnumInsideItem(0)->SearchServerItem(18, 1, true), nullptr);
}

TEST_F(ServerListFixture, StationsNestAndALateParentDropsTheChild) {
  // 7 names 8, which comes later: dropped. 9 names 5 (earlier message), 10 names 9 (this one).
  const tagGameStation recs[] = {station(17, 7, 8),  station(17, 8),     station(17, 9, 5),
                                 station(17, 10, 9), station(17, 11, 9), station(17, 5, 0)};
  // Records are taken in array order, each seeing only those before it and those of earlier
  // messages.
  ASSERT_TRUE(list.InsertStationItem(recs, 6));
  EXPECT_EQ(list.SearchStationItem(17, 7), nullptr);
  ASSERT_NE(list.SearchStationItem(17, 8), nullptr);
  CListStation* s5 = list.SearchStationItem(17, 5);
  CListStation* s9 = list.SearchStationItem(17, 9);
  ASSERT_NE(s9, nullptr);
  EXPECT_EQ(s9->GetParentItem(), s5);
  EXPECT_EQ(list.SearchStationItem(17, 10)->GetParentItem(), s9);
  EXPECT_EQ(list.SearchStationItem(17, 11)->GetParentItem(), s9);
  EXPECT_EQ(list.SearchStationItem(17, 11)->GetListKind(), list.SearchKindItem(17));
  // Station 5 from the fixture plus 8, 9, 10 and 11.
  EXPECT_EQ(list.GetStationCount(), 5u) << "the repeated station 5 is skipped";
  // A server under a nested station is found through the kind's subtree.
  insert_servers({server(17, 40, 10)});
  // Station 10 lies three levels down, below 5 and 9, and still receives the server.
  EXPECT_EQ(list.SearchServerItem(17, 40)->GetParentItem(), list.SearchStationItem(17, 10));
}

TEST_F(ServerListFixture, ParentStationIsLookedUpPerKind) {
  // Kind 18 has no station 5: its child naming 5 must not land under kind 17's station 5.
  const tagGameStation recs[] = {station(17, 6, 5), station(18, 7, 5), station(18, 5),
                                 station(18, 8, 5)};
  ASSERT_TRUE(list.InsertStationItem(recs, 4));
  // Station 7 of kind 18 came before that kind's own station 5 and was dropped. Station 8 came
  // after it and found its parent.
  EXPECT_EQ(list.SearchStationItem(18, 7), nullptr);
  ASSERT_NE(list.SearchStationItem(18, 8), nullptr);
  EXPECT_EQ(list.SearchStationItem(18, 8)->GetParentItem(), list.SearchStationItem(18, 5));
  EXPECT_EQ(list.SearchStationItem(17, 6)->GetParentItem(), list.SearchStationItem(17, 5));
}

TEST(ServerListInserts, TypesNeedRecordsAndARoot) {
  CServerListManager list;
  const tagGameType t[] = {type(1), type(2), type(1)};
  EXPECT_FALSE(list.InsertTypeItem(t, 3)) << "no root yet";
  EXPECT_EQ(list.GetTypeCount(), 0u);
  list.InitServerListManager();
  // An empty insert is refused even when the root is there.
  EXPECT_FALSE(list.InsertTypeItem(t, 0));
  // The third record repeats type 1, so three records give two types. Sending them again adds
  // nothing.
  EXPECT_TRUE(list.InsertTypeItem(t, 3));
  EXPECT_EQ(list.GetTypeCount(), 2u);
  EXPECT_TRUE(list.InsertTypeItem(t, 2));
  EXPECT_EQ(list.GetTypeCount(), 2u);
  EXPECT_EQ(list.EnumInsideItem(0)->GetChildCount(), 2u);
  EXPECT_EQ(list.EnumTypeItem(2), nullptr);
  EXPECT_EQ(list.EnumInsideItem(1), nullptr);
}

TEST(ServerListInserts, KindsNeedTheirTypeAndAreUniquePerType) {
  CServerListManager list;
  list.InitServerListManager();
  const tagGameType t[] = {type(1), type(2)};
  ASSERT_TRUE(list.InsertTypeItem(t, 2));
  const tagGameKind k[] = {kind(1, 17), kind(1, 18), kind(3, 19), kind(1, 17), kind(2, 17)};
  // Kind 19 names a type that does not exist and the second 17 under type 1 is a repeat, so three
  // of the five remain. Kind 17 under type 2 counts as another kind.
  EXPECT_TRUE(list.InsertKindItem(k, 5));
  ASSERT_EQ(list.GetKindCount(), 3u);
  EXPECT_EQ(list.EnumKindItem(0)->GetParentItem(), list.SearchTypeItem(1));
  EXPECT_EQ(list.EnumKindItem(2)->GetParentItem(), list.SearchTypeItem(2));
  EXPECT_EQ(list.SearchKindItem(19), nullptr);
  EXPECT_EQ(list.SearchKindItem(17), list.EnumKindItem(0)) << "the first of the flat list";
}

TEST_F(ServerListFixture, UpdatesTouchOnlyServerOnlineCounts) {
  insert_servers({server(17, 1)});
  CListServer* s = list.SearchServerItem(17, 1);
  list.UpdateGameServerOnLine(s, 249);
  EXPECT_EQ(s->GetItemInfo().online_count, 249u);
  // A null server is accepted and ignored.
  list.UpdateGameServerOnLine(nullptr, 5);
  // The answer tells only whether the kind exists: its count stays at 30, not 99.
  EXPECT_TRUE(list.UpdateGameKindOnLine(17, 99));
  EXPECT_EQ(list.SearchKindItem(17)->GetItemInfo().online_count, 30u);
  EXPECT_FALSE(list.UpdateGameKindOnLine(20, 99));
  EXPECT_TRUE(list.UpdateGameKind(18));
  EXPECT_FALSE(list.UpdateGameKind(20));
  EXPECT_TRUE(list.UpdateGameOnLineCount(42));
  CServerListManager empty;
  // Without InitServerListManager there is no root, and the call answers false.
  EXPECT_FALSE(empty.UpdateGameOnLineCount(42));
}

// Items built by hand, to place equal ids at different depths.
TEST(ServerListSearch, DirectChildrenComeFirstThenDepthFirst) {
  // Holds every item made below, since the parent links are plain pointers.
  std::vector<std::unique_ptr<CListItem>> items;
  auto* k = new CListKind(nullptr, kind(1, 17));
  items.emplace_back(k);
  auto add = [&](CListItem* parent, std::uint16_t id) {
    // The constructor also enters the station among its parent's children, as no other call here
    // does so.
    auto* s = new CListStation(parent, k, station(17, id));
    items.emplace_back(s);
    return s;
  };
  // The tree becomes: kind 17 with stations 1, 2 and 5; below 1 another 2, and a 4 that holds a 3;
  // below 5 another 3.
  CListStation* a = add(k, 1);
  CListStation* a_deep2 = add(a, 2);
  CListStation* a_deep3 = add(add(a, 4), 3);
  CListStation* direct2 = add(k, 2);
  CListStation* b = add(k, 5);
  add(b, 3);
  // The direct child wins although the 2 below station 1 stands in an earlier branch.
  EXPECT_EQ(k->SearchStationItem(17, 2, true), direct2);
  EXPECT_EQ(k->SearchStationItem(17, 2, false), direct2);
  EXPECT_EQ(k->SearchStationItem(17, 3, false), nullptr);
  // The 3 below station 5 is nearer the top, yet the whole branch of station 1 is searched before
  // it.
  EXPECT_EQ(k->SearchStationItem(17, 3, true), a_deep3) << "first branch first";
  EXPECT_EQ(a->SearchStationItem(17, 2, false), a_deep2);
  EXPECT_EQ(k->SearchStationItem(18, 2, true), nullptr);
  EXPECT_EQ(k->SearchServerItem(17, 2, true), nullptr);
  EXPECT_EQ(k->SearchTypeItem(1), nullptr);
}

TEST(ServerListSearch, VeryDeepChainDoesNotExhaustTheStack) {
  std::vector<std::unique_ptr<CListItem>> items;
  auto* k = new CListKind(nullptr, kind(1, 17));
  items.emplace_back(k);
  CListItem* parent = k;
  // The ids run from 1 to 60000 and repeat five times, so 65000 never occurs and that search must
  // walk the whole chain. A search calling itself for each level would need 300000 nested calls.
  for (std::uint32_t i = 0; i < 300000; ++i) {
    auto* s = new CListStation(parent, k, station(17, static_cast<std::uint16_t>(i % 60000 + 1)));
    items.emplace_back(s);
    parent = s;
  }
  EXPECT_EQ(k->SearchServerItem(17, 1, true), nullptr);
  EXPECT_EQ(k->SearchStationItem(17, 65000, true), nullptr);
  EXPECT_NE(k->SearchStationItem(17, 59999, true), nullptr);
}

TEST_F(ServerListFixture, MessagesDecodeWholeRecordsOnly) {
  std::vector<std::string> errors;
  // The sink refers to the local vector and is removed at the end of the test for that reason.
  eng::SetLogSink([&](eng::LogLevel level, std::string_view line) {
    if (level == eng::LogLevel::Error) errors.emplace_back(line);
  });
  const auto payload =
      encode<tagGameServer>({server(17, 1), server(17, 2, 5)}, kGameServerSize, WriteGameServer);
  EXPECT_FALSE(OnServerListMessage(list, SUB_GP_LIST_SERVER, payload.data(), 115));
  // The payload still holds one whole record here, but nothing is taken from a message whose
  // length does not fit.
  EXPECT_FALSE(OnServerListMessage(list, SUB_GP_LIST_SERVER, payload.data(), payload.size() - 1));
  EXPECT_EQ(list.GetServerCount(), 0u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(
      errors[0].find("Classes/shell/ServerListManager.cpp function:OnServerListMessage line:"),
      std::string::npos)
      << errors[0];
  EXPECT_TRUE(OnServerListMessage(list, SUB_GP_LIST_SERVER, payload.data(), payload.size()));
  EXPECT_EQ(list.GetServerCount(), 2u);
  EXPECT_EQ(list.EnumServerItem(1)->GetParentItem(), list.SearchStationItem(17, 5));

  const auto kinds = encode<tagGameKind>({kind(1, 20), kind(1, 21)}, kGameKindSize, WriteGameKind);
  // The stated length is one more than the buffer holds, so it must be refused before any record
  // is read.
  EXPECT_FALSE(OnServerListMessage(list, SUB_GP_LIST_KIND, kinds.data(), kinds.size() + 1));
  EXPECT_TRUE(OnServerListMessage(list, SUB_GP_LIST_KIND, kinds.data(), kinds.size()));
  EXPECT_EQ(list.GetKindCount(), 4u);

  const auto types = encode<tagGameType>({type(2)}, kGameTypeSize, WriteGameType);
  EXPECT_TRUE(OnServerListMessage(list, SUB_GP_LIST_TYPE, types.data(), types.size()));
  EXPECT_NE(list.SearchTypeItem(2), nullptr);
  const auto stations =
      encode<tagGameStation>({station(20, 1)}, kGameStationSize, WriteGameStation);
  EXPECT_TRUE(OnServerListMessage(list, SUB_GP_LIST_STATION, stations.data(), stations.size()));
  EXPECT_NE(list.SearchStationItem(20, 1), nullptr);

  EXPECT_TRUE(OnServerListMessage(list, SUB_GP_LIST_FINISH, nullptr, 0));
  EXPECT_FALSE(OnServerListMessage(list, 99, payload.data(), payload.size()));
  EXPECT_FALSE(OnServerListMessage(list, 105, payload.data(), payload.size()));
  EXPECT_EQ(list.GetServerCount(), 2u);
  // Two from the server messages and one from the kind message: the unknown numbers 99 and 105 are
  // refused without a log line.
  EXPECT_EQ(errors.size(), 3u);
  eng::SetLogSink({});
}

}  // namespace
