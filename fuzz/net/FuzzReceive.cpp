// The receive path: a byte stream split into receives, reassembled into packets and
// deciphered, on the client's side and on the server's side (first packet with its key).
// Half of the inputs are turned into well-formed enciphered streams first, so the
// deciphering and the pad reconstruction see real packets, not only framing errors.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/PacketCipher.h"

namespace {

// As large as the client socket's reassembly buffer.
constexpr size_t kStreamBuffer = 81920;

void Drain(CPacketReassembler& r, CClientCipher* client, CServerCipher* server) {
  static uint8_t packet[SERVER_DECRYPT_BUFFER_SIZE];
  size_t size = 0;
  for (;;) {
    const auto st = r.Next(packet, &size);
    if (st != CPacketReassembler::Status::kPacket) return;
    if (size < PACKET_MIN_SIZE || size > MAX_FIRST_PACKET_SIZE) std::abort();
    if (client) {
      if (size <= MAX_PACKET_SIZE && client->Decipher(packet, size) != size) std::abort();
    } else {
      size_t plain = 0;
      const auto res = server->Decipher(packet, size, true, &plain);
      if (res != CServerCipher::Result::kMalformed) {
        const auto view = ViewPacket(std::span<const uint8_t>(packet, plain));
        if (view.payload.size() != plain - PACKET_MIN_SIZE) std::abort();
      }
    }
  }
}

// Feeds data in chunks whose sizes come from the data itself.
void Stream(const uint8_t* data, size_t size, CPacketReassembler& r, CClientCipher* c,
            CServerCipher* s) {
  size_t pos = 0;
  uint8_t chunk_seed = size ? data[0] : 0;
  while (pos < size) {
    size_t chunk = 1 + (chunk_seed * 37u + pos) % 3000;
    if (chunk > size - pos) chunk = size - pos;
    r.Feed(std::span<const uint8_t>(data + pos, chunk));
    pos += chunk;
    chunk_seed = static_cast<uint8_t>(chunk_seed * 5 + 1);
    Drain(r, c, s);
    if (r.Free() == 0) r.Clear();  // a full, stuck buffer: the socket would close here
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    CPacketReassembler r(kStreamBuffer);
    CClientCipher c;
    Stream(data, size, r, &c, nullptr);
  }
  {
    CPacketReassembler r(kStreamBuffer, MAX_FIRST_PACKET_SIZE, MAX_PACKET_SIZE);
    CServerCipher s;
    Stream(data, size, r, nullptr, &s);
  }
  if (size >= 2 && (data[0] & 1)) {
    // Well-formed: the input's bytes become payloads of client packets, then of server
    // replies; both ends must read back exactly what was sent.
    CClientCipher c;
    CServerCipher s;
    std::vector<uint8_t> wire(ENCRYPT_BUFFER_SIZE);
    std::vector<uint8_t> buf(SERVER_DECRYPT_BUFFER_SIZE);
    size_t pos = 1;
    bool to_server = true;
    while (pos < size) {
      size_t n = data[pos] % 64;
      if (data[pos] == 0xFF) n = MAX_PAYLOAD_SIZE;
      ++pos;
      if (n > size - pos) n = size - pos;
      std::span<const uint8_t> payload(data + pos, n);
      pos += n;
      const size_t len = to_server || !s.HasKey() ? c.EncodePacket(1, 2, payload, wire)
                                                  : s.EncodePacket(3, 4, payload, wire);
      if (len == 0) std::abort();
      std::memcpy(buf.data(), wire.data(), len);
      size_t plain = len;
      if (to_server || !s.HasKey()) {
        if (s.Decipher(buf, len, true, &plain) != CServerCipher::Result::kOk) std::abort();
      } else if (c.Decipher(buf, len) != len) {
        std::abort();
      }
      const auto view = ViewPacket(std::span<const uint8_t>(buf.data(), plain));
      if (view.payload.size() != n || (n && std::memcmp(view.payload.data(), payload.data(), n)))
        std::abort();
      to_server = (data[pos - 1] & 2) != 0;
    }
  }
  return 0;
}
