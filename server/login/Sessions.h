#pragma once
// Logon sessions: one per account, made by each logon and replaced by the
// next one. The session token is the "room password" text the client sends to
// every room; the peer address ties tool-server requests, which name a user id
// but carry no proof of it, to the machine that logged on.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mjserver {

class Sessions {
 public:
  // A new token for the user from that address; an older session ends.
  const std::string& Begin(uint32_t user_id, const std::string& address);
  // A fresh token for a live session (after an account change); empty if none.
  std::string Renew(uint32_t user_id);
  bool CheckToken(uint32_t user_id, std::string_view token) const;
  bool FromPeer(uint32_t user_id, const std::string& address) const;
  void End(uint32_t user_id) { sessions_.erase(user_id); }
  size_t size() const { return sessions_.size(); }

 private:
  struct Session {
    std::string token;
    std::string address;
  };
  std::unordered_map<uint32_t, Session> sessions_;
};

}  // namespace mjserver
