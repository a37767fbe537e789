#include "server/login/Sessions.h"

#include "server/store/PasswordHash.h"

namespace mjserver {

const std::string& Sessions::Begin(uint32_t user_id, const std::string& address) {
  Session& s = sessions_[user_id];
  s.token = RandomToken();
  s.address = address;
  return s.token;
}

std::string Sessions::Renew(uint32_t user_id) {
  auto it = sessions_.find(user_id);
  if (it == sessions_.end()) return {};
  it->second.token = RandomToken();
  return it->second.token;
}

bool Sessions::CheckToken(uint32_t user_id, std::string_view token) const {
  auto it = sessions_.find(user_id);
  return it != sessions_.end() && SameSecret(it->second.token, token);
}

bool Sessions::FromPeer(uint32_t user_id, const std::string& address) const {
  auto it = sessions_.find(user_id);
  return it != sessions_.end() && it->second.address == address;
}

}  // namespace mjserver
