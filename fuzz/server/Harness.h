#pragma once
// Feeds fuzz input to one server's packet handling without sockets: through
// the server side of the shared cipher and framing (PacketStream) into the
// service, with several clients whose connections may close and come back.
//
// Input: byte 0 chooses raw (odd) or structured (even). Raw: the rest is one
// client's byte stream as sent. Structured: records of [selector][len][bytes],
// the selector picking the client and a known (or any) command; each record
// is enciphered with the client side of the cipher, so the handlers see it.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/PacketCipher.h"
#include "server/net/PacketStream.h"
#include "server/net/Peer.h"

namespace mjfuzz {

class FakePeer : public mjserver::Peer {
 public:
  explicit FakePeer(uint64_t id) : id_(id) {}
  uint64_t Id() const override { return id_; }
  const std::string& Address() const override { return address_; }
  const std::string& LocalAddress() const override { return address_; }
  bool Send(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) override {
    if (closing_ || payload.size() > MAX_PAYLOAD_SIZE) return false;
    sent_bytes_ += payload.size() + 8;
    ++sent_;
    return true;
  }
  void Close() override { closing_ = true; }
  bool Closing() const override { return closing_; }
  size_t sent() const { return sent_; }

 private:
  uint64_t id_;
  std::string address_ = "127.0.0.1";
  bool closing_ = false;
  size_t sent_ = 0;
  size_t sent_bytes_ = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> d) : d_(d) {}
  bool empty() const { return pos_ >= d_.size(); }
  uint8_t U8() { return pos_ < d_.size() ? d_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  std::span<const uint8_t> Take(size_t n) {
    n = std::min(n, d_.size() - std::min(pos_, d_.size()));
    auto s = d_.subspan(std::min(pos_, d_.size()), n);
    pos_ += n;
    return s;
  }

 private:
  std::span<const uint8_t> d_;
  size_t pos_ = 0;
};

struct Command {
  uint16_t main, sub;
};

// One client: its connection's server side, and its own cipher.
struct Client {
  std::unique_ptr<FakePeer> peer;
  mjserver::PacketStream stream;
  CClientCipher cipher;
  bool open = false;
};

// Runs input against handler; before_first is sent by client 0 first (e.g. a room logon).
inline void Drive(mjserver::PacketHandler& handler, std::span<const uint8_t> input,
                  std::span<const Command> commands, std::vector<uint8_t> before_first = {},
                  std::function<void(int64_t)> poll = nullptr) {
  constexpr int kClients = 3;
  std::vector<std::unique_ptr<Client>> clients;
  uint64_t next_id = 1;
  auto open = [&](int i) {
    auto c = std::make_unique<Client>();
    c->peer = std::make_unique<FakePeer>(next_id++);
    c->open = true;
    handler.OnOpen(*c->peer);
    clients[i] = std::move(c);
  };
  for (int i = 0; i < kClients; ++i) clients.push_back(nullptr), open(i);

  auto close = [&](int i) {
    if (clients[i] && clients[i]->open) {
      clients[i]->open = false;
      handler.OnClose(*clients[i]->peer);
    }
  };
  // Hands the client's bytes to the server side, then every whole packet to the handler.
  auto deliver = [&](int i, std::span<const uint8_t> bytes) {
    Client& c = *clients[i];
    while (!bytes.empty() && c.open && !c.peer->Closing()) {
      const size_t n = c.stream.Feed(bytes);
      bytes = bytes.subspan(n);
      CMD_Command cmd;
      std::span<const uint8_t> payload;
      const char* why = nullptr;
      while (c.open && !c.peer->Closing()) {
        auto r = c.stream.Next(&cmd, &payload, &why);
        if (r == mjserver::PacketStream::Result::kNeedMore) break;
        if (r == mjserver::PacketStream::Result::kError) {
          c.peer->Close();
          break;
        }
        handler.OnPacket(*c.peer, cmd.main_cmd, cmd.sub_cmd, payload);
      }
      if (n == 0) break;
    }
    if (c.peer->Closing()) close(i);
  };
  auto send = [&](int i, uint16_t main, uint16_t sub, std::span<const uint8_t> payload) {
    if (!clients[i]->open) open(i);
    std::vector<uint8_t> buf(ENCRYPT_BUFFER_SIZE);
    const size_t n = clients[i]->cipher.EncodePacket(main, sub, payload, buf);
    if (n) deliver(i, std::span<const uint8_t>(buf.data(), n));
  };

  if (!before_first.empty()) send(0, before_first[0] | (before_first[1] << 8),
                                  before_first[2] | (before_first[3] << 8),
                                  std::span<const uint8_t>(before_first).subspan(4));
  Reader in(input);
  const bool raw = in.U8() & 1;
  int64_t now = 1000;
  if (raw) {
    while (!in.empty()) {
      auto chunk = in.Take(1 + in.U8());
      deliver(0, chunk);
    }
  } else {
    while (!in.empty()) {
      const uint8_t sel = in.U8();
      const int who = sel % kClients;
      const uint8_t pick = in.U8();
      Command cmd = pick < commands.size() * 8 ? commands[pick % commands.size()]
                                                : Command{in.U16(), in.U16()};
      const size_t len = (pick & 1) ? in.U16() % 700 : in.U8() % 90;
      auto payload = in.Take(len);
      if (sel == 0xFF) {
        close(who);  // the connection drops
        open(who);
        continue;
      }
      send(who, cmd.main, cmd.sub, payload);
      now += sel;
      if (poll) poll(now);
    }
  }
  for (int i = 0; i < kClients; ++i) close(i);
  if (poll) poll(now + 86400000);
}

}  // namespace mjfuzz
