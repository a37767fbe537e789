/*
 * Runs the lobby's short exchanges with the tool server and applies the replies to shared state
 * and open dialogs. SendRequest makes a new connection, sends one encoded record and leaves a
 * scheduled poll reading the socket; the socket then calls OnSocketRead, which picks a handler by
 * sub command. Handlers update g_GlobalUnits, look up their dialog by tag on the lobby, and, apart
 * from the bank one, cut the session after the final reply. Because they run inside the socket's
 * own read, they close the socket but leave its deletion to ReleaseSocket.
 */
#include "Classes/lobby/ToolServerSession.h"

#include <cinttypes>
#include <cstdio>

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/ModifyDialogBase.h"
#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/DeferredDelete.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/RecordLog.h"
#include "engine/director/Director.h"
#include "engine/services/Log.h"

namespace {
constexpr const char* kPollKey = "ClientToToolServerMessage";
std::string& HostSetting() {
  // Built on first use, so the setting exists even if another static's initialiser asks for it.
  static std::string host = "127.0.0.1";
  return host;
}
void ShowTip(const std::string& utf8) { eng::ShowMessageBox(utf8, WStrToUTF8(L"提示")); }
void ShowNetworkError(int error) {
  // In UTF-8 the label and its colon take 16 bytes and an int at most 11, so with the NUL 28 of
  // the 32 bytes are used.
  char text[32];
  std::snprintf(text, sizeof text, "网络错误号:%d", error);
  ShowTip(text);
}
}  // namespace

CToolServerSession* CToolServerSession::Create() {
  return eng::MakeAutoreleased<CToolServerSession>();
}

CToolServerSession::~CToolServerSession() {
  // The socket may still hold this session as its delegate, so it is detached before the object
  // goes.
  ReleaseSocket();
  // The stored rank rows serve this lobby's dialogs only; left behind they leak at exit.
  ClearRankList();
}

CToolServerSession* CToolServerSession::Of(const eng::Node* lobby_layer) {
  if (lobby_layer == nullptr) return nullptr;
  // The cast gives null when a node of another type carries the tag.
  return dynamic_cast<CToolServerSession*>(lobby_layer->GetChildByTag(kTag));
}

CToolServerSession* CToolServerSession::AttachTo(eng::Node* lobby_layer) {
  if (lobby_layer == nullptr) return nullptr;
  // Reusing the present session keeps a single poll for the shared tool_socket.
  if (CToolServerSession* s = Of(lobby_layer)) return s;
  CToolServerSession* s = Create();
  s->SetVisible(false);
  lobby_layer->AddChild(s, 0, kTag);
  return s;
}

void CToolServerSession::SetHost(std::string host) { HostSetting() = std::move(host); }
const std::string& CToolServerSession::Host() { return HostSetting(); }

void CToolServerSession::ReleaseSocket() {
  // A reference to the global pointer, so the null assigned at the end clears
  // g_GlobalUnits.tool_socket itself.
  CClientTcpSocket*& socket = g_GlobalUnits.tool_socket;
  if (socket == nullptr) return;
  // Detached first, so that closing cannot call back into this session.
  socket->setDelegate(nullptr);
  socket->CloseSocket(true);
  DeleteLater(socket);
  socket = nullptr;
}

bool CToolServerSession::CreateConnectToToolServer() {
  // The old poll stops before its socket is released; otherwise the two requests could overlap.
  Unschedule(kPollKey);
  ReleaseSocket();

  // An unresolved host must not fall back to whatever listens on this machine.
  uint32_t address = 0;
  if (int err = CClientTcpSocket::ResolveIPv4(Host().c_str(), &address)) {
    ShowNetworkError(err);
    return false;
  }
  auto* socket = dynamic_cast<CClientTcpSocket*>(__createClientTcpSocket());
  if (socket == nullptr) return false;
  g_GlobalUnits.tool_socket = socket;
  socket->InitializeSockets();
  socket->Connect(address, kToolServerPort, false, 5);
  // The result of Connect is not used; the descriptor's state decides. The error has to be read
  // before ReleaseSocket, which sets the global pointer to null.
  if (socket->isInvlidSocket()) {
    ShowNetworkError(socket->GetError());
    ReleaseSocket();
    return false;
  }
  // Delegate and poll are set up after the connection stands, so a failed attempt leaves neither
  // behind.
  socket->setDelegate(this);
  Schedule(kPollKey, [this](float dt) { ClientToToolServerMessage(dt); }, 0);
  return true;
}

bool CToolServerSession::SendRequest(uint16_t sub, const void* record, uint16_t size) {
  if (!CreateConnectToToolServer()) return false;
  return g_GlobalUnits.tool_socket->SendData(MDM_GR_TOOL, sub, const_cast<void*>(record), size);
}

bool CToolServerSession::SendRequestRank() {
  // Rows are appended as replies come in, so old ones must go first or the new list would follow
  // them. If the request then fails, the list stays empty.
  ClearRankList();
  CMD_GR_QueryUserRank query;
  query.user_id = g_GlobalUnits.user_id;
  const auto bytes = query.Encode();
  return SendRequest(SUB_GR_QUERY_USER_RANK, bytes.data(), bytes.size());
}

void CToolServerSession::ClientToToolServerMessage(float) {
  if (g_GlobalUnits.tool_socket != nullptr) g_GlobalUnits.tool_socket->didReciveData();
}

void CToolServerSession::CutSession() {
  // Handlers reach this from inside didReciveData, so the socket is closed here and its object
  // kept for the caller still running in it.
  Unschedule(kPollKey);
  CutDownToolServer();
}

void CToolServerSession::CutDownToolServer() {
  CClientTcpSocket* socket = g_GlobalUnits.tool_socket;
  if (socket != nullptr && !socket->isInvlidSocket()) socket->CloseSocket(true);
}

bool CToolServerSession::IsPolling() const { return IsScheduled(kPollKey); }

bool CToolServerSession::OnSocketRead(CMD_Command command, void* data, uint16_t size) {
  // Records of other main commands and unknown sub commands are ignored.
  if (command.main_cmd != MDM_GR_TOOL) return true;
  switch (command.sub_cmd) {
    case SUB_GR_USER_RANK_ITEM: OnRankItem(data, size); break;
    case SUB_GR_BANK_RESULT: OnBankResult(data, size); break;
    case SUB_GR_CHECK_NAME_RESULT: OnCheckNameResult(data, size); break;
    case SUB_GR_MODIFY_ACCOUNT_RESULT: OnModifyAccountResult(data, size); break;
    default: break;
  }
  return true;
}

void CToolServerSession::OnRankItem(const void* data, uint16_t size) {
  CMD_GR_UserRankItem item;
  if (!item.Decode(data, size)) {
    MJ_RECORD_ERROR();
    return;
  }
  // Zero marks an ordinary row, which is stored while the poll goes on. Nonzero ends the list:
  // that record gives the player's own rank and is not stored as a row.
  if (item.end_flag == 0) {
    auto* row = new CMD_GR_UserRankInfo;
    row->item_id = item.item_id;
    // All 32 bytes are copied because the name may fill the field with no NUL, where a string copy
    // would run past it.
    std::memcpy(row->nickname, item.nickname, sizeof row->nickname);
    row->score = item.score;
    g_GlobalUnits.rank_list.push_back(row);
    return;
  }
  eng::Ref<eng::Node> keep(this);  // the dialog's list may be built while we are cut
  if (eng::Node* lobby = Lobby()) {
    if (auto* rank = dynamic_cast<GameRankLayer*>(lobby->GetChildByTag(kTagRankDialog))) {
      // The player's rank is handed over before the list is loaded from the stored rows.
      rank->SetMeRank(item.own_rank);
      rank->LoadGameRankList();
    }
  }
  CutSession();
}

void CToolServerSession::OnBankResult(const void* data, uint16_t size) {
  CMD_GR_BankResult result;
  if (!result.Decode(data, size)) {
    MJ_RECORD_ERROR();
    return;
  }
  // The dialog closes on a refusal as well as on success; only an unreadable record leaves it
  // open.
  if (eng::Node* lobby = Lobby()) {
    if (auto* bank = dynamic_cast<BankLayer*>(lobby->GetChildByTag(kTagBankDialog)))
      bank->RemoveFromParent();
  }
  if (result.result_code == 0) {
    // Balances are taken over only for the user now logged on, so a reply for another user_id
    // cannot overwrite them. The success tip appears either way.
    if (result.user_id == g_GlobalUnits.user_id) {
      g_GlobalUnits.gold = result.score;
      g_GlobalUnits.bank_deposit = result.bank_score;
    }
    ShowTip(WStrToUTF8(L"操作成功!"));
  } else if (!result.message.empty()) {
    ShowTip(a2u(result.message.c_str()));
  }
}

void CToolServerSession::OnCheckNameResult(const void* data, uint16_t size) {
  CMD_GR_CheckNameResult result;
  if (!result.Decode(data, size)) {
    MJ_RECORD_ERROR();
    return;
  }
  // The message is GB2312; a2u makes the UTF-8 that ShowTip takes.
  ShowTip(a2u(result.message.c_str()));
  CutSession();
}

void CToolServerSession::OnModifyAccountResult(const void* data, uint16_t size) {
  CMD_GR_ModifyAccountResult result;
  if (!result.Decode(data, size)) {
    MJ_RECORD_ERROR();
    return;
  }
  eng::Node* lobby = Lobby();
  auto* dialog = lobby ? dynamic_cast<CModifyDialogBase*>(lobby->GetChildByTag(kTagModifyDialog))
                       : nullptr;
  // On a refusal nothing stored changes and the dialog stays open for another try.
  if (result.success != 0) {
    // A nonzero form means the account name changed, so the stored logon settings change too; zero
    // means the nickname changed.
    if (result.form != 0) {
      CGlobalUnits::CopyText(g_GlobalUnits.account, result.name);
      CGlobalUnits::CopyText(g_GlobalUnits.server_password, result.password_md5);
      // Only the low byte is kept: 0x0101 would become 1.
      g_GlobalUnits.gender = static_cast<uint8_t>(result.gender & 0xFF);
      CGlobalSettings& settings = CGlobalSettings::Shared();
      settings.SetRememberAccount(true);
      if (g_GlobalUnits.account[0] != '\0') {
        if (dialog != nullptr && dialog->IsVisibleInTree()) {
          settings.SetRememberPassword(true);
          // The reply carries just a digest, so the typed password has to come from the dialog,
          // which is why the dialog is removed further down and not here.
          settings.SetRememberedPassword(dialog->PasswordText());
        }
        settings.SetUser(a2u(g_GlobalUnits.account));
        settings.Flush();
      }
    } else {
      CGlobalUnits::CopyText(g_GlobalUnits.nickname, result.name);
      CGlobalUnits::CopyText(g_GlobalUnits.server_password, result.password_md5);
      g_GlobalUnits.gender = static_cast<uint8_t>(result.gender & 0xFF);
    }
    // Runs after g_GlobalUnits is updated, so a redraw sees the new values. The test matters
    // because calling an empty std::function throws.
    if (draw_user_info_) draw_user_info_();
    if (dialog != nullptr) dialog->RemoveFromParent();
  }
  if (!result.message.empty()) ShowTip(a2u(result.message.c_str()));
  CutSession();
}
