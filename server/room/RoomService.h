#pragma once
// One room's game server: room logon against the logon session token, the
// room's users and tables, seating, heartbeat replies, computer players that
// fill empty chairs, private tables, the match, and the TableSink each table's
// game talks back through.
//
// Timed work (computer players filling chairs, kept seats expiring, game
// clocks) happens in Poll(now_ms), which the owner calls every few tens of
// milliseconds and which also runs after every packet; so with a wait of 0 the
// chairs are filled before the reply to the seat request has left.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/ServiceContext.h"
#include "server/net/Peer.h"
#include "server/room/TableGame.h"

namespace mjserver {

namespace room {
constexpr uint16_t kNoTable = 0xFFFF;
constexpr uint16_t kNoChair = 0xFFFF;
constexpr uint8_t kStatusNone = 0, kStatusFree = 1, kStatusSit = 2, kStatusReady = 3,
                  kStatusLookon = 4, kStatusPlaying = 5;
constexpr uint32_t kRightMatchSignedUp = 0x10000000;
constexpr uint32_t kFirstComputerId = 0x7F000001;  // above every stored account id

constexpr uint16_t kMainLogon = 1, kMainUser = 2, kMainInfo = 3, kMainStatus = 4,
                   kMainMatch = 7, kMainMatchRequest = 9, kMainSystem = 10,
                   kMainServerInfo = 11, kMainGame = 100, kMainFrame = 101;
constexpr uint16_t kSubRoomLogon = 2, kSubLogonRefused = 101, kSubLogonFinished = 102;
constexpr uint16_t kSubSit = 1, kSubStand = 3, kSubLeave = 4, kSubHeartbeat = 5,
                   kSubPrivate = 7;
constexpr uint16_t kSubUserEnter = 100, kSubUserStatus = 101, kSubUserScore = 102,
                   kSubSitRefused = 103, kSubUserRight = 104, kSubScoreTooLow = 106,
                   kSubHeartbeatReply = 108, kSubPrivateRow = 308;
constexpr uint16_t kSubTableList = 100, kSubTableStatus = 101;
constexpr uint16_t kSubFrameReady = 2;  // main 101
constexpr uint16_t kSubMatchRanking = 408, kSubMatchStatus = 409, kSubMatchResult = 410;
constexpr uint16_t kSubMatchSignUp = 600, kSubMatchQuit = 601;
constexpr uint16_t kSubNotice = 100;
constexpr uint16_t kNoticeShow = 0x0002, kNoticeClose = 0x1000, kNoticeCloseRoom = 0x4000;

constexpr size_t kRoomLogonSize = 52;
constexpr size_t kUserEnterSize = 148;
constexpr size_t kUserStatusSize = 12;
constexpr size_t kUserScoreSize = 48;
constexpr size_t kRoomConfigSize = 24;
constexpr size_t kTableStatusSize = 16;
constexpr size_t kPrivateRequestSize = 66;
constexpr size_t kPrivateRowSize = 48;
constexpr size_t kMatchRankingSize = 832;
constexpr size_t kMatchStatusSize = 8;
}  // namespace room

using TableGameFactory =
    std::function<std::unique_ptr<TableGame>(TableSink&, const TableGameOptions&)>;

class RoomService : public PacketHandler {
 public:
  // factory may be empty: tables then seat players but no game is played.
  RoomService(ServiceContext& ctx, RoomConfig config, TableGameFactory factory);
  ~RoomService() override;

  void OnOpen(Peer& peer) override;
  void OnPacket(Peer& peer, uint16_t main_cmd, uint16_t sub_cmd,
                std::span<const uint8_t> payload) override;
  void OnClose(Peer& peer) override;
  // Clocks, fills and stand-ups; with sweep_users also the kept seats that ran out
  // (a walk over everyone, left to the timer rather than done for every packet).
  void Poll(int64_t now_ms, bool sweep_users = true);

  const RoomConfig& config() const { return config_; }
  uint32_t OnlineCount() const { return static_cast<uint32_t>(users_.size()); }
  bool UserPlaying(uint32_t user_id) const;
  void BalanceChanged(uint32_t user_id);
  // This room's minimum score if the user is seated at one of its tables.
  std::optional<int64_t> SeatedMinScore(uint32_t user_id) const;

  // Operator actions. Notice: to every connected person; the text is GB2312.
  size_t Notice(uint16_t type, const std::string& gb_text);
  // Closes the user's room connection and keeps the seat; false if not connected here.
  bool Drop(uint32_t user_id);

 private:
  struct User;
  struct Table;
  friend struct Table;

  User* Find(uint32_t user_id);
  User& AddPerson(const Account& a);
  // Seats kept in storage, so a restarted room seats its people again.
  bool KeepsSeats(const Table& t) const;
  void RestoreSeats();
  User* FromPeer(Peer& peer);
  void Logon(Peer& peer, std::span<const uint8_t> payload);
  void SitRequest(User& u, std::span<const uint8_t> payload);
  void PrivateRequest(User& u, std::span<const uint8_t> payload);
  void MatchSignUp(User& u, bool sign_up);
  void Leave(User& u);

  // Limits on what a user can make the room announce, and on password guesses;
  // each refuses with its own text (or says nothing) and returns false.
  bool EntryAllowed(Peer& peer, uint32_t user_id);
  bool SeatChangeAllowed(User& u, bool from_private_window);
  bool TablePasswordAccepted(User& u, const Table& t, const std::string& password);

  bool Sit(User& u, Table& t, int chair);
  void Stand(User& u);
  void RemoveUser(uint32_t user_id);
  void DissolveIfNoPerson(Table& t);
  void FillComputers(Table& t);
  void FormMatchTables(bool fill_now);
  void MatchFinished(Table& t, const std::array<int64_t, 4>& delta);

  // Fair play: gold checked again on ready, unready people stood up, private
  // tables filled with computer players once everyone there is ready.
  bool RefuseReadyBelowMinimum(User& u);
  void SetStartClock(const Table& t, TableGameOptions& options) const;
  void StandUpRequested(Table& t);
  bool PrivateFillDue(const Table& t) const;

  // Records.
  std::vector<uint8_t> UserEnter(const User& u, const User* to) const;
  std::vector<uint8_t> UserStatus(const User& u) const;
  std::vector<uint8_t> UserScore(const User& u) const;
  void SendRefusal(Peer& peer, const char* utf8);
  void SendSitRefused(User& u, const char* utf8);
  void SendNotice(Peer& peer, uint16_t type, const std::string& gb_text);
  void SendMatchStatus(User& u, uint16_t status);
  void BroadcastEnter(const User& u);
  void BroadcastStatus(const User& u);
  void BroadcastRight(const User& u);
  void BroadcastScore(const User& u);
  void BroadcastTablePlaying(const Table& t);
  // Tells the others at the table that the person in the chair dropped (the seat kept this
  // long) or is back.
  void SendSeatLink(Table& t, int chair, bool dropped, int64_t kept_ms);
  static uint32_t SecondsLeft(int64_t ms);
  void Broadcast(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
                 const User* except = nullptr);

  ServiceContext& ctx_;
  RoomConfig config_;
  TableGameFactory factory_;
  std::unordered_map<uint32_t, std::unique_ptr<User>> users_;
  std::vector<uint32_t> order_;                   // users in arrival order
  std::unordered_map<uint64_t, uint32_t> peers_;  // logged-on connections
  std::vector<std::unique_ptr<Table>> tables_;
  std::vector<uint32_t> match_queue_;  // signed-up persons waiting for a table
  int64_t match_fill_at_ = -1;
  uint32_t next_computer_ = room::kFirstComputerId;
  int64_t now_ms_ = 0;
  // The table whose player's move is being handled, and when the move arrived.
  const Table* move_table_ = nullptr;
  int64_t move_from_ns_ = 0;
  KeyedBuckets seat_changes_;         // by user id
  KeyedBuckets entries_;              // by user id
  FailureLimiter password_failures_;  // by user id and table
};

}  // namespace mjserver
