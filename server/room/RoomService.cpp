#include "server/room/RoomService.h"

#include <algorithm>
#include <cstdio>

#include "protocol/ByteIo.h"
#include "protocol/GameExtensions.h"
#include "server/room/Settlement.h"
#include "server/wire/Gb2312.h"

namespace mjserver {
using namespace room;

// Sections: users and tables | packets | seating | computer players | match |
// records and broadcasts | operator.

struct RoomService::User {
  uint32_t user_id = 0;
  bool computer = false;
  uint32_t game_id = 0;
  uint8_t gender = 1;
  uint8_t member_order = 0;
  uint8_t master_order = 0;
  std::string nickname;  // GB2312
  int64_t gold = 0;
  int64_t bank = 0;
  int64_t tickets = 0;
  int64_t charm = 0;
  uint32_t right = 0;
  uint16_t table = kNoTable;
  uint16_t chair = kNoChair;
  uint8_t status = kStatusFree;
  Peer* peer = nullptr;  // null: a computer, or a person whose connection is gone
  int64_t disconnected_at = -1;
  int64_t ready_since = -1;  // while the status is READY
};

struct RoomService::Table : public TableSink {
  Table(RoomService& r, uint16_t i) : room(r), id(i) { chairs.fill(0); }

  RoomService& room;
  uint16_t id;
  std::array<uint32_t, 4> chairs;  // user ids, 0 = empty
  bool playing = false;
  std::unique_ptr<TableGame> game;
  bool is_private = false;
  std::string name;      // GB2312
  std::string password;  // as typed; empty: none
  bool match = false;
  int64_t fill_at = -1;
  std::vector<uint32_t> stand_requests;  // users the game asked to stand up

  // A round runs: no one stands up or changes places.
  bool Busy() const { return playing || (game && game->Playing()); }

  User* At(int chair) const {
    if (chair < 0 || chair > 3 || chairs[chair] == 0) return nullptr;
    return const_cast<RoomService&>(room).Find(chairs[chair]);
  }
  int Persons() const {
    int n = 0;
    for (int c = 0; c < 4; ++c)
      if (User* u = At(c); u && !u->computer) ++n;
    return n;
  }
  int Occupied() const {
    int n = 0;
    for (uint32_t id : chairs) n += id != 0;
    return n;
  }

  // TableSink
  void SendToChair(int chair, uint16_t main_cmd, uint16_t sub_cmd,
                   std::span<const uint8_t> payload) override {
    User* u = At(chair);
    if (!u || !u->peer) return;
    // The first answer to the move being handled is timed.
    if (room.move_table_ == this && game && game->AnswersMove(main_cmd, sub_cmd)) {
      u->peer->SendTimed(main_cmd, sub_cmd, payload, room.move_from_ns_);
      room.move_table_ = nullptr;
      return;
    }
    u->peer->Send(main_cmd, sub_cmd, payload);
  }
  void SendToTable(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) override {
    for (int c = 0; c < 4; ++c) SendToChair(c, main_cmd, sub_cmd, payload);
  }
  ChairInfo Chair(int chair) const override {
    ChairInfo info;
    if (User* u = At(chair)) {
      info.occupied = true;
      info.computer = u->computer;
      info.connected = u->peer != nullptr;
      info.user_id = u->user_id;
      info.gender = u->gender;
      info.nickname = u->nickname;
    }
    return info;
  }
  void SetUserStatus(int chair, uint8_t status) override {
    User* u = At(chair);
    if (!u || status < kStatusSit || status > kStatusPlaying || status == kStatusLookon) return;
    if (u->status == status) return;
    u->status = status;
    u->ready_since = status == kStatusReady ? room.now_ms_ : -1;
    room.BroadcastStatus(*u);
  }
  void SetTablePlaying(bool on) override {
    if (playing == on) return;
    playing = on;
    if (room.KeepsSeats(*this)) room.ctx_.db->SetTableInRound(room.config_.server_id, id, on);
    room.BroadcastTablePlaying(*this);
  }
  // Gold in hand by chair: stored for people, kept here for computer players.
  std::array<int64_t, 4> Holdings() const {
    std::array<int64_t, 4> gold{};
    for (int c = 0; c < 4; ++c)
      if (User* u = At(c)) gold[c] = u->gold;
    const auto stored = room.ctx_.db->GoldOf(PersonIds());
    for (int c = 0; c < 4; ++c)
      if (User* u = At(c); u && !u->computer)
        for (const auto& [id, g] : stored)
          if (id == u->user_id) gold[c] = g;
    return gold;
  }
  std::vector<uint32_t> PersonIds() const {
    std::vector<uint32_t> ids;
    for (int c = 0; c < 4; ++c)
      if (User* u = At(c); u && !u->computer) ids.push_back(u->user_id);
    return ids;
  }
  std::array<int64_t, 4> Settle(const std::array<int64_t, 4>& asked) const override {
    std::array<int64_t, 4> delta = asked;
    for (int c = 0; c < 4; ++c)
      if (!At(c)) delta[c] = 0;  // an empty chair neither pays nor wins
    if (room.config_.teaching) return delta;  // nothing is paid: scores as they fall
    return SettleRound(delta, Holdings());
  }
  void StandUp(int chair) override {
    if (User* u = At(chair); u && !u->computer) stand_requests.push_back(u->user_id);
  }
  bool ApplyScores(const std::array<int64_t, 4>& asked) override {
    // Settled again here: whatever the game sends, storage never refuses the
    // round for one player's balance and so loses no one else's result.
    const std::array<int64_t, 4> delta = Settle(asked);
    if (room.config_.teaching) return true;  // shown at the table, balances untouched
    std::vector<std::pair<uint32_t, int64_t>> stored;
    for (int c = 0; c < 4; ++c)
      if (User* u = At(c); u && !u->computer && delta[c] != 0) stored.emplace_back(u->user_id, delta[c]);
    if (!room.ctx_.db->ApplyDeltas(stored)) return false;
    const auto balances = room.ctx_.db->GoldOf(PersonIds());
    for (int c = 0; c < 4; ++c) {
      User* u = At(c);
      if (!u) continue;
      if (u->computer) {
        u->gold = std::max<int64_t>(0, u->gold + delta[c]);
      } else {
        for (const auto& [id, g] : balances)
          if (id == u->user_id) u->gold = g;
      }
      room.BroadcastScore(*u);
    }
    if (match) room.MatchFinished(*this, delta);
    return true;
  }
  bool AwardTickets(int chair, int64_t tickets) override {
    User* u = At(chair);
    if (!u || tickets <= 0) return false;
    if (!u->computer) {
      if (!room.ctx_.db->AddTickets(u->user_id, tickets)) return false;
      if (auto a = room.ctx_.db->FindById(u->user_id)) u->tickets = a->tickets;
    } else {
      u->tickets += tickets;
    }
    room.BroadcastScore(*u);
    return true;
  }
};

RoomService::RoomService(ServiceContext& ctx, RoomConfig config, TableGameFactory factory)
    : ctx_(ctx),
      config_(std::move(config)),
      factory_(std::move(factory)),
      seat_changes_(ctx.settings.room_limits.seat_burst, ctx.settings.room_limits.seat_refill_ms),
      entries_(ctx.settings.room_limits.entry_burst, ctx.settings.room_limits.entry_refill_ms),
      password_failures_(ctx.settings.free_logon_failures, ctx.settings.logon_pause_ms) {
  for (uint16_t i = 0; i < config_.table_count; ++i)
    tables_.push_back(std::make_unique<Table>(*this, i));
  now_ms_ = ctx_.now_ms();
  RestoreSeats();
}

RoomService::~RoomService() {
  // Games go first: they may still hold their sink.
  for (auto& t : tables_) t->game.reset();
}

RoomService::User& RoomService::AddPerson(const Account& a) {
  auto nu = std::make_unique<User>();
  nu->user_id = a.user_id;
  nu->game_id = a.game_id;
  nu->gender = a.gender;
  nu->member_order = a.member_order;
  nu->master_order = a.master_order;
  nu->nickname = a.nickname;
  nu->gold = a.gold;
  nu->bank = a.bank;
  nu->tickets = a.tickets;
  nu->charm = a.charm;
  User& u = *nu;
  users_.emplace(a.user_id, std::move(nu));
  order_.push_back(a.user_id);
  return u;
}

RoomService::User* RoomService::Find(uint32_t user_id) {
  auto it = users_.find(user_id);
  return it == users_.end() ? nullptr : it->second.get();
}

RoomService::User* RoomService::FromPeer(Peer& peer) {
  auto it = peers_.find(peer.Id());
  return it == peers_.end() ? nullptr : Find(it->second);
}

bool RoomService::UserPlaying(uint32_t user_id) const {
  auto it = users_.find(user_id);
  if (it == users_.end() || it->second->table >= tables_.size()) return false;
  return tables_[it->second->table]->Busy();
}

// ---- packets ---------------------------------------------------------------------------

void RoomService::OnOpen(Peer&) {}

void RoomService::OnPacket(Peer& peer, uint16_t main_cmd, uint16_t sub_cmd,
                           std::span<const uint8_t> payload) {
  now_ms_ = ctx_.now_ms();
  User* u = FromPeer(peer);
  if (!u) {
    // Nothing but the logon before the logon.
    if (main_cmd == kMainLogon && sub_cmd == kSubRoomLogon && payload.size() >= kRoomLogonSize) {
      Logon(peer, payload);
      Poll(now_ms_, false);
    } else {
      peer.Close();
    }
    return;
  }
  switch (main_cmd) {
    case kMainUser:
      switch (sub_cmd) {
        case kSubSit:
          if (payload.size() < 5) return peer.Close();
          SitRequest(*u, payload);
          break;
        case kSubStand:
          if (u->table != kNoTable && !tables_[u->table]->Busy()) {
            Table& t = *tables_[u->table];
            Stand(*u);
            DissolveIfNoPerson(t);
          }
          break;
        case kSubLeave:
          Leave(*u);
          return;
        case kSubHeartbeat:
          peer.Send(kMainUser, kSubHeartbeatReply);
          break;
        case kSubPrivate:
          if (payload.size() < kPrivateRequestSize) return peer.Close();
          PrivateRequest(*u, payload);
          break;
        default:
          break;  // chat, invitations: not served here
      }
      break;
    case kMainMatchRequest:
      if (sub_cmd == kSubMatchSignUp || sub_cmd == kSubMatchQuit)
        MatchSignUp(*u, sub_cmd == kSubMatchSignUp);
      break;
    case kMainGame:
    case kMainFrame:
      if (main_cmd == kMainFrame && sub_cmd == kSubFrameReady && RefuseReadyBelowMinimum(*u)) break;
      if (u->table < tables_.size()) {
        Table& t = *tables_[u->table];
        if (t.game) {
          if (main_cmd == kMainGame) {
            move_table_ = &t;
            move_from_ns_ = peer.ArrivalNs();
          }
          if (main_cmd == kMainGame)
            t.game->OnGameMessage(u->chair, sub_cmd, payload, now_ms_);
          else
            t.game->OnFrameMessage(u->chair, sub_cmd, payload, now_ms_);
        }
      }
      break;
    case kMainLogon:
      break;  // already logged on
    default:
      break;
  }
  Poll(now_ms_, false);
  move_table_ = nullptr;
}

void RoomService::OnClose(Peer& peer) {
  auto it = peers_.find(peer.Id());
  if (it == peers_.end()) return;
  const uint32_t id = it->second;
  peers_.erase(it);
  User* u = Find(id);
  if (!u || u->peer != &peer) return;
  u->peer = nullptr;
  now_ms_ = ctx_.now_ms();
  if (u->table != kNoTable) {
    // Keep the seat for a reconnect; the game plays for the person meanwhile.
    u->disconnected_at = now_ms_;
    Table& t = *tables_[u->table];
    if (t.game) t.game->OnDisconnect(u->chair, now_ms_);
    SendSeatLink(t, u->chair, true, ctx_.settings.reconnect_grace_ms);
  } else {
    if (std::find(match_queue_.begin(), match_queue_.end(), id) != match_queue_.end())
      match_queue_.erase(std::find(match_queue_.begin(), match_queue_.end(), id));
    RemoveUser(id);
  }
}

void RoomService::Poll(int64_t now_ms, bool sweep_users) {
  now_ms_ = now_ms;
  for (auto& tp : tables_) {
    Table& t = *tp;
    if (t.fill_at >= 0 && now_ms >= t.fill_at) {
      t.fill_at = -1;
      if (t.Persons() > 0) FillComputers(t);
    }
  }
  if (match_fill_at_ >= 0 && now_ms >= match_fill_at_) {
    match_fill_at_ = -1;
    FormMatchTables(true);
  }
  // Kept seats run out once no round holds them.
  std::vector<uint32_t> expired;
  if (sweep_users) {
    for (auto& [id, u] : users_) {
      if (u->computer || u->peer || u->disconnected_at < 0) continue;
      if (now_ms - u->disconnected_at < ctx_.settings.reconnect_grace_ms) continue;
      if (u->table < tables_.size() && tables_[u->table]->Busy()) continue;
      expired.push_back(id);
    }
  }
  for (uint32_t id : expired) {
    User* u = Find(id);
    if (!u) continue;
    Table* t = u->table < tables_.size() ? tables_[u->table].get() : nullptr;
    Stand(*u);
    RemoveUser(id);
    if (t) DissolveIfNoPerson(*t);
  }
  for (auto& tp : tables_)
    if (tp->game && tp->Occupied() > 0) tp->game->Tick(now_ms);
  for (auto& tp : tables_) {
    StandUpRequested(*tp);
    if (PrivateFillDue(*tp)) FillComputers(*tp);
  }
}

void RoomService::Logon(Peer& peer, std::span<const uint8_t> payload) {
  // CMD_GR_RoomLogon: version 0, user_id 8, room password text 12 (33), kind 46.
  ByteReader r(payload);
  const uint32_t user_id = r.U32(8);
  const std::string token = r.Text(12, 33);
  if (user_id == 0 || user_id >= kFirstComputerId || !ctx_.sessions->CheckToken(user_id, token)) {
    SendRefusal(peer, "登录已失效,请重新登录!");
    peer.Close();
    return;
  }
  User* u = Find(user_id);
  const bool fresh = u == nullptr;
  if (fresh && !EntryAllowed(peer, user_id)) return;
  if (fresh) {
    size_t persons = 0;
    for (auto& [id, x] : users_) persons += !x->computer;
    if (persons >= config_.max_users) {
      SendRefusal(peer, "房间人数已满,请选择其他房间!");
      peer.Close();
      return;
    }
    auto a = ctx_.db->FindById(user_id);
    if (!a) {
      SendRefusal(peer, "帐号不存在!");
      peer.Close();
      return;
    }
    u = &AddPerson(*a);
  } else if (u->peer) {
    // The same user again (a second client or a reconnect before we saw the drop).
    Peer* old = u->peer;
    peers_.erase(old->Id());
    u->peer = nullptr;
    old->Close();
  }
  u->peer = &peer;
  peer.MarkLoggedOn();
  peers_[peer.Id()] = user_id;
  const bool reconnected = !fresh && u->disconnected_at >= 0;
  u->disconnected_at = -1;

  // CMD_GR_RoomConfig.
  ByteWriter cfg(kRoomConfigSize);
  cfg.U16(0, config_.server_id).U16(2, config_.table_count).U16(12, config_.genre);
  cfg.U8(14, config_.hide_users ? 1 : 0).U32(16, config_.heartbeat_ms);
  peer.Send(kMainInfo, 100, cfg.data());

  // Online count of this room's kind, over every room of it.
  uint32_t kind_online = static_cast<uint32_t>(users_.size());
  if (ctx_.directory) {
    kind_online = 0;
    for (const RoomConfig& r : ctx_.rooms)
      if (r.kind_id == config_.kind_id) kind_online += ctx_.directory->OnlineCount(r.server_id);
  }
  ByteWriter online(8);
  online.U16(0, config_.kind_id).U32(4, kind_online);
  peer.Send(kMainServerInfo, 100, online.data());

  // The player's own record first: the client takes the first one as the player.
  peer.Send(kMainUser, kSubUserEnter, UserEnter(*u, u));
  for (uint32_t id : order_)
    if (id != user_id)
      if (User* o = Find(id)) peer.Send(kMainUser, kSubUserEnter, UserEnter(*o, u));
  if (!fresh) peer.Send(kMainUser, kSubUserStatus, UserStatus(*u));

  // CMD_GR_TableStatusList: count, then 16-byte entries with the flag at +3.
  ByteWriter list(2 + 16 * tables_.size());
  list.U16(0, static_cast<uint16_t>(tables_.size()));
  for (size_t i = 0; i < tables_.size(); ++i) {
    list.U16(2 + 16 * i, static_cast<uint16_t>(i));
    list.U8(5 + 16 * i, tables_[i]->playing ? 1 : 0);
  }
  peer.Send(kMainStatus, kSubTableList, list.data());
  peer.Send(kMainLogon, kSubLogonFinished);

  if (fresh) BroadcastEnter(*u);
  if (config_.match) SendMatchStatus(*u, 0);
  if (reconnected && u->table < tables_.size() && tables_[u->table]->game)
    tables_[u->table]->game->OnReconnect(u->chair, now_ms_);
  if (reconnected && u->table < tables_.size()) {
    Table& t = *tables_[u->table];
    SendSeatLink(t, u->chair, false, 0);
    // Whoever else at the table is still away, with what is left of the seat's time.
    for (int c = 0; c < 4; ++c) {
      const User* o = t.At(c);
      if (o == nullptr || o == u || o->computer || o->peer || o->disconnected_at < 0) continue;
      mjext::SeatLink link;
      link.chair = static_cast<uint8_t>(c);
      link.state = mjext::SeatLink::kDropped;
      link.seconds_kept =
          SecondsLeft(ctx_.settings.reconnect_grace_ms - (now_ms_ - o->disconnected_at));
      peer.Send(kMainGame, mjext::SUB_S_SEAT_LINK, link.Write());
    }
  }
}

uint32_t RoomService::SecondsLeft(int64_t ms) {
  return ms <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>((ms + 999) / 1000, UINT32_MAX));
}

void RoomService::SendSeatLink(Table& t, int chair, bool dropped, int64_t kept_ms) {
  if (chair < 0 || chair > 3) return;
  mjext::SeatLink link;
  link.chair = static_cast<uint8_t>(chair);
  link.state = dropped ? mjext::SeatLink::kDropped : mjext::SeatLink::kBack;
  link.seconds_kept = dropped ? SecondsLeft(kept_ms) : 0;
  // The others only: the player in question knows (and a returning view wants its rebuild first).
  const std::vector<uint8_t> bytes = link.Write();
  for (int c = 0; c < 4; ++c)
    if (c != chair) t.SendToChair(c, kMainGame, mjext::SUB_S_SEAT_LINK, bytes);
}

void RoomService::Leave(User& u) {
  Peer* peer = u.peer;
  if (u.table != kNoTable && tables_[u.table]->Busy()) {
    // The round goes on with the seat kept; OnClose marks it.
    if (peer) peer->Close();
    return;
  }
  const uint32_t id = u.user_id;
  if (peer) peers_.erase(peer->Id());
  u.peer = nullptr;
  Table* t = u.table < tables_.size() ? tables_[u.table].get() : nullptr;
  Stand(u);
  if (auto it = std::find(match_queue_.begin(), match_queue_.end(), id); it != match_queue_.end())
    match_queue_.erase(it);
  RemoveUser(id);
  if (t) DissolveIfNoPerson(*t);
  if (peer) peer->Close();
}

// ---- limits ----------------------------------------------------------------------------

bool RoomService::EntryAllowed(Peer& peer, uint32_t user_id) {
  if (entries_.Take(user_id, now_ms_)) return true;
  SendRefusal(peer, "进入房间太频繁,请稍后再试!");
  peer.Close();
  return false;
}

bool RoomService::SeatChangeAllowed(User& u, bool from_private_window) {
  if (seat_changes_.Take(u.user_id, now_ms_)) return true;
  // The seat refusal takes the client back to the lobby with the text; the
  // private-table window shows a notice and stays.
  static const char kText[] = "操作太频繁,请稍后再试!";
  if (!from_private_window) {
    SendSitRefused(u, kText);
  } else if (u.peer) {
    SendNotice(*u.peer, kNoticeShow, Gb(kText));
  }
  return false;
}

bool RoomService::TablePasswordAccepted(User& u, const Table& t, const std::string& password) {
  // A few wrong passwords are free; then each one buys a longer pause, during
  // which no password is even compared.
  const std::string key = std::to_string(u.user_id) + ":" + std::to_string(t.id);
  if (const int64_t wait_ms = password_failures_.WaitMs(key, now_ms_); wait_ms > 0) {
    char text[96];
    std::snprintf(text, sizeof text, "密码错误次数太多,请%d秒后再试!",
                  static_cast<int>((wait_ms + 999) / 1000));
    SendSitRefused(u, text);
    return false;
  }
  if (SameSecret(t.password, password)) {
    password_failures_.Succeeded(key);
    return true;
  }
  password_failures_.Failed(key, now_ms_);
  SendSitRefused(u, "房间密码错误!");
  return false;
}

// ---- seating ---------------------------------------------------------------------------

void RoomService::SitRequest(User& u, std::span<const uint8_t> payload) {
  // CMD_GR_SeatRequest: table 0, chair 2, password length 4, password from 5.
  ByteReader r(payload);
  const uint16_t table = r.U16(0);
  const uint16_t chair = r.U16(2);
  const uint8_t n = r.U8(4);
  if (n > 32 || 5u + n > payload.size()) {
    u.peer->Close();
    return;
  }
  auto pw = r.Bytes(5, n);
  const std::string password(pw.begin(), pw.end());

  if (config_.match) return SendSitRefused(u, "比赛场由系统安排座位,请报名参赛!");
  if (u.gold < config_.min_score) {
    u.peer->Send(kMainUser, kSubScoreTooLow);
    return;
  }
  if (u.table != kNoTable && tables_[u.table]->Busy()) return;  // no change of place during a round
  if (!SeatChangeAllowed(u, false)) return;
  if (u.table != kNoTable) {
    Table& old = *tables_[u.table];
    Stand(u);
    DissolveIfNoPerson(old);
  }
  Table* target = nullptr;
  int seat = -1;
  if (table == kNoTable) {
    if (config_.private_tables) return SendSitRefused(u, "请选择或创建一个房间!");
    // A table where people already wait, else the first empty one.
    for (auto& t : tables_) {
      if (t->Busy() || t->Occupied() == 4) continue;
      if (t->Occupied() > 0) {
        target = t.get();
        break;
      }
      if (!target) target = t.get();
    }
    if (!target) return SendSitRefused(u, "没有空闲的座位,请稍后再试!");
  } else {
    if (table >= tables_.size()) return SendSitRefused(u, "桌子号码错误!");
    target = tables_[table].get();
    if (config_.private_tables && !target->is_private)
      return SendSitRefused(u, "该房间不存在,请刷新列表!");
    if (target->Busy()) return SendSitRefused(u, "游戏已经开始,不能加入!");
    if (!target->password.empty() && !TablePasswordAccepted(u, *target, password)) return;
  }
  if (chair == kNoChair) {
    for (int c = 0; c < 4 && seat < 0; ++c)
      if (target->chairs[c] == 0) seat = c;
    if (seat < 0) return SendSitRefused(u, "该桌已满,请选择其他桌子!");
  } else {
    if (chair > 3) return SendSitRefused(u, "座位号码错误!");
    if (target->chairs[chair] != 0) return SendSitRefused(u, "该座位已经有人了!");
    seat = chair;
  }
  Sit(u, *target, seat);
}

bool RoomService::Sit(User& u, Table& t, int chair) {
  if (chair < 0 || chair > 3 || t.chairs[chair] != 0) return false;
  t.chairs[chair] = u.user_id;
  u.table = t.id;
  u.chair = static_cast<uint16_t>(chair);
  u.status = kStatusSit;
  if (!u.computer && KeepsSeats(t))
    ctx_.db->PutSeat(config_.server_id, {u.user_id, t.id, static_cast<uint16_t>(chair), t.Busy()});
  BroadcastStatus(u);
  if (!t.game && factory_) {
    TableGameOptions options;
    options.base_score = config_.base_score;
    options.base_score_choices = config_.score_choices;
    options.computer_think_ms = ctx_.settings.computer_think_ms;
    options.seed = ctx_.settings.game_seed;
    options.shuffle_value_ms = ctx_.settings.shuffle_value_ms;
    options.computer_strength.fill(config_.computer_strength);
    if (config_.teaching) {
      options.discard_clock_s = kTeachingDiscardClockS;
      options.claim_clock_s = kTeachingClaimClockS;
    }
    SetStartClock(t, options);
    t.game = factory_(t, options);
  }
  if (t.game) t.game->OnSit(chair, now_ms_);
  // Private tables fill only once their people are ready (PrivateFillDue).
  if (!u.computer && config_.computer_fill && !t.match && !t.is_private && t.Occupied() < 4 &&
      t.fill_at < 0)
    t.fill_at = now_ms_ + ctx_.settings.computer_wait_ms;
  return true;
}

void RoomService::Stand(User& u) {
  if (u.table >= tables_.size()) return;
  Table& t = *tables_[u.table];
  const int chair = u.chair;
  if (chair >= 0 && chair < 4 && t.chairs[chair] == u.user_id) t.chairs[chair] = 0;
  u.table = kNoTable;
  u.chair = kNoChair;
  u.status = kStatusFree;
  u.ready_since = -1;
  if (!u.computer) ctx_.db->EndSeat(config_.server_id, u.user_id);
  BroadcastStatus(u);
  if (t.game && chair >= 0 && chair < 4) t.game->OnStand(chair, now_ms_);
}

void RoomService::RemoveUser(uint32_t user_id) {
  User* u = Find(user_id);
  if (!u) return;
  u->status = kStatusNone;
  Broadcast(kMainUser, kSubUserStatus, UserStatus(*u), u);
  if (u->peer) peers_.erase(u->peer->Id());
  order_.erase(std::remove(order_.begin(), order_.end(), user_id), order_.end());
  users_.erase(user_id);
}

void RoomService::DissolveIfNoPerson(Table& t) {
  if (t.Persons() > 0) return;
  // Computer players leave with the last person; the table starts afresh.
  for (int c = 0; c < 4; ++c) {
    User* u = t.At(c);
    if (!u) continue;
    const uint32_t id = u->user_id;
    Stand(*u);
    RemoveUser(id);
  }
  t.game.reset();
  t.playing = false;
  t.is_private = false;
  t.name.clear();
  t.password.clear();
  t.match = false;
  t.fill_at = -1;
}

// ---- seats across a restart -----------------------------------------------------------

bool RoomService::KeepsSeats(const Table& t) const {
  // Private and match tables are made for the moment; their players come back to the room.
  return !t.is_private && !t.match && !config_.match && !config_.private_tables;
}

void RoomService::RestoreSeats() {
  // The people seated when the room last stopped sit down again, away until they
  // reconnect; the round that was running is gone and settled as drawn.
  const bool keeps = !config_.match && !config_.private_tables;
  for (const StoredSeat& s : ctx_.db->SeatsOf(config_.server_id)) {
    if (keeps && s.in_round && s.table < tables_.size())
      ctx_.db->SettleInterruptedRound(config_.server_id, s.table);
    std::optional<Account> a;
    if (keeps && s.table < tables_.size() && s.chair < 4 && !Find(s.user_id) &&
        tables_[s.table]->chairs[s.chair] == 0)
      a = ctx_.db->FindById(s.user_id);
    if (!a) {
      ctx_.db->EndSeat(config_.server_id, s.user_id);
      continue;
    }
    User& u = AddPerson(*a);
    Table& t = *tables_[s.table];
    Sit(u, t, s.chair);
    u.disconnected_at = now_ms_;
    if (t.game) t.game->OnDisconnect(s.chair, now_ms_);
  }
}

// ---- fair play: gold for a round, the start clock ---------------------------------------

bool RoomService::RefuseReadyBelowMinimum(User& u) {
  if (u.computer || u.table >= tables_.size() || tables_[u.table]->Busy()) return false;
  // Gold may have gone to the bank since the seat was taken.
  if (auto a = ctx_.db->FindById(u.user_id)) u.gold = a->gold;
  if (u.gold >= config_.min_score) return false;
  if (u.peer) u.peer->Send(kMainUser, kSubScoreTooLow);  // the client leaves the room on it
  Table& t = *tables_[u.table];
  Stand(u);
  DissolveIfNoPerson(t);
  return true;
}

std::optional<int64_t> RoomService::SeatedMinScore(uint32_t user_id) const {
  auto it = users_.find(user_id);
  if (it == users_.end() || it->second->computer || it->second->table >= tables_.size())
    return std::nullopt;
  return config_.min_score;
}

void RoomService::SetStartClock(const Table& t, TableGameOptions& options) const {
  const int s = ctx_.settings.start_clock_s;
  if (s > 0) options.start_clock_s = s;
  // A private table's owner waits for friends; the match seats its players itself.
  options.stand_unready = s > 0 && !t.is_private && !t.match;
}

void RoomService::StandUpRequested(Table& t) {
  if (t.stand_requests.empty()) return;
  std::vector<uint32_t> ids;
  ids.swap(t.stand_requests);
  for (uint32_t id : ids) {
    User* u = Find(id);
    if (!u || u->table != t.id || u->status != kStatusSit || t.Busy()) continue;
    if (u->peer) SendNotice(*u->peer, kNoticeShow, Gb("您长时间没有准备,已离开座位!"));
    Stand(*u);
    DissolveIfNoPerson(t);
  }
}

bool RoomService::PrivateFillDue(const Table& t) const {
  if (!t.is_private || !t.password.empty() || !config_.computer_fill || t.Busy()) return false;
  const int people = t.Persons();
  if (people == 0 || t.Occupied() == 4) return false;
  int64_t all_ready_since = -1;
  for (int c = 0; c < 4; ++c) {
    User* u = t.At(c);
    if (!u || u->computer) continue;
    if (u->status != kStatusReady || u->ready_since < 0) return false;
    all_ready_since = std::max(all_ready_since, u->ready_since);
  }
  return now_ms_ - all_ready_since >= ctx_.settings.private_fill_ms;
}

// ---- computer players ------------------------------------------------------------------

void RoomService::FillComputers(Table& t) {
  static const char* const kNames[] = {"张三丰", "李逍遥", "王语嫣", "赵灵儿", "周芷若",
                                       "陈近南", "林平之", "黄蓉", "郭靖", "小龙女"};
  for (int c = 0; c < 4; ++c) {
    if (t.chairs[c] != 0 || t.Busy()) continue;
    auto bot = std::make_unique<User>();
    const uint32_t n = next_computer_++ - kFirstComputerId;
    bot->user_id = kFirstComputerId + n;
    bot->computer = true;
    bot->game_id = 900000 + n % 100000;
    bot->gender = static_cast<uint8_t>(1 + n % 2);
    bot->nickname = Gb(kNames[n % 10]);
    bot->gold = std::max<int64_t>(10000, config_.min_score * 10);
    bot->right = t.match ? kRightMatchSignedUp : 0;
    User& b = *bot;
    users_.emplace(b.user_id, std::move(bot));
    order_.push_back(b.user_id);
    // Announced free first, so the seat reaches the table view as a change of place.
    BroadcastEnter(b);
    Sit(b, t, c);
  }
}

// ---- private tables --------------------------------------------------------------------

void RoomService::PrivateRequest(User& u, std::span<const uint8_t> payload) {
  if (!config_.private_tables) return;
  ByteReader r(payload);
  const uint8_t kind = r.U8(0);
  if (kind == 0) {
    for (auto& t : tables_) {
      if (!t->is_private) continue;
      ByteWriter row(kPrivateRowSize);
      row.U8(0, 0).U8(1, t->password.empty() ? 0 : 1).U32(4, t->id);
      row.U32(8, static_cast<uint32_t>(config_.base_score)).U32(12, static_cast<uint32_t>(t->Occupied()));
      row.Text(16, 32, t->name);
      u.peer->Send(kMainUser, kSubPrivateRow, row.data());
    }
    ByteWriter end(kPrivateRowSize);
    end.U8(0, 1);
    u.peer->Send(kMainUser, kSubPrivateRow, end.data());
    return;
  }
  if (kind != 1) return;
  // Names and passwords arrive as typed (UTF-8), cut to their fields.
  const std::string name_utf8 = r.Text(1, 32);
  const std::string password = r.Text(33, 32);
  auto name = Utf8ToGb2312(name_utf8);
  if (!name || name->empty() || name->size() > 31) {
    SendNotice(*u.peer, kNoticeShow, Gb("房间名称无效,请重新输入!"));
    return;
  }
  if (u.gold < config_.min_score) {
    u.peer->Send(kMainUser, kSubScoreTooLow);
    return;
  }
  if (u.table != kNoTable && tables_[u.table]->Busy()) return;
  if (!SeatChangeAllowed(u, true)) return;
  if (u.table != kNoTable) {
    Table& old = *tables_[u.table];
    Stand(u);
    DissolveIfNoPerson(old);
  }
  for (auto& t : tables_) {
    if (t->is_private || t->Occupied() > 0) continue;
    t->is_private = true;
    t->name = *name;
    t->password = password;
    Sit(u, *t, 0);
    return;
  }
  SendNotice(*u.peer, kNoticeShow, Gb("没有空闲的桌子,请稍后再试!"));
}

// ---- match -----------------------------------------------------------------------------

void RoomService::SendMatchStatus(User& u, uint16_t status) {
  if (!u.peer) return;
  ByteWriter w(kMatchStatusSize);
  w.U16(6, status);
  u.peer->Send(kMainMatch, kSubMatchStatus, w.data());
}

void RoomService::MatchSignUp(User& u, bool sign_up) {
  if (!config_.match || u.computer) return;
  const bool signed_up = (u.right & kRightMatchSignedUp) != 0;
  if (u.table != kNoTable || signed_up == sign_up) return;  // nothing to change
  // Each change is announced to the room; over the limit it is not made (the
  // client shows the state the room announces).
  if (!seat_changes_.Take(u.user_id, now_ms_)) return;
  if (sign_up) {
    u.right |= kRightMatchSignedUp;
    match_queue_.push_back(u.user_id);
  } else {
    u.right &= ~kRightMatchSignedUp;
    match_queue_.erase(std::remove(match_queue_.begin(), match_queue_.end(), u.user_id),
                       match_queue_.end());
  }
  BroadcastRight(u);
  SendMatchStatus(u, 0);
  FormMatchTables(false);
  if (!match_queue_.empty() && config_.computer_fill && match_fill_at_ < 0)
    match_fill_at_ = now_ms_ + ctx_.settings.computer_wait_ms;
  if (match_queue_.empty()) match_fill_at_ = -1;
}

void RoomService::FormMatchTables(bool fill_now) {
  while (!match_queue_.empty()) {
    const size_t group = std::min<size_t>(4, static_cast<size_t>(config_.match_players));
    if (match_queue_.size() < group && !fill_now) return;
    Table* free_table = nullptr;
    for (auto& t : tables_)
      if (t->Occupied() == 0) {
        free_table = t.get();
        break;
      }
    if (!free_table) return;
    free_table->match = true;
    const size_t take = std::min<size_t>(4, match_queue_.size());
    std::vector<uint32_t> players(match_queue_.begin(), match_queue_.begin() + take);
    match_queue_.erase(match_queue_.begin(), match_queue_.begin() + take);
    int chair = 0;
    for (uint32_t id : players) {
      User* p = Find(id);
      if (!p) continue;
      SendMatchStatus(*p, 1);
      Sit(*p, *free_table, chair++);
    }
    if (free_table->Occupied() < 4 && (fill_now || config_.computer_fill)) FillComputers(*free_table);
    for (uint32_t id : players)
      if (User* p = Find(id)) SendMatchStatus(*p, 2);
    if (match_queue_.empty()) match_fill_at_ = -1;
    fill_now = fill_now && !match_queue_.empty();
  }
}

void RoomService::MatchFinished(Table& t, const std::array<int64_t, 4>& delta) {
  std::array<int, 4> order = {0, 1, 2, 3};
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return delta[a] > delta[b]; });
  // CMD_GR_MatchRanking: rank texts (16 bytes) at 0..48, names (64 bytes) at 64..256.
  ByteWriter ranking(kMatchRankingSize);
  for (int i = 0; i < 4; ++i) {
    char rank[16];
    std::snprintf(rank, sizeof rank, "%d", i + 1);
    ranking.Text(16 * i, 16, Gb(std::string("第") + rank + "名"));
    if (User* u = t.At(order[i])) ranking.Text(64 + 64 * i, 64, u->nickname);
  }
  const std::string match_name = Gb(config_.name);
  for (int place = 0; place < 4; ++place) {
    User* u = t.At(order[place]);
    if (!u || !u->peer) continue;
    u->peer->Send(kMainMatch, kSubMatchRanking, ranking.data());
    ByteWriter result(4 + match_name.size() + 1);
    result.U32(0, static_cast<uint32_t>(place + 1)).Text(4, match_name.size() + 1, match_name);
    u->peer->Send(kMainMatch, kSubMatchResult, result.data());
    SendMatchStatus(*u, 3);
  }
  for (int c = 0; c < 4; ++c)
    if (User* u = t.At(c); u && !u->computer && (u->right & kRightMatchSignedUp)) {
      u->right &= ~kRightMatchSignedUp;
      BroadcastRight(*u);
    }
}

// ---- records and broadcasts ------------------------------------------------------------

std::vector<uint8_t> RoomService::UserEnter(const User& u, const User* to) const {
  // A hiding room shows others only their place, status, gender and score.
  const bool full = !config_.hide_users || (to && (to == &u || to->master_order > 1));
  ByteWriter w(kUserEnterSize);
  w.U32(4, u.user_id).U32(16, u.right);
  w.U8(28, u.gender).U16(32, u.table).U16(34, u.chair).U8(36, u.status);
  w.I32(40, Wire32(u.gold));
  if (full) {
    w.U32(8, u.game_id).I32(20, Wire32(u.charm)).U8(29, u.member_order).U8(30, u.master_order);
    w.I32(48, Wire32(u.bank)).I32(72, Wire32(u.tickets));
  }
  w.TextBlock(3, 32, full ? u.nickname : Gb("游戏玩家"));
  return w.Take();
}

std::vector<uint8_t> RoomService::UserStatus(const User& u) const {
  ByteWriter w(kUserStatusSize);
  w.U32(0, u.user_id).U16(4, u.table).U16(6, u.chair).U8(8, u.status);
  return w.Take();
}

std::vector<uint8_t> RoomService::UserScore(const User& u) const {
  // charm 0, user_id 8, tagUserScore 12: score, extra, bank, 5 values, tickets.
  ByteWriter w(kUserScoreSize);
  w.I32(0, Wire32(u.charm)).U32(8, u.user_id).I32(12, Wire32(u.gold)).I32(20, Wire32(u.bank));
  w.I32(44, Wire32(u.tickets));
  return w.Take();
}

void RoomService::SendRefusal(Peer& peer, const char* utf8) {
  const std::string text = Gb(utf8);
  ByteWriter w(8 + text.size() + 1);
  w.I32(0, 1).Text(8, text.size() + 1, text);
  peer.Send(kMainLogon, kSubLogonRefused, w.data());
}

void RoomService::SendSitRefused(User& u, const char* utf8) {
  if (!u.peer) return;
  const std::string text = Gb(utf8);
  ByteWriter w(text.size() + 1);
  w.Text(0, text.size() + 1, text);
  u.peer->Send(kMainUser, kSubSitRefused, w.data());
}

void RoomService::SendNotice(Peer& peer, uint16_t type, const std::string& gb_text) {
  // The client wants more than 8 bytes; the declared length counts the NUL.
  const std::string text = gb_text.substr(0, 4000);
  const size_t len = text.size() + 1;
  ByteWriter w(4 + std::max<size_t>(len, 5));
  w.U16(0, type).U16(2, static_cast<uint16_t>(len)).Text(4, len, text);
  peer.Send(kMainSystem, kSubNotice, w.data());
}

void RoomService::Broadcast(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
                            const User* except) {
  const auto packet = std::make_shared<const Announcement>(
      Announcement{main_cmd, sub_cmd, std::vector<uint8_t>(payload.begin(), payload.end())});
  for (auto& [id, u] : users_)
    if (u->peer && u.get() != except) u->peer->Announce(packet);
}

void RoomService::BroadcastEnter(const User& u) {
  for (auto& [id, o] : users_)
    if (o->peer && o.get() != &u) o->peer->Send(kMainUser, kSubUserEnter, UserEnter(u, o.get()));
}

void RoomService::BroadcastStatus(const User& u) { Broadcast(kMainUser, kSubUserStatus, UserStatus(u)); }

void RoomService::BroadcastRight(const User& u) {
  ByteWriter w(8);
  w.U32(0, u.user_id).U32(4, u.right);
  Broadcast(kMainUser, kSubUserRight, w.data());
}

void RoomService::BroadcastScore(const User& u) {
  const auto rec = UserScore(u);
  if (config_.hide_users) {
    // Others' balances are among the details a hiding room keeps back.
    if (u.peer) u.peer->Send(kMainUser, kSubUserScore, rec);
    return;
  }
  Broadcast(kMainUser, kSubUserScore, rec);
}

void RoomService::BroadcastTablePlaying(const Table& t) {
  ByteWriter w(kTableStatusSize);
  w.U16(0, t.id).U8(3, t.playing ? 1 : 0);
  Broadcast(kMainStatus, kSubTableStatus, w.data());
}

void RoomService::BalanceChanged(uint32_t user_id) {
  User* u = Find(user_id);
  if (!u || u->computer) return;
  auto a = ctx_.db->FindById(user_id);
  if (!a) return;
  u->gold = a->gold;
  u->bank = a->bank;
  u->tickets = a->tickets;
  BroadcastScore(*u);
}

// ---- operator --------------------------------------------------------------------------

size_t RoomService::Notice(uint16_t type, const std::string& gb_text) {
  size_t n = 0;
  for (auto& [id, u] : users_)
    if (u->peer) {
      SendNotice(*u->peer, type, gb_text);
      ++n;
    }
  return n;
}

bool RoomService::Drop(uint32_t user_id) {
  User* u = Find(user_id);
  if (!u || !u->peer) return false;
  u->peer->Close();
  return true;
}

}  // namespace mjserver
