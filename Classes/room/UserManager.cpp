/*
 * Keeps user records in two owning vectors, one for users present and one for spares. Adding and
 * deleting a user moves the owning pointer from one to the other, so the record itself never
 * changes address. Searches scan the active vector from the front, and the update calls write
 * through the raw pointers handed out.
 */
#include "Classes/room/UserManager.h"

#include <algorithm>
#include <cstring>

#include "Classes/shell/RecordLog.h"
#include "engine/services/Log.h"

tagUserData* CClientUserManager::ActiveUserItem(const tagUserData& user) {
  std::unique_ptr<tagUserData> item;
  if (!free_.empty()) {
    item = std::move(free_.back());
    free_.pop_back();
  } else {
    item = std::make_unique<tagUserData>();
  }
  *item = user;
  // The vector may reallocate here, but only the owning pointers move, so pointers returned
  // earlier stay good.
  active_.push_back(std::move(item));
  return active_.back().get();
}

bool CClientUserManager::DeleteUserItem(tagUserData* user) {
  auto it = std::find_if(active_.begin(), active_.end(),
                         [user](const std::unique_ptr<tagUserData>& p) { return p.get() == user; });
  if (it == active_.end()) return false;
  // Ownership has to leave the slot before the erase, which would otherwise destroy the record.
  free_.push_back(std::move(*it));
  // Later users shift down by one index, so a loop that deletes while using EnumUserItem must
  // revisit the same index.
  active_.erase(it);
  return true;
}

tagUserData* CClientUserManager::SearchUserByUserID(std::uint32_t user_id) const {
  for (const auto& p : active_)
    if (p->user_id == user_id) return p.get();
  return nullptr;
}

tagUserData* CClientUserManager::SearchUserByGameID(std::uint32_t game_id) const {
  for (const auto& p : active_)
    if (p->game_id == game_id) return p.get();
  return nullptr;
}

tagUserData* CClientUserManager::EnumUserItem(std::uint16_t index) const {
  return index < active_.size() ? active_[index].get() : nullptr;
}

bool CClientUserManager::UpdateUserItemScore(tagUserData* user, const tagUserScore* score) {
  if (user == nullptr || score == nullptr) {
    MJ_RECORD_ERROR();
    return false;
  }
  user->score = score->score;
  std::memcpy(user->score_values, score->score_values, sizeof user->score_values);
  return true;
}

bool CClientUserManager::UpdateUserItemStatus(tagUserData* user, const tagUserStatus* status) {
  if (user == nullptr || status == nullptr) return false;
  user->table_id = status->table_id;
  user->chair_id = status->chair_id;
  user->user_status = status->user_status;
  return true;
}
