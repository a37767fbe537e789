#pragma once
// The client's one kind of connection: a non-blocking TCP socket that frames and enciphers
// outgoing packets and hands each deciphered incoming packet to its delegate. It has no
// thread and knows nothing of the engine: its owner calls didReciveData() every frame.
//
// Re-entrancy: OnSocketRead runs inside didReciveData(); the delegate may send on, close, or
// reconnect the socket from inside it. After CloseSocket nothing more reaches the former
// delegate, not even packets already buffered. The socket is never deleted from inside
// its own callbacks: the owner closes it and deletes it later, at the frame loop's next
// fixed point (DeleteLater, Classes/shell/DeferredDelete.h).
//
// Usage:
//   uint32_t addr;
//   if (int err = CClientTcpSocket::ResolveIPv4(host, &addr)) { show "网络错误号:%d", err }
//   ClientTcpSocketImpl* s = __createClientTcpSocket();
//   if (!s->Connect(addr, 9005, false, 5)) { show "网络错误号:%d" with s->GetError() }
//   s->setDelegate(this);                     // then call s->didReciveData() every frame
//   s->SendData(main, sub, &record, sizeof record);
//   s->CloseSocket(true); DeleteLater(s);

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/PacketCipher.h"

class ClientTcpSocketImpl;

constexpr size_t RECEIVE_BUFFER_SIZE = 81920;

class ClientTcpSocketDelegate {
 public:
  virtual ~ClientTcpSocketDelegate() = default;
  // One deciphered packet; data (size bytes, packet size - 8) is valid only during the call.
  // The return value is ignored.
  virtual bool OnSocketRead(CMD_Command command, void* data, uint16_t size) = 0;
  // The connection was lost (error 0: the peer closed it), on a receive or a send; the
  // socket closes right after.
  virtual void OnSocketClose(ClientTcpSocketImpl* socket, int error) {}
  // Only for ConnectAsync: code 0 once connected, else the error number (the socket is then
  // idle again and may be connected anew from inside this call).
  virtual void OnSocketConnect(ClientTcpSocketImpl* socket, long code) {}
};

class ClientTcpSocketImpl {
 public:
  virtual ~ClientTcpSocketImpl() = default;
  virtual void setDelegate(ClientTcpSocketDelegate* delegate) = 0;
  virtual void didReciveData() = 0;
  virtual bool isInvlidSocket() = 0;
  virtual int InitializeSockets() = 0;
  virtual int Clean() = 0;
  // address: dotted-decimal IPv4 text.
  virtual bool Connect(const char* address, uint16_t port, bool blocking, long timeout_seconds) = 0;
  // address in network byte order, port in host order. Non-blocking mode waits up to
  // timeout_seconds for the connection; false (and no descriptor) when it fails or times out.
  virtual bool Connect(uint32_t address, uint16_t port, bool blocking, long timeout_seconds) = 0;
  // Always true; the flag has no effect.
  virtual bool CloseSocket(bool notify) = 0;
  virtual bool SendData(uint16_t main_cmd, uint16_t sub_cmd) = 0;
  // False when there is no descriptor, size > MAX_PAYLOAD_SIZE (nothing changes then), or
  // the connection failed hard while sending (the delegate hears OnSocketClose with the
  // error, then the socket is closed). What the kernel cannot take at once is kept and sent
  // on later polls, in order; more than MAX_PENDING_OUTPUT held counts as a hard failure.
  virtual bool SendData(uint16_t main_cmd, uint16_t sub_cmd, void* data, uint16_t size) = 0;
  virtual int GetConnectState() = 0;  // 0 not connected, 1 connecting, 2 connected
  virtual int GetError() = 0;         // errno of the calling thread
  virtual void setSocketType(uint16_t type) = 0;
  virtual uint16_t getScoketType() = 0;

  // A connect that never waits: starts it and returns (false when it fails at once, with
  // errno set and no descriptor left). Later didReciveData() calls complete it and report
  // through OnSocketConnect; it fails with ETIMEDOUT after timeout_seconds. Packets sent
  // meanwhile are held and go out once connected.
  virtual bool ConnectAsync(uint32_t address, uint16_t port, long timeout_seconds) = 0;
  // Bytes enciphered but not yet taken by the kernel.
  virtual size_t PendingOutput() = 0;
};

class CClientTcpSocket : public ClientTcpSocketImpl {
 public:
  CClientTcpSocket();
  // Closes a descriptor the owner left open (owners are expected to call CloseSocket first).
  ~CClientTcpSocket() override;
  CClientTcpSocket(const CClientTcpSocket&) = delete;
  CClientTcpSocket& operator=(const CClientTcpSocket&) = delete;

  void setDelegate(ClientTcpSocketDelegate* delegate) override { delegate_ = delegate; }
  void didReciveData() override;
  bool isInvlidSocket() override { return sock_ == -1; }
  int InitializeSockets() override { return 0; }
  int Clean() override { return 0; }
  bool Connect(const char* address, uint16_t port, bool blocking, long timeout_seconds) override;
  bool Connect(uint32_t address, uint16_t port, bool blocking, long timeout_seconds) override;
  bool CloseSocket(bool notify) override;
  bool SendData(uint16_t main_cmd, uint16_t sub_cmd) override;
  bool SendData(uint16_t main_cmd, uint16_t sub_cmd, void* data, uint16_t size) override;
  int GetConnectState() override { return connect_state_; }
  int GetError() override;
  void setSocketType(uint16_t type) override { socket_type_ = type; }
  uint16_t getScoketType() override { return socket_type_; }
  bool ConnectAsync(uint32_t address, uint16_t port, long timeout_seconds) override;
  size_t PendingOutput() override { return pending_.size() - pending_sent_; }

  // Transmits size bytes of an enciphered packet; what cannot go now is kept for the next
  // poll. Returns size, or 0 when the connection failed hard (and is then closed).
  int SendDataBuffer(void* data, uint16_t size);
  // recv on the descriptor.
  long Recv(void* buffer, size_t size, int flags);
  // Empties the reassembly buffer and closes the descriptor (the socket stays otherwise as is).
  void Close();
  // The transforms on this connection's cipher state; see PacketCipher.h.
  size_t EncryptBuffer(uint8_t* buffer, size_t plain_len, size_t buffer_size);
  size_t CrevasseBuffer(uint8_t* buffer, size_t packet_size, size_t buffer_size);

  CClientTcpSocket& operator=(int sock) {
    sock_ = sock;
    return *this;
  }
  operator int() const { return sock_; }

  // Bytes waiting in the reassembly buffer.
  size_t recv_len() const { return reassembler_.Size(); }
  const tagCipherState& cipher_state() const { return cipher_.State(); }

  // Dotted-decimal text of host's first IPv4 address, or "127.0.0.1" when it does not
  // resolve. One static buffer, overwritten by each call.
  static const char* DnsParse(const char* host);
  // The owners' resolver: 0 and *address (network order) set, or the resolver's error
  // number (getaddrinfo's, never 0) and *address untouched.
  static int ResolveIPv4(const char* host, uint32_t* address);

  // Upper bound of held unsent bytes; a peer that takes nothing for this long is dropped.
  static constexpr size_t MAX_PENDING_OUTPUT = 1 << 20;

 private:
  bool StartConnect(uint32_t address, uint16_t port, bool blocking, int* fd_out, int* err);
  // Completes an asynchronous connect; false when the socket was closed.
  bool ProgressConnect();
  // Sends what is held; false after a hard error (the socket is then closed).
  bool FlushPending();
  void FailHard(int error);
  void ResetConnection();

  ClientTcpSocketDelegate* delegate_ = nullptr;
  uint16_t socket_type_ = 0;
  CPacketReassembler reassembler_{RECEIVE_BUFFER_SIZE};
  int sock_ = -1;
  int connect_state_ = 0;
  CClientCipher cipher_;
  std::vector<uint8_t> pending_;
  size_t pending_sent_ = 0;
  bool async_connect_ = false;
  int64_t async_deadline_ms_ = 0;
};

// The factory every owner uses; null when no object can be made.
ClientTcpSocketImpl* __createClientTcpSocket();
