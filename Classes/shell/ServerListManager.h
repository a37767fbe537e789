#pragma once
// The platform's server list: a tree of CListItem nodes under one root, and beside it one flat
// list per node kind. Items are only ever added; the manager owns all of them, including
// servers that are kept in the tree only, and deletes them with itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/shell/ListItem.h"

class CServerListManager {
 public:
  CServerListManager() = default;
  virtual ~CServerListManager();
  CServerListManager(const CServerListManager&) = delete;
  CServerListManager& operator=(const CServerListManager&) = delete;

  // Inserts the one root; called once before any logon.
  void InitServerListManager();

  // Each insert walks its records in order and skips a record whose item already exists or
  // whose parent does not exist (yet). False when count is 0 (types only), when there is no
  // root (types), or when memory runs out (items inserted before stay).
  bool InsertInsideItem(const tagGameInside* records, std::size_t count);
  bool InsertTypeItem(const tagGameType* records, std::size_t count);
  bool InsertKindItem(const tagGameKind* records, std::size_t count);
  bool InsertStationItem(const tagGameStation* records, std::size_t count);
  // A server joins the flat servers list (the lobby's room list) only when its kind is
  // kRoomListKindId and its server_type is 2, 4 or 256; otherwise it is in the tree only.
  bool InsertServerItem(const tagGameServer* records, std::size_t count);

  // The i-th item of a flat list, or null past the end.
  CListType* EnumTypeItem(std::size_t i) const;
  CListKind* EnumKindItem(std::size_t i) const;
  CListStation* EnumStationItem(std::size_t i) const;
  CListServer* EnumServerItem(std::size_t i) const;
  CListInside* EnumInsideItem(std::size_t i) const;

  std::size_t GetTypeCount() const { return types_.size(); }
  std::size_t GetKindCount() const { return kinds_.size(); }
  std::size_t GetStationCount() const { return stations_.size(); }
  std::size_t GetServerCount() const { return servers_.size(); }
  std::size_t GetInsideCount() const { return insides_.size(); }

  // The first item of the flat list with those ids, or null.
  CListType* SearchTypeItem(std::uint16_t type_id) const;
  CListKind* SearchKindItem(std::uint16_t kind_id) const;
  CListStation* SearchStationItem(std::uint16_t kind_id, std::uint16_t station_id) const;
  CListServer* SearchServerItem(std::uint16_t kind_id, std::uint16_t server_id) const;

  // Sets the server's online_count; nothing when server is null.
  void UpdateGameServerOnLine(CListServer* server, std::uint32_t count);
  // These store nothing: they only report whether the kind / a root exists.
  bool UpdateGameKindOnLine(std::uint16_t kind_id, std::uint32_t count) const;
  bool UpdateGameKind(std::uint16_t kind_id) const;
  bool UpdateGameOnLineCount(std::uint32_t count) const;

  static constexpr std::uint16_t kRoomListKindId = 17;

 private:
  template <typename Item, typename... Args>
  Item* create(std::vector<Item*>* flat, Args&&... args);

  std::vector<CListType*> types_;
  std::vector<CListKind*> kinds_;
  std::vector<CListStation*> stations_;
  std::vector<CListServer*> servers_;
  std::vector<CListInside*> insides_;
  std::vector<std::unique_ptr<CListItem>> owned_;
};

// Server list sub commands of main command 2.
inline constexpr std::uint16_t SUB_GP_LIST_TYPE = 100;
inline constexpr std::uint16_t SUB_GP_LIST_KIND = 101;
inline constexpr std::uint16_t SUB_GP_LIST_STATION = 102;
inline constexpr std::uint16_t SUB_GP_LIST_SERVER = 103;
inline constexpr std::uint16_t SUB_GP_LIST_FINISH = 104;

// Handles one main-command-2 message: decodes the payload's records and inserts them (subs
// 100..103), or on 104 passes the sum of the kinds' online counts to UpdateGameOnLineCount.
// A payload that is not a whole number of records is ignored as a whole (logged); other sub
// commands are ignored. Returns true when the message was acted on.
bool OnServerListMessage(CServerListManager& list, std::uint16_t sub_cmd, const void* data,
                         std::size_t size);
