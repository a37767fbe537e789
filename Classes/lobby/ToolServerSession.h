#pragma once
// The lobby's tool-server session: one connection per request (rank list, bank, name check,
// account change), polled every frame until the final reply, then cut. A bank reply leaves
// the connection open until the next request replaces it.
//
// The session is a hidden node added to the lobby layer (tag kTag); the dialogs, which are
// children of the same layer, find it with Of(Parent()). Replies find the open dialogs by
// their tags on that layer (rank 15, bank 16, modify 101); a reply whose dialog has been
// closed only changes the stored state. The socket lives in g_GlobalUnits.tool_socket and
// belongs to the session: it is deleted only outside its own poll (on the next request or
// when the session goes).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Classes/net/ClientTcpSocket.h"
#include "engine/core/Node.h"

inline constexpr int kTagRankDialog = 15;
inline constexpr int kTagBankDialog = 16;
inline constexpr int kTagModifyDialog = 101;

class CToolServerSession : public eng::Node, public ClientTcpSocketDelegate {
 public:
  ENG_CREATABLE;
  static constexpr int kTag = 0x7D02;

  static CToolServerSession* Create();
  ~CToolServerSession() override;

  // The session among the children of `lobby_layer`, or null.
  static CToolServerSession* Of(const eng::Node* lobby_layer);
  // Adds a session to `lobby_layer` unless it has one; returns it.
  static CToolServerSession* AttachTo(eng::Node* lobby_layer);

  // The tool server's host (the login server's); "127.0.0.1" until set. Process-wide.
  static void SetHost(std::string host);
  static const std::string& Host();

  // Redraws the lobby's user panel after an account change.
  void SetDrawUserInfo(std::function<void()> fn) { draw_user_info_ = std::move(fn); }

  // Replaces any earlier connection with a new one (waits up to 5 s). On failure shows
  // "网络错误号:%d" and returns false; nothing is left in tool_socket then.
  bool CreateConnectToToolServer();
  // CreateConnectToToolServer, then sends the request (main 4). False when nothing was sent.
  bool SendRequest(uint16_t sub, const void* record, uint16_t size);
  // Empties the stored rank rows, connects and sends the rank query.
  bool SendRequestRank();
  // The per-frame poll.
  void ClientToToolServerMessage(float dt);
  // Stops the poll and closes the connection; the socket object stays until the next request.
  void CutSession();
  // Closes g_GlobalUnits.tool_socket if it is set and holds a descriptor; the object stays.
  static void CutDownToolServer();
  bool IsPolling() const;

  bool OnSocketRead(CMD_Command command, void* data, uint16_t size) override;

 protected:
  CToolServerSession() = default;

 private:
  void OnRankItem(const void* data, uint16_t size);
  void OnBankResult(const void* data, uint16_t size);
  void OnCheckNameResult(const void* data, uint16_t size);
  void OnModifyAccountResult(const void* data, uint16_t size);
  void ReleaseSocket();
  eng::Node* Lobby() const { return Parent(); }

  std::function<void()> draw_user_info_;
};
