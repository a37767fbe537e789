/*
 * Turns the server list messages into a tree of items and keeps flat lists beside it for lookup by
 * index or id. OnServerListMessage checks the size, insert_all decodes the records, and the
 * matching Insert method links each one under its parent. Parents must arrive first: the root from
 * InitServerListManager, then types, kinds, stations and servers, because a record whose parent is
 * unknown is dropped and not kept for later. Duplicates are skipped too, so the first record for
 * an id wins.
 */
#include "Classes/shell/RecordLog.h"
#include "Classes/shell/ServerListManager.h"
#include "engine/services/Log.h"

#include <new>
#include <utility>

#include "Classes/shell/RecordLog.h"
#include "engine/services/Log.h"

namespace {

template <typename T>
T* at(const std::vector<T*>& v, std::size_t i) {
  return i < v.size() ? v[i] : nullptr;
}

bool listed_server_type(std::uint16_t t) {
  return t == 2 || t == 4 || t == 256;
}

}  // namespace

// The items go with owned_. Their parent, child and kind pointers are plain and no item destructor
// follows them, so the order of destruction does not matter.
CServerListManager::~CServerListManager() = default;

// Reserves every slot first, so a failed allocation leaves no half-registered item.
template <typename Item, typename... Args>
Item* CServerListManager::create(std::vector<Item*>* flat, Args&&... args) {
  // With both slots reserved, the push_backs below cannot throw. That matters because the item's
  // constructor has already linked it into its parent's children; an exception after that would
  // free the item and leave a dangling child pointer.
  owned_.reserve(owned_.size() + 1);
  if (flat != nullptr) flat->reserve(flat->size() + 1);
  auto item = std::make_unique<Item>(std::forward<Args>(args)...);
  Item* raw = item.get();
  owned_.push_back(std::move(item));
  if (flat != nullptr) flat->push_back(raw);
  return raw;
}

void CServerListManager::InitServerListManager() {
  // One zeroed record makes the root, which InsertTypeItem looks up at index 0 and without which
  // it refuses every type.
  const tagGameInside inside{};
  InsertInsideItem(&inside, 1);
}

bool CServerListManager::InsertInsideItem(const tagGameInside* records, std::size_t count) {
  if (records == nullptr && count > 0) return false;
  try {
    for (std::size_t i = 0; i < count; ++i) create(&insides_, records[i]);
  } catch (const std::bad_alloc&) {
    // Items created before the failure stay in the tree; the batch is not rolled back.
    return false;
  }
  return true;
}

bool CServerListManager::InsertTypeItem(const tagGameType* records, std::size_t count) {
  // An empty batch fails here, unlike in the other Insert methods, which return true for it.
  if (count == 0 || records == nullptr) return false;
  CListInside* root = EnumInsideItem(0);
  if (root == nullptr) return false;
  try {
    for (std::size_t i = 0; i < count; ++i) {
      if (root->SearchTypeItem(records[i].type_id) != nullptr) continue;
      create(&types_, root, records[i]);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CServerListManager::InsertKindItem(const tagGameKind* records, std::size_t count) {
  if (records == nullptr && count > 0) return false;
  CListType* type = nullptr;
  try {
    for (std::size_t i = 0; i < count; ++i) {
      const tagGameKind& rec = records[i];
      // Neighbouring records often share a type, so the last one found is reused until the id
      // changes. A failed lookup leaves null and is tried again for the next record.
      if (type == nullptr || type->GetItemInfo().type_id != rec.type_id)
        type = SearchTypeItem(rec.type_id);
      // The duplicate test covers this type's children only, so the same kind id under another
      // type is still inserted.
      if (type == nullptr || type->SearchKindItem(rec.kind_id) != nullptr) continue;
      create(&kinds_, type, rec);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CServerListManager::InsertStationItem(const tagGameStation* records, std::size_t count) {
  if (records == nullptr && count > 0) return false;
  CListKind* kind = nullptr;
  // Only found parents are remembered, so a parent inserted earlier in this same message is
  // still found by the records after it; they belong to one kind, hence the reset below.
  CListStation* parent_station = nullptr;
  try {
    for (std::size_t i = 0; i < count; ++i) {
      const tagGameStation& rec = records[i];
      if (kind == nullptr || kind->GetItemInfo().kind_id != rec.kind_id) {
        kind = SearchKindItem(rec.kind_id);
        parent_station = nullptr;
      }
      // The search is recursive because a station may hang below another station; a station id is
      // therefore unique within its whole kind.
      if (kind == nullptr || kind->SearchStationItem(rec.kind_id, rec.station_id, true) != nullptr)
        continue;
      CListItem* parent = kind;
      // A parent id of 0 puts the station directly under the kind. Given station 5 with parent 0,
      // 6 with parent 5 and 7 with parent 9, 5 goes under the kind and 6 under 5, while 7 is
      // dropped if 9 is not known yet.
      if (rec.parent_station_id != 0) {
        if (parent_station == nullptr ||
            parent_station->GetItemInfo().station_id != rec.parent_station_id)
          parent_station = kind->SearchStationItem(rec.kind_id, rec.parent_station_id, true);
        if (parent_station == nullptr) continue;
        parent = parent_station;
      }
      create(&stations_, parent, kind, rec);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CServerListManager::InsertServerItem(const tagGameServer* records, std::size_t count) {
  if (records == nullptr && count > 0) return false;
  CListKind* kind = nullptr;
  CListStation* station = nullptr;
  try {
    for (std::size_t i = 0; i < count; ++i) {
      const tagGameServer& rec = records[i];
      if (kind == nullptr || kind->GetItemInfo().kind_id != rec.kind_id) {
        kind = SearchKindItem(rec.kind_id);
        // Station ids are compared without their kind below, so a station remembered from the
        // previous kind could wrongly match here if it were kept.
        station = nullptr;
      }
      // The tree is searched rather than servers_, since servers_ lacks the unlisted servers and
      // would let their duplicates through.
      if (kind == nullptr || kind->SearchServerItem(rec.kind_id, rec.server_id, true) != nullptr)
        continue;
      CListItem* parent = kind;
      if (rec.station_id != 0) {
        if (station == nullptr || station->GetItemInfo().station_id != rec.station_id)
          station = kind->SearchStationItem(rec.kind_id, rec.station_id, true);
        if (station == nullptr) continue;
        parent = station;
      }
      // An unlisted server is still owned and linked into the tree, but EnumServerItem and the
      // manager's SearchServerItem do not see it. To reach it, search from a tree item.
      const bool listed = rec.kind_id == kRoomListKindId && listed_server_type(rec.server_type);
      create(listed ? &servers_ : nullptr, parent, kind, rec);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

CListType* CServerListManager::EnumTypeItem(std::size_t i) const {
  return at(types_, i);
}
CListKind* CServerListManager::EnumKindItem(std::size_t i) const {
  return at(kinds_, i);
}
CListStation* CServerListManager::EnumStationItem(std::size_t i) const {
  return at(stations_, i);
}
CListServer* CServerListManager::EnumServerItem(std::size_t i) const {
  return at(servers_, i);
}
CListInside* CServerListManager::EnumInsideItem(std::size_t i) const {
  return at(insides_, i);
}

CListType* CServerListManager::SearchTypeItem(std::uint16_t type_id) const {
  for (CListType* t : types_)
    if (t->GetItemInfo().type_id == type_id) return t;
  return nullptr;
}

CListKind* CServerListManager::SearchKindItem(std::uint16_t kind_id) const {
  for (CListKind* k : kinds_)
    if (k->GetItemInfo().kind_id == kind_id) return k;
  return nullptr;
}

CListStation* CServerListManager::SearchStationItem(std::uint16_t kind_id,
                                                    std::uint16_t station_id) const {
  for (CListStation* s : stations_)
    if (s->GetItemInfo().kind_id == kind_id && s->GetItemInfo().station_id == station_id) return s;
  return nullptr;
}

CListServer* CServerListManager::SearchServerItem(std::uint16_t kind_id,
                                                  std::uint16_t server_id) const {
  for (CListServer* s : servers_)
    if (s->GetItemInfo().kind_id == kind_id && s->GetItemInfo().server_id == server_id) return s;
  return nullptr;
}

void CServerListManager::UpdateGameServerOnLine(CListServer* server, std::uint32_t count) {
  if (server != nullptr) server->SetOnlineCount(count);
}

bool CServerListManager::UpdateGameKindOnLine(std::uint16_t kind_id, std::uint32_t) const {
  // The count is not stored; the result only tells whether the kind is known.
  return SearchKindItem(kind_id) != nullptr;
}

bool CServerListManager::UpdateGameKind(std::uint16_t kind_id) const {
  return SearchKindItem(kind_id) != nullptr;
}

bool CServerListManager::UpdateGameOnLineCount(std::uint32_t) const {
  return !insides_.empty();
}

namespace {

template <typename Rec>
void insert_all(const std::uint8_t* bytes, std::size_t size, std::size_t rec_size,
                Rec (*read)(const std::uint8_t*), CServerListManager& list,
                bool (CServerListManager::*insert)(const Rec*, std::size_t)) {
  // The division is exact because OnServerListMessage has already refused sizes that are not a
  // multiple of rec_size.
  const std::size_t count = size / rec_size;
  std::vector<Rec> records;
  try {
    records.reserve(count);
  } catch (const std::bad_alloc&) {
    // Running out of memory drops the whole batch without telling the caller, and the result of
    // the insert below is ignored as well.
    return;
  }
  for (std::size_t i = 0; i < count; ++i) records.push_back(read(bytes + i * rec_size));
  (list.*insert)(records.data(), count);
}

std::size_t record_size(std::uint16_t sub_cmd) {
  switch (sub_cmd) {
    case SUB_GP_LIST_TYPE:
      return kGameTypeSize;
    case SUB_GP_LIST_KIND:
      return kGameKindSize;
    case SUB_GP_LIST_STATION:
      return kGameStationSize;
    case SUB_GP_LIST_SERVER:
      return kGameServerSize;
    default:
      // Zero marks a sub-command that carries no records; the caller must test for it before using
      // the size as a divisor.
      return 0;
  }
}

}  // namespace

bool OnServerListMessage(CServerListManager& list, std::uint16_t sub_cmd, const void* data,
                         std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (sub_cmd == SUB_GP_LIST_FINISH) {
    // Kinds may report up to 2^32-1 each; saturate rather than wrap.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < list.GetKindCount(); ++i)
      total += list.EnumKindItem(i)->GetItemInfo().online_count;
    // Two kinds with 3,000,000,000 each add up to 6,000,000,000 in 64 bits, which is passed on as
    // 4,294,967,295.
    list.UpdateGameOnLineCount(total > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(total));
    return true;
  }
  const std::size_t rec_size = record_size(sub_cmd);
  if (rec_size == 0) return false;
  // One stray byte rejects the whole message before any record is read. A size of 0 passes, even
  // with null data, and inserts nothing.
  if (size % rec_size != 0 || (bytes == nullptr && size > 0)) {
    MJ_RECORD_ERROR();
    return false;
  }
  switch (sub_cmd) {
    case SUB_GP_LIST_TYPE:
      insert_all(bytes, size, rec_size, ReadGameType, list, &CServerListManager::InsertTypeItem);
      break;
    case SUB_GP_LIST_KIND:
      insert_all(bytes, size, rec_size, ReadGameKind, list, &CServerListManager::InsertKindItem);
      break;
    case SUB_GP_LIST_STATION:
      insert_all(bytes, size, rec_size, ReadGameStation, list,
                 &CServerListManager::InsertStationItem);
      break;
    // Only SUB_GP_LIST_SERVER can get here, as record_size gave 0 for unknown commands. A new
    // record type needs a case in both switches, or it would be read as servers.
    default:
      insert_all(bytes, size, rec_size, ReadGameServer, list,
                 &CServerListManager::InsertServerItem);
      break;
  }
  // True means the message was well formed, not that every record was inserted.
  return true;
}
