#pragma once
// Nodes of the server list tree. A node does not own its children: every node is owned by
// the CServerListManager that created it, and lives as long as the manager.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Classes/shell/ServerListRecords.h"

enum enItemGenre {
  ItemGenre_Type = 0,
  ItemGenre_Kind = 1,
  ItemGenre_Station = 2,
  ItemGenre_Server = 3,
  ItemGenre_Inside = 4,  // the root
};

class CListType;
class CListKind;
class CListStation;
class CListServer;

class CListItem {
 public:
  virtual ~CListItem() = default;
  CListItem(const CListItem&) = delete;
  CListItem& operator=(const CListItem&) = delete;

  CListItem* GetParentItem() const { return parent_item_; }
  enItemGenre GetItemGenre() const { return item_genre_; }
  std::size_t GetChildCount() const { return child_items_.size(); }
  // The i-th child in insertion order, or null past the end.
  CListItem* EnumChildItem(std::size_t i) const;

  // Among the direct children of that genre only.
  CListType* SearchTypeItem(std::uint16_t type_id) const;
  CListKind* SearchKindItem(std::uint16_t kind_id) const;
  // The direct children first; then, when recursive, depth-first through each child in
  // order. The first match, or null.
  CListStation* SearchStationItem(std::uint16_t kind_id, std::uint16_t station_id,
                                  bool recursive) const;
  CListServer* SearchServerItem(std::uint16_t kind_id, std::uint16_t server_id,
                                bool recursive) const;

 protected:
  // Appends the new item to parent's children (when there is a parent).
  CListItem(CListItem* parent, enItemGenre genre);

 private:
  CListItem* parent_item_;
  std::vector<CListItem*> child_items_;
  enItemGenre item_genre_;
};

class CListInside : public CListItem {
 public:
  explicit CListInside(const tagGameInside& info)
      : CListItem(nullptr, ItemGenre_Inside), info_(info) {}
  const tagGameInside& GetItemInfo() const { return info_; }

 private:
  tagGameInside info_;
};

class CListType : public CListItem {
 public:
  CListType(CListItem* parent, const tagGameType& info)
      : CListItem(parent, ItemGenre_Type), info_(info) {}
  const tagGameType& GetItemInfo() const { return info_; }

 private:
  tagGameType info_;
};

class CListKind : public CListItem {
 public:
  CListKind(CListItem* parent, const tagGameKind& info)
      : CListItem(parent, ItemGenre_Kind), info_(info) {}
  const tagGameKind& GetItemInfo() const { return info_; }

 private:
  tagGameKind info_;
};

class CListStation : public CListItem {
 public:
  CListStation(CListItem* parent, CListKind* kind, const tagGameStation& info)
      : CListItem(parent, ItemGenre_Station), list_kind_(kind), info_(info) {}
  CListKind* GetListKind() const { return list_kind_; }
  const tagGameStation& GetItemInfo() const { return info_; }

 private:
  CListKind* list_kind_;
  tagGameStation info_;
};

class CListServer : public CListItem {
 public:
  CListServer(CListItem* parent, CListKind* kind, const tagGameServer& info)
      : CListItem(parent, ItemGenre_Server), list_kind_(kind), info_(info) {}
  CListKind* GetListKind() const { return list_kind_; }
  const tagGameServer& GetItemInfo() const { return info_; }
  // The only field that changes after insertion (CServerListManager::UpdateGameServerOnLine).
  void SetOnlineCount(std::uint32_t count) { info_.online_count = count; }

 private:
  CListKind* list_kind_;
  tagGameServer info_;
};
