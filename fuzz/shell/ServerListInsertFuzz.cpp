// Feeds server-list inserts built from the input (small ids, so records collide and nest)
// and raw main-command-2 payloads, then checks the tree against the flat lists.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "Classes/shell/ServerListManager.h"
#include "engine/services/Log.h"

namespace {

// Reads past the end give 0 and leave p alone, so a script cut off in the middle of a record is
// completed with zeros. Code that advances p itself must lower n by the same amount.
struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::uint16_t small_id() { return byte() % 8; }
};

void check(bool ok) {
  if (!ok) std::abort();
}

// Runs once per input, after the last operation, so it judges the final tree and not the states in
// between.
void check_invariants(const CServerListManager& list) {
  // The index just past the end must give null, not a stale or foreign item.
  check(list.EnumServerItem(list.GetServerCount()) == nullptr);
  std::set<std::pair<int, int>> seen;
  for (std::size_t i = 0; i < list.GetServerCount(); ++i) {
    const CListServer* s = list.EnumServerItem(i);
    const tagGameServer& info = s->GetItemInfo();
    check(info.kind_id == CServerListManager::kRoomListKindId);
    check(info.server_type == 2 || info.server_type == 4 || info.server_type == 256);
    // insert reports false for a pair already present, so two listed servers with the same kind
    // and server id abort here.
    check(seen.insert({info.kind_id, info.server_id}).second);
    check(s->GetListKind() != nullptr && s->GetListKind()->GetItemInfo().kind_id == info.kind_id);
    // Every listed server hangs below its kind.
    const CListItem* up = s->GetParentItem();
    while (up != nullptr && up != s->GetListKind()) up = up->GetParentItem();
    // The climb stops at the kind or, if the chain never meets it, at null; null fails here
    // because the kind was checked to be non-null above.
    check(up == s->GetListKind());
  }
  for (std::size_t i = 0; i < list.GetStationCount(); ++i) {
    const CListStation* st = list.EnumStationItem(i);
    // The lookup must return this very object, so a second station listed under the same kind and
    // ids would fail for one of the two.
    check(st->GetListKind()->SearchStationItem(st->GetItemInfo().kind_id,
                                               st->GetItemInfo().station_id, true) == st);
  }
  for (std::size_t i = 0; i < list.GetKindCount(); ++i) {
    const CListKind* k = list.EnumKindItem(i);
    check(k->GetParentItem() != nullptr && k->GetParentItem()->GetItemGenre() == ItemGenre_Type);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A static initialiser runs only once per process, so the log sink is replaced on the first
  // input and stays silent.
  static const bool quiet = [] {
    eng::SetLogSink([](eng::LogLevel, std::string_view) {});
    return true;
  }();
  (void)quiet;
  CServerListManager list;
  Reader in{data, size};
  // An even first byte skips the initialisation, so inserts are also tried on a list that was only
  // constructed.
  if (in.byte() & 1) list.InitServerListManager();
  while (in.n > 0) {
    const std::uint8_t op = in.byte();
    // From 0 to 5 records; 0 makes the inserts below run with an empty array.
    const std::size_t count = in.byte() % 6;
    switch (op % 7) {
      case 0: {
        std::vector<tagGameType> r(count);
        for (auto& t : r) t = tagGameType{0, in.small_id(), {}};
        list.InsertTypeItem(r.data(), r.size());
        break;
      }
      case 1: {
        std::vector<tagGameKind> r(count);
        for (auto& k : r) {
          k = tagGameKind{};
          k.type_id = in.small_id();
          k.kind_id = static_cast<std::uint16_t>(in.small_id() + 14);  // 14..21 covers 17
          k.online_count = in.byte();
        }
        list.InsertKindItem(r.data(), r.size());
        break;
      }
      case 2: {
        std::vector<tagGameStation> r(count);
        for (auto& s : r) {
          s = tagGameStation{};
          s.kind_id = static_cast<std::uint16_t>(in.small_id() + 14);
          s.parent_station_id = in.small_id();
          s.station_id = in.small_id();
        }
        list.InsertStationItem(r.data(), r.size());
        break;
      }
      case 3: {
        // Only 2, 4 and 256 pass check_invariants, so a record with 0, 3 or 257 must not end up
        // listed. The repeated 2 makes accepted records more frequent.
        static const std::uint16_t kTypes[] = {0, 2, 3, 4, 256, 257, 2, 2};
        std::vector<tagGameServer> r(count);
        for (auto& s : r) {
          s = tagGameServer{};
          s.kind_id = static_cast<std::uint16_t>(in.small_id() + 14);
          s.server_id = in.small_id();
          s.station_id = in.small_id();
          s.server_type = kTypes[in.byte() % 8];
        }
        list.InsertServerItem(r.data(), r.size());
        break;
      }
      case 4: {
        // A raw payload of any length from the rest of the input.
        const std::uint16_t sub = static_cast<std::uint16_t>(99 + in.byte() % 7);
        // min takes in.n by reference, so it compares the count left after the length byte is
        // consumed. With 10 bytes left and a length byte of 3, n drops to 9, 3 * 4 is 12, and len
        // is 9. A copy of n made earlier could be one too large.
        const std::size_t len =
            std::min<std::size_t>(in.n, static_cast<std::size_t>(in.byte()) * 4);
        OnServerListMessage(list, sub, in.p, len);
        in.p += len;
        in.n -= len;
        break;
      }
      case 5:
        // The index runs from 0 to 3 whatever the list holds, so on an empty list the update is
        // called with null.
        list.UpdateGameServerOnLine(list.EnumServerItem(in.byte() % 4), in.byte());
        break;
      default:
        // The finish message can arrive at any point and more than once, also before any insert.
        OnServerListMessage(list, SUB_GP_LIST_FINISH, nullptr, 0);
        break;
    }
  }
  check_invariants(list);
  return 0;
}
