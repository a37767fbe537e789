#pragma once
// The room's user list: the active users in arrival order, and a pool of freed
// records kept for reuse. A pointer handed out stays valid (and readable) for the
// manager's lifetime; a deleted record is overwritten when a later user reuses it.
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/room/UserData.h"

class CClientUserManager {
 public:
  CClientUserManager() = default;
  virtual ~CClientUserManager() = default;
  CClientUserManager(const CClientUserManager&) = delete;
  CClientUserManager& operator=(const CClientUserManager&) = delete;

  // Copies `user` into a pooled (most recently freed) or new record and appends it.
  tagUserData* ActiveUserItem(const tagUserData& user);
  // Moves the record (found by identity) to the pool; false if it is not active.
  bool DeleteUserItem(tagUserData* user);

  tagUserData* SearchUserByUserID(std::uint32_t user_id) const;
  tagUserData* SearchUserByGameID(std::uint32_t game_id) const;
  // The index-th active user; none past the end.
  tagUserData* EnumUserItem(std::uint16_t index) const;
  std::size_t GetActiveUserCount() const { return active_.size(); }

  // Copies score and the five score_values; score_extra, bank_deposit and
  // lottery_tickets are left alone. A missing score block is logged, false.
  bool UpdateUserItemScore(tagUserData* user, const tagUserScore* score);
  bool UpdateUserItemStatus(tagUserData* user, const tagUserStatus* status);

 private:
  std::vector<std::unique_ptr<tagUserData>> active_;
  std::vector<std::unique_ptr<tagUserData>> free_;
};
