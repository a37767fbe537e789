/*
 * Answers one logon, guest logon, registration or name check per connection, then closes it.
 * OnPacket picks a handler that checks the payload and either replies at once or passes password
 * hashing to Defer. The work given to the pool touches only values it captured, while the
 * database, the limiter and the sessions are used by the handlers and by the callbacks that follow
 * the work. A successful path ends in Succeed, which begins a session and sends the user record
 * and the server list; the others end in Refuse or in a close without a reply.
 */
#include "server/login/LoginService.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "protocol/ByteIo.h"
#include "protocol/RoomMode.h"
#include "server/wire/Gb2312.h"
#include "server/work/HashHelper.h"
#include "server/work/WorkerPool.h"

namespace mjserver {
using namespace login;

namespace {

// One text covers an unknown name and a wrong password, so the reply does not tell which it was.
constexpr const char* kWrongPassword = "帐号不存在或密码错误!";
constexpr const char* kBadAccount = "帐号需为4-16个字母数字组成";
constexpr const char* kBadDigest = "密码格式错误!";
// Sent when the pool takes no work, and also when hashing or a database step fails.
constexpr const char* kBusy = "服务器繁忙,请稍后再试!";
constexpr uint16_t kTypeId = 1;
constexpr uint16_t kStationId = 1;

// The hash has no key or salt, so the same serial gives the same bytes each time and FindGuest can
// look the account up by them.
std::vector<uint8_t> GuestKey(std::span<const uint8_t> serial) {
  // The serial acts as the guest's credential: keep only a hash of it.
  std::vector<uint8_t> key(crypto_generichash_BYTES);
  crypto_generichash(key.data(), key.size(), serial.data(), serial.size(), nullptr, 0);
  return key;
}

// What an unknown name is checked against, so that it costs as much as a known
// one. Made once per cost, on the first worker that needs it.
const std::string& DummyHash(PasswordCost cost) {
  static std::once_flag once[3];
  static std::string hashes[3];
  // Keeps the index inside the three slots whatever number the cost casts to.
  const int i = std::clamp(static_cast<int>(cost), 0, 2);
  // Several workers may arrive together: one makes the hash while the rest wait, and after that
  // the string is only read, so returning a reference needs no lock.
  std::call_once(once[i],
                 [&] { hashes[i] = HashPasswordApart(std::string(32, '0'), cost).value_or(""); });
  return hashes[i];
}

// Kinds other than kGameKind get the general name with their number appended, so kind 7 becomes
// "麻将7".
std::string KindName(uint16_t kind_id) {
  return kind_id == kGameKind ? Gb("四人麻将") : Gb("麻将") + std::to_string(kind_id);
}

}  // namespace

LoginService::LoginService(ServiceContext& ctx) : ctx_(ctx), limiter_(ctx.settings) {}

void LoginService::OnPacket(Peer& peer, uint16_t main_cmd, uint16_t sub_cmd,
                            std::span<const uint8_t> payload) {
  if (waiting_.Has(peer)) return;  // one exchange per connection; its answer is coming
  if (main_cmd != kMainLogon) {
    peer.Close();
    return;
  }
  // A handler that finds its payload too short returns without replying, and the check after the
  // switch then closes the connection. A handler that deferred its answer leaves the peer waiting,
  // so the connection stays open until the callback has replied.
  switch (sub_cmd) {
    case kSubAccount:
      AccountLogon(peer, payload);
      break;
    case kSubGuest:
      GuestLogon(peer, payload);
      break;
    case kSubRegister:
      Register(peer, payload);
      break;
    case kSubCheckAccount:
      CheckAccount(peer, payload);
      break;
    default:
      peer.Close();
      return;
  }
  // One exchange per connection.
  if (!waiting_.Has(peer)) peer.Close();
}

// Drops the wait, so a result that arrives later is not delivered to a peer that is gone.
void LoginService::OnClose(Peer& peer) {
  waiting_.Forget(peer);
}

// Wraps the callback so that the close follows whatever reply it sends; callbacks passed here need
// not close the peer themselves.
void LoginService::Defer(Peer& peer, std::function<void()> work,
                         std::function<void(Peer&, bool)> then) {
  auto answer = [then](Peer& p, bool ran) {
    then(p, ran);
    p.Close();
  };
  // The answer is passed by copy, not moved, because it is needed again here when Run returns
  // false. In that case it runs before Defer returns, with ran false, so callbacks must not read
  // results of the work before testing ran.
  if (!waiting_.Run(peer, ctx_.workers, std::move(work), answer)) answer(peer, false);
}

// The record is a 32-bit 1 followed by the text and one byte for its terminator: a text of 20
// bytes after conversion makes 4 + 20 + 1 = 25 bytes. The size is taken after Gb because the
// converted text differs in length from the UTF-8.
void LoginService::Refuse(Peer& peer, const char* utf8_text) {
  const std::string text = Gb(utf8_text);
  ByteWriter w(4 + text.size() + 1);
  w.I32(0, 1).Text(4, text.size() + 1, text);
  peer.Send(kMainLogon, kSubError, w.data());
}

// Format checks come before the limiter, so a malformed request is not counted as an attempt. Once
// Start lets an attempt through, the callback reports its outcome with Finished, under the same
// key and address.
void LoginService::AccountLogon(Peer& peer, std::span<const uint8_t> payload) {
  // CMD_LogonAccount: version 0, account 4 (32), digest 36 (33), kind 134; block 1003 after 140.
  if (payload.size() < kAccountLogonSize) return;
  ByteReader r(payload);
  const std::string account = r.Text(4, 32);
  const std::string digest = r.Text(36, 33);
  if (!ValidAccountName(account)) return Refuse(peer, kBadAccount);
  if (!IsDigestText(digest)) return Refuse(peer, kBadDigest);

  std::string key = account;
  // Case is folded so that "Bob1" and "BOB1" share one limiter entry. The cast to unsigned char is
  // needed because tolower is undefined for negative values other than EOF.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string address = peer.Address();
  // The wait is in milliseconds and is rounded up to seconds: 1 and 1000 both show 1, 1001 shows
  // 2, and a refusal never says 0.
  if (const int64_t wait = limiter_.Start(key, address, ctx_.now_ms()); wait > 0) {
    char text[96];
    std::snprintf(text, sizeof text, "登录失败次数过多,请%lld秒后再试!",
                  static_cast<long long>((wait + 999) / 1000));
    return Refuse(peer, text);
  }
  auto found = ctx_.db->FindByAccount(account);
  // Checked even for an unknown name, so both cost the same.
  struct Check {
    std::string hash;
    bool known = false;
    bool ok = false;
  };
  // Shared by the worker, which writes ok, and the callback, which reads it after the work is
  // done. Shared ownership keeps it alive once this method has returned.
  auto check = std::make_shared<Check>();
  if (found) check->hash = found->password_hash, check->known = true;
  const uint32_t user_id = found ? found->user_id : 0;
  const PasswordCost cost = ctx_.settings.password_cost;
  Defer(
      peer,
      [check, digest, cost] {
        // The verification must stay on the left of the &&: with known first, an unknown name
        // would skip it and be answered sooner. The known test still decides, so a digest that
        // happens to match the dummy hash does not log on.
        check->ok =
            VerifyPasswordApart(check->known ? check->hash : DummyHash(cost), digest) && check->known;
      },
      [this, check, key, address, user_id](Peer& p, bool ran) {
        if (!ran) {
          // No password was compared, so the attempt is reported as not tried rather than as
          // failed.
          limiter_.Finished(key, address, LogonLimiter::kNotTried);
          return Refuse(p, kBusy);
        }
        limiter_.Finished(key, address,
                          check->ok ? LogonLimiter::kSucceeded : LogonLimiter::kFailed);
        // The record again: gold or names may have changed while the check ran.
        auto account = check->ok ? ctx_.db->FindById(user_id) : std::nullopt;
        // Also reached when the check passed but the record can no longer be found.
        if (!account) return Refuse(p, kWrongPassword);
        Succeed(p, *account);
      });
}

// A known serial logs on directly, without the pool. The digest must be well formed each time, but
// it is hashed and stored only when the account is new.
void LoginService::GuestLogon(Peer& peer, std::span<const uint8_t> payload) {
  // CMD_LogonGuest: version 0, digest of the serial 4 (33), the serial 37 (33), kind 82.
  if (payload.size() < kGuestLogonSize) return;
  ByteReader r(payload);
  const std::string digest = r.Text(4, 33);
  const std::string serial = r.Text(37, 33);
  if (serial.empty()) return Refuse(peer, "获取设备号失败!");
  if (!IsDigestText(digest)) return Refuse(peer, kBadDigest);
  const auto key = GuestKey(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(serial.data()), serial.size()));
  if (auto id = ctx_.db->FindGuest(key)) {
    if (auto a = ctx_.db->FindById(*id)) return Succeed(peer, *a);
    // The serial already belongs to an account, so a failed load is refused rather than answered
    // with a second account.
    return Refuse(peer, kBusy);
  }
  // Stays empty until the worker fills it, and remains empty if hashing fails, which the callback
  // tests along with ran.
  auto hash = std::make_shared<std::optional<std::string>>();
  const PasswordCost cost = ctx_.settings.password_cost;
  Defer(
      peer, [hash, digest, cost] { *hash = HashPasswordApart(digest, cost); },
      [this, hash, key](Peer& p, bool ran) {
        if (!ran || !*hash) return Refuse(p, kBusy);
        CreateGuest(p, key, **hash);
      });
}

void LoginService::CreateGuest(Peer& peer, const std::vector<uint8_t>& key,
                               const std::string& hash) {
  // The same device may have come in on another connection meanwhile.
  if (auto id = ctx_.db->FindGuest(key)) {
    if (auto a = ctx_.db->FindById(*id)) return Succeed(peer, *a);
    return Refuse(peer, kBusy);
  }
  // A taken name or a failed insert uses up one of the eight attempts, and the next one draws a
  // new number.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The draw is at most 99999999, so the padded name is always "guest" plus eight digits, 13
    // characters.
    uint32_t n = randombytes_uniform(100000000);
    char name[24];
    std::snprintf(name, sizeof name, "guest%08u", static_cast<unsigned>(n));
    if (ctx_.db->AccountTaken(name)) continue;
    NewAccount a;
    a.account = name;
    // Offset 9 skips "guest" and the first four digits: 1234567 gives the account "guest01234567"
    // and a nickname ending in "4567".
    a.nickname = Gb("游客") + std::string(name + 9);
    a.gender = 1;
    a.password_hash = hash;
    a.gold = ctx_.settings.initial_gold;
    // Makes Succeed send 1 in block 307 for this account.
    a.needs_completion = true;
    a.guest_key = key;
    std::string error;
    if (auto id = ctx_.db->CreateAccount(a, &error)) {
      if (auto made = ctx_.db->FindById(*id)) return Succeed(peer, *made);
    }
  }
  Refuse(peer, kBusy);
}

// The cheap checks and the name lookup come first, so that a request bound to be refused does not
// occupy a worker.
void LoginService::Register(Peer& peer, std::span<const uint8_t> payload) {
  // CMD_RegisterAccount: gender 2, version 4, account 40 (32), nickname 72 (32),
  // digest 104 (33), digest again 137 (33), kind 302; block 1003 after 308.
  if (payload.size() < kRegisterSize) return;
  ByteReader r(payload);
  const uint8_t gender = r.U8(2);
  const std::string account = r.Text(40, 32);
  std::string nickname = r.Text(72, 32);
  const std::string digest = r.Text(104, 33);
  const std::string digest2 = r.Text(137, 33);
  if (!ValidAccountName(account)) return Refuse(peer, kBadAccount);
  if (!IsDigestText(digest)) return Refuse(peer, kBadDigest);
  if (digest != digest2) return Refuse(peer, "两次输入的密码不一致!");
  if (gender != 1 && gender != 2) return Refuse(peer, "性别错误!");
  if (nickname.empty()) nickname = account;
  // The limit counts bytes, not characters, and leaves one byte of the 32-byte nickname field for
  // the terminator: 15 two-byte characters take 30.
  if (!IsGb2312(nickname) || nickname.size() > 31) return Refuse(peer, "昵称格式错误!");
  if (ctx_.db->AccountTaken(account)) return Refuse(peer, "该帐号已被注册!");
  auto hash = std::make_shared<std::optional<std::string>>();
  const PasswordCost cost = ctx_.settings.password_cost;
  Defer(
      peer, [hash, digest, cost] { *hash = HashPasswordApart(digest, cost); },
      [this, hash, account, nickname, gender](Peer& p, bool ran) {
        if (!ran || !*hash) return Refuse(p, kBusy);
        NewAccount a;
        a.account = account;
        a.nickname = nickname;
        a.gender = gender;
        a.password_hash = **hash;
        a.gold = ctx_.settings.initial_gold;
        std::string error;
        auto id = ctx_.db->CreateAccount(a, &error);
        // The name was free before the hashing, but another registration may have taken it
        // meanwhile. Asking again tells that case from other failures.
        if (!id) return Refuse(p, ctx_.db->AccountTaken(account) ? "该帐号已被注册!" : kBusy);
        auto made = ctx_.db->FindById(*id);
        if (!made) return Refuse(p, kBusy);
        Succeed(p, *made);
      });
}

// A badly formed name is also reported as 1, with its own text. A free name is not reserved by
// this check, so Register looks it up again.
void LoginService::CheckAccount(Peer& peer, std::span<const uint8_t> payload) {
  if (payload.size() < kCheckAccountSize) return;
  ByteReader r(payload);
  const std::string account = r.Text(0, 32);
  const char* text = "该帐号可以注册!";
  uint8_t taken = 0;
  if (!ValidAccountName(account)) {
    text = kBadAccount;
    taken = 1;
  } else if (ctx_.db->AccountTaken(account)) {
    text = "该帐号已被注册!";
    taken = 1;
  }
  // CMD_CheckAccountResult: 5 bytes the client skips (the first is ours: 1 taken), text at 5.
  ByteWriter w(kCheckResultSize);
  w.U8(0, taken).Text(5, kCheckResultSize - 5, Gb(text));
  peer.Send(kMainLogon, kSubCheckResult, w.data());
}

void LoginService::Succeed(Peer& peer, const Account& a) {
  // Comes first because the token goes into block 4 below. Begin also records the peer's address
  // and replaces the user's earlier session, whose token then stops matching. It returns by value,
  // and the const reference keeps that string alive to the end of the method.
  const std::string& token = ctx_.sessions->Begin(a.user_id, peer.Address());
  // CMD_LogonSuccess fixed part.
  ByteWriter w(kLogonSuccessSize);
  w.U8(4, a.gender).U8(5, a.member_order);
  w.U32(8, a.user_id).U32(12, a.game_id).U32(16, 0);
  w.I32(28, 0).I32(32, Wire32(a.gold)).I32(36, Wire32(a.tickets));
  w.Text(40, 32, a.account);
  w.I32(72, Wire32(a.charm)).I32(76, Wire32(a.bank));
  w.TextBlock(3, 32, a.nickname);
  w.TextBlock(4, 33, token);
  const uint32_t tip = a.needs_completion ? 1 : 0;
  // The tip is only 0 or 1, so its low byte followed by three zeros is the full little-endian
  // 32-bit value.
  const uint8_t tip_bytes[4] = {static_cast<uint8_t>(tip), 0, 0, 0};
  w.Block(307, tip_bytes);
  peer.Send(kMainLogon, kSubSuccess, w.data());

  peer.Send(kMainServerList, 100, TypeRecords());
  peer.Send(kMainServerList, 101, KindRecords());
  peer.Send(kMainServerList, 102, StationRecords());
  // Without an advertised address, the rooms are listed at the address this client has just
  // reached.
  peer.Send(kMainServerList, 103, ServerRecords(
      ctx_.advertised_address.empty() ? peer.LocalAddress() : ctx_.advertised_address));
  peer.Send(kMainServerList, 104);
  peer.Send(kMainLogon, kSubFinish);
}

std::vector<uint8_t> LoginService::TypeRecords() const {
  ByteWriter w(kGameTypeSize);
  w.U16(0, 1).U16(2, kTypeId).Text(4, 32, Gb("麻将"));
  return w.Take();
}

// Lists each kind once, in the order the rooms first mention it, with sort numbers from 1: rooms
// of kinds 5, 7, 5 give 5 with sort 1 and 7 with sort 2. The online figure sums the rooms of that
// kind, or is 0 without a directory.
std::vector<uint8_t> LoginService::KindRecords() const {
  std::vector<uint16_t> kinds;
  for (const auto& r : ctx_.rooms)
    if (std::find(kinds.begin(), kinds.end(), r.kind_id) == kinds.end()) kinds.push_back(r.kind_id);
  std::vector<uint8_t> out;
  uint16_t sort = 1;
  for (uint16_t kind : kinds) {
    uint32_t online = 0;
    if (ctx_.directory)
      for (const auto& r : ctx_.rooms)
        if (r.kind_id == kind) online += ctx_.directory->OnlineCount(r.server_id);
    ByteWriter w(kGameKindSize);
    w.U16(0, sort++).U16(2, kTypeId).U16(4, kind).U32(12, online).Text(16, 32, KindName(kind));
    out.insert(out.end(), w.data().begin(), w.data().end());
  }
  return out;
}

// There is one fixed station, tied to kGameKind. Rooms carry their own station_id, which is not
// checked against it here.
std::vector<uint8_t> LoginService::StationRecords() const {
  ByteWriter w(kGameStationSize);
  w.U16(0, 1).U16(2, kGameKind).U16(4, 0).U16(6, kStationId).Text(8, 32, Gb("休闲区"));
  return w.Take();
}

std::vector<uint8_t> LoginService::ServerRecords(const std::string& local_address) const {
  in_addr addr{};
  // Only dotted IPv4 text parses; anything else, an IPv6 address included, falls back to
  // 127.0.0.1.
  if (inet_pton(AF_INET, local_address.c_str(), &addr) != 1) addr.s_addr = htonl(INADDR_LOOPBACK);
  uint8_t octets[4];
  std::memcpy(octets, &addr.s_addr, 4);  // network order, as the client passes it to connect
  std::vector<uint8_t> out;
  for (const auto& r : ctx_.rooms) {
    // A room on a host of its own is listed there.
    uint8_t room_octets[4];
    std::memcpy(room_octets, octets, 4);
    // The room's address must also be dotted IPv4. A host name is not resolved, and the room then
    // keeps the common address.
    if (in_addr host{}; !r.address.empty() && inet_pton(AF_INET, r.address.c_str(), &host) == 1)
      std::memcpy(room_octets, &host.s_addr, 4);
    ByteWriter w(kGameServerSize);
    w.U16(0, r.sort_id).U16(2, r.kind_id).U16(4, r.server_id).U16(6, r.station_id);
    w.U16(8, r.port).Bytes(12, room_octets);
    if (r.teaching) w.U16(mjproto::kRoomModeOffset, mjproto::kRoomModeTeaching);
    w.U32(24, ctx_.directory ? ctx_.directory->OnlineCount(r.server_id) : 0);
    w.Text(28, 32, Gb(r.name));
    w.U16(94, r.server_type);
    out.insert(out.end(), w.data().begin(), w.data().end());
  }
  return out;
}

}  // namespace mjserver
