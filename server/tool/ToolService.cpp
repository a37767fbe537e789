/*
 * Answers requests for the gold ranking, safe deposits and withdrawals, name checks and changes of
 * name, password and gender. OnPacket checks command and size, then hands the payload to one
 * handler, which reads fixed offsets and sends fixed-size replies. Except for name checks, a
 * request counts only when the user id it names has a session from the peer's address. Password
 * hashing and checking run on ctx_.workers through waiting_, and their completions check the
 * session again before changing anything.
 */
#include "server/tool/ToolService.h"

#include <cstdio>

#include "protocol/ByteIo.h"
#include "server/wire/Gb2312.h"
#include "server/work/HashHelper.h"

namespace mjserver {
using namespace tool;

namespace {

constexpr const char* kNoSession = "请先登录!";
constexpr const char* kBadAccount = "帐号需为4-16个字母数字组成";
constexpr const char* kBadNickname = "昵称需为1-15个汉字或2-31个字母数字!";
constexpr const char* kWrongBankPassword = "保险箱密码错误!";
constexpr const char* kBusy = "服务器繁忙,请稍后再试!";

// Lengths are GB2312 bytes, two for a Chinese character: 15 of them make 30 and fit, 16 make 32
// and do not. One Chinese character passes, one letter does not.
bool ValidNickname(const std::string& gb) {
  return gb.size() >= 2 && gb.size() <= 31 && IsGb2312(gb) &&
         gb.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace

ToolService::ToolService(ServiceContext& ctx)
    : ctx_(ctx), failures_(ctx.settings.free_logon_failures, ctx.settings.logon_pause_ms) {}

void ToolService::OnClose(Peer& peer) {
  waiting_.Forget(peer);
}

void ToolService::OnPacket(Peer& peer, uint16_t main_cmd, uint16_t sub_cmd,
                           std::span<const uint8_t> payload) {
  // The extra packet is dropped, not queued, whatever its command.
  if (waiting_.Has(peer)) return;  // one request at a time; its answer is coming
  if (main_cmd != kMain) {
    peer.Close();
    return;
  }
  // The sizes are minimums, so longer payloads are accepted. A short payload or unknown subcommand
  // breaks out to the Close at the end and gets no reply.
  switch (sub_cmd) {
    case kSubRankQuery:
      if (payload.size() < kRankQuerySize) break;
      Rank(peer, payload);
      peer.Close();
      return;
    case kSubBank:
      // The client keeps a bank connection open until its next request.
      if (payload.size() < kBankSize) break;
      Bank(peer, payload);
      return;
    case kSubCheckName:
      if (payload.size() < kCheckNameSize) break;
      CheckName(peer, payload);
      peer.Close();
      return;
    case kSubModify:
      if (payload.size() < kModifySize) break;
      Modify(peer, payload);
      if (!waiting_.Has(peer)) peer.Close();  // else closed with the answer
      return;
    default:
      break;
  }
  peer.Close();
}

// Sends one packet per row with first byte 0, then a closing packet with first byte 1 and the
// user's own rank. Without a session only the closing packet goes out, with rank 0.
void ToolService::Rank(Peer& peer, std::span<const uint8_t> payload) {
  ByteReader r(payload);
  const uint32_t user_id = r.U32(4);
  int own_rank = 0;
  if (ctx_.sessions->FromPeer(user_id, peer.Address())) {
    for (const RankRow& row : ctx_.db->TopByGold(kRankRows)) {
      ByteWriter w(kRankItemSize);
      w.U8(0, 0).U32(4, row.user_id).I32(12, Wire32(row.gold)).Text(16, 32, row.nickname);
      peer.Send(kMain, kSubRankItem, w.data());
    }
    own_rank = ctx_.db->RankOf(user_id);
  }
  ByteWriter end(kRankItemSize);
  end.U8(0, 1).I32(8, own_rank);
  peer.Send(kMain, kSubRankItem, end.data());
}

// Codes: 0 done, 1 no session or account, 2 bad mode, 3 bad amount, 4 playing or seat minimum, 5
// password, 6 not covered, 7 too large, 8 busy or storage failure.
void ToolService::BankReply(Peer& peer, uint32_t user_id, int32_t code, const char* utf8,
                            int64_t gold, int64_t bank) {
  ByteWriter w(kBankResultSize);
  w.I32(0, code).U32(4, user_id).I32(8, Wire32(gold)).I32(12, Wire32(bank));
  if (utf8 && *utf8) w.Text(16, 256, Gb(utf8));
  peer.Send(kMain, kSubBankResult, w.data());
}

// Returns the account when the request may go on; otherwise the refusal has already been sent and
// the caller just returns. The session is checked first, so balances go only to a peer that holds
// one.
std::optional<Account> ToolService::BankChecks(Peer& peer, uint32_t user_id, uint8_t mode,
                                               int32_t amount) {
  if (!ctx_.sessions->FromPeer(user_id, peer.Address())) {
    BankReply(peer, user_id, 1, kNoSession, 0, 0);
    return std::nullopt;
  }
  auto account = ctx_.db->FindById(user_id);
  if (!account) {
    BankReply(peer, user_id, 1, kNoSession, 0, 0);
    return std::nullopt;
  }
  const char* refusal = nullptr;
  int32_t code = 0;
  if (mode > 1)
    code = 2, refusal = "操作类型错误!";
  else if (amount <= 0)
    code = 3, refusal = "请输入正确的数额!";
  else if (ctx_.directory && ctx_.directory->UserPlaying(user_id))
    code = 4, refusal = "游戏中不能操作保险箱!";
  // A seated player keeps the room's minimum in hand, or the next round could not be covered.
  char seated_text[96];
  // Only a deposit (mode 0) lowers the gold in hand. With 5000 gold and a minimum of 2000, 3000
  // passes and 3001 is refused. An amount above the gold skips this test and is left to Transfer,
  // which answers code 6.
  if (!refusal && mode == 0 && ctx_.directory && amount <= account->gold) {
    if (auto min = ctx_.directory->SeatedMinScore(user_id); min && account->gold - amount < *min) {
      std::snprintf(seated_text, sizeof seated_text, "您已坐在游戏桌上,身上至少要保留%lld晶豆!",
                    static_cast<long long>(*min));
      // refusal now points into seated_text, which is why that buffer is declared outside this
      // block: it must live until BankReply below.
      code = 4, refusal = seated_text;
    }
  }
  if (!refusal) return account;
  BankReply(peer, user_id, code, refusal, account->gold, account->bank);
  return std::nullopt;
}

void ToolService::Bank(Peer& peer, std::span<const uint8_t> payload) {
  ByteReader r(payload);
  const uint8_t mode = r.U8(0);
  const uint32_t user_id = r.U32(4);
  const int32_t amount = r.I32(12);
  const std::string digest = r.Text(16, 33);

  auto account = BankChecks(peer, user_id, mode, amount);
  if (!account) return;
  // A deposit needs no password and finishes here; everything below is for withdrawals.
  if (mode == 0) return Transfer(peer, user_id, false, amount);
  // Keyed by user, not by connection, so wrong tries made over several connections add up.
  const std::string key = "bank:" + std::to_string(user_id);
  const int64_t now = ctx_.now_ms();
  // Holds locals by reference, so it may be used only before Bank returns; the completion below
  // captures values instead.
  auto refuse = [&](int32_t code, const char* utf8) {
    BankReply(peer, user_id, code, utf8, account->gold, account->bank);
  };
  if (failures_.WaitMs(key, now) > 0) return refuse(5, "密码错误次数过多,请稍后再试!");
  // Counted until it proves right, so that checks running at once cannot pass the limit.
  failures_.Failed(key, now);
  // Malformed text stays counted as a failed try, but costs no hash.
  if (!IsDigestText(digest)) return refuse(5, kWrongBankPassword);
  // Shared by the job, which writes it, and the completion, which reads it after Bank has
  // returned.
  auto ok = std::make_shared<bool>(false);
  const bool queued = waiting_.Run(
      peer, ctx_.workers,
      [ok, hash = account->password_hash, digest] { *ok = VerifyPasswordApart(hash, digest); },
      [this, ok, key, user_id, mode, amount](Peer& p, bool ran) {
        // The count is settled before the checks below can return early. A check that never ran
        // says nothing about the password, so its try is taken back; a wrong password leaves the
        // try counted.
        if (!ran)
          failures_.Undo(key);
        else if (*ok)
          failures_.Succeeded(key);
        // Checked again: the session or the table may have changed meanwhile.
        auto now_account = BankChecks(p, user_id, mode, amount);
        if (!now_account) return;
        if (!ran || !*ok)
          return BankReply(p, user_id, ran ? 5 : 8, ran ? kWrongBankPassword : kBusy,
                           now_account->gold, now_account->bank);
        Transfer(p, user_id, true, amount);
      });
  // No password was checked, so the try is taken back and the client is answered at once.
  if (!queued) {
    failures_.Undo(key);
    refuse(8, kBusy);
  }
}

void ToolService::Transfer(Peer& peer, uint32_t user_id, bool withdraw, int32_t amount) {
  int64_t gold = 0, bank = 0;
  auto reply = [&](int32_t code, const char* utf8) {
    BankReply(peer, user_id, code, utf8, gold, bank);
  };
  switch (ctx_.db->Bank(user_id, withdraw, amount, &gold, &bank)) {
    case BankStatus::kOk:
      // Told only after the storage has made the move, so the directory is not notified of a
      // refused transfer.
      if (ctx_.directory) ctx_.directory->BalanceChanged(user_id);
      return reply(0, nullptr);
    case BankStatus::kNotCovered:
      return reply(6, withdraw ? "保险箱存款不足!" : "身上的晶豆不足!");
    case BankStatus::kTooLarge:
      return reply(7, "数额超出上限!");
    case BankStatus::kNoUser:
      return reply(1, kNoSession);
    case BankStatus::kStorage:
      break;
  }
  reply(8, kBusy);
}

// Needs no session and excludes no user, so a player's own current name is reported as taken. The
// answer reserves nothing; Modify checks the name again.
void ToolService::CheckName(Peer& peer, std::span<const uint8_t> payload) {
  ByteReader r(payload);
  const uint8_t form = r.U8(0);
  const std::string name = r.Text(1, 32);
  const char* text;
  uint8_t refused = 1;
  if (form != 0) {
    if (!ValidAccountName(name)) text = kBadAccount;
    else if (ctx_.db->AccountTaken(name)) text = "该帐号已被使用!";
    else text = "该帐号可以使用!", refused = 0;
  } else {
    if (!ValidNickname(name)) text = kBadNickname;
    else if (ctx_.db->NicknameTaken(name)) text = "该昵称已被使用!";
    else text = "该昵称可以使用!", refused = 0;
  }
  // The client skips the first five bytes; the first is ours: 1 refused.
  ByteWriter w(kCheckNameResultSize);
  w.U8(0, refused).Text(5, kCheckNameResultSize - 5, Gb(text));
  peer.Send(kMain, kSubCheckNameResult, w.data());
}

void ToolService::ModifyRefusal(Peer& peer, uint8_t form, const char* utf8) {
  ByteWriter w(kModifyResultSize);
  w.U8(0, form).U8(1, 0).Text(72, 128, Gb(utf8));
  peer.Send(kMain, kSubModifyResult, w.data());
}

void ToolService::Modify(Peer& peer, std::span<const uint8_t> payload) {
  ByteReader r(payload);
  // Any nonzero form becomes 1, and the replies echo that value: 1 means account name, 0 nickname.
  const uint8_t form = r.U8(0) != 0 ? 1 : 0;
  const uint32_t user_id = r.U32(4);
  const std::string name = r.Text(8, 32);
  const std::string digest = r.Text(40, 33);
  const uint32_t gender = r.U32(76);

  auto refuse = [&](const char* utf8) { ModifyRefusal(peer, form, utf8); };
  if (!ctx_.sessions->FromPeer(user_id, peer.Address())) return refuse(kNoSession);
  auto account = ctx_.db->FindById(user_id);
  if (!account) return refuse(kNoSession);
  if (form != 0) {
    if (!ValidAccountName(name)) return refuse(kBadAccount);
    // The user's own id is excepted, so the present name can be kept while password or gender
    // changes.
    if (ctx_.db->AccountTaken(name, user_id)) return refuse("该帐号已被使用!");
  } else {
    if (!ValidNickname(name)) return refuse(kBadNickname);
    if (ctx_.db->NicknameTaken(name, user_id)) return refuse("该昵称已被使用!");
  }
  if (!IsDigestText(digest)) return refuse("密码格式错误!");
  // Tested at full 32-bit width, before the cast to uint8_t further down: 257 would otherwise turn
  // into 1 and pass.
  if (gender != 1 && gender != 2) return refuse("性别错误!");
  auto hash = std::make_shared<std::optional<std::string>>();
  const PasswordCost cost = ctx_.settings.password_cost;
  const bool queued = waiting_.Run(
      peer, ctx_.workers, [hash, digest, cost] { *hash = HashPasswordApart(digest, cost); },
      [this, hash, form, user_id, name, gender](Peer& p, bool ran) {
        // An empty result means the hashing itself failed; both cases are answered as busy.
        if (!ran || !*hash)
          ModifyRefusal(p, form, kBusy);
        else
          FinishModify(p, form, user_id, name, **hash, static_cast<uint8_t>(gender));
        // OnPacket left the connection open because the work was waiting, so it is closed here on
        // every outcome.
        p.Close();
      });
  if (!queued) refuse(kBusy);
}

void ToolService::FinishModify(Peer& peer, uint8_t form, uint32_t user_id, const std::string& name,
                               const std::string& hash, uint8_t gender) {
  // The session may have ended while the hash ran.
  if (!ctx_.sessions->FromPeer(user_id, peer.Address()))
    return ModifyRefusal(peer, form, kNoSession);
  // Exactly one of the two names is set, which tells UpdateIdentity which one to change.
  const std::optional<std::string> new_account =
      form ? std::optional<std::string>(name) : std::nullopt;
  const std::optional<std::string> new_nickname =
      form ? std::nullopt : std::optional<std::string>(name);
  // The name was free before the hash ran, but may have been taken since; UpdateIdentity has the
  // last word.
  if (!ctx_.db->UpdateIdentity(user_id, new_account, new_nickname, hash, gender))
    return ModifyRefusal(peer, form, form ? "该帐号已被使用!" : kBusy);
  // The reply's digest field becomes the client's room password text.
  const std::string token = ctx_.sessions->Renew(user_id);
  ByteWriter w(kModifyResultSize);
  w.U8(0, form).U8(1, 1).Text(2, 32, name).Text(34, 33, token).U32(68, gender);
  w.Text(72, 128, Gb("修改成功!"));
  peer.Send(kMain, kSubModifyResult, w.data());
}

}  // namespace mjserver
