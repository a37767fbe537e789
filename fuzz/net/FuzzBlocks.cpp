// The extension-block walker and the text-field helpers over an exact heap copy of the
// input, so any read outside the given bytes is caught by the sanitizer.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Classes/net/PacketHelper.h"
#include "Classes/net/TextField.h"
#include "protocol/WireCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) size = 0xFFFF;
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), data, size);

  CRecvPacketHelper blocks(exact.get(), static_cast<uint16_t>(size));
  tagDataDescribe d;
  size_t walked = 0;
  for (const void* p = blocks.GetData(d); d.type != 0; p = blocks.GetData(d)) {
    walked += d.size + 4u;
    if (walked > size) std::abort();
    if (d.size != 0) {
      const auto* b = static_cast<const uint8_t*>(p);
      if (b < exact.get() || b + d.size > exact.get() + size) std::abort();
      char field[33];
      const size_t n = CopyTextField(field, sizeof field, p, d.size);
      if (n >= sizeof field || field[n] != '\0') std::abort();
      if (d.size <= 32) TextFieldUtf8(p, d.size);
    }
  }

  // A record reader over the same bytes: fields of every width, then texts.
  CWireReader r(exact.get(), size);
  while (r.ok() && r.remaining() > 0) {
    const uint8_t pick = r.U8();
    switch (pick % 5) {
      case 0: r.U16(); break;
      case 1: r.I32(); break;
      case 2: r.U64(); break;
      case 3: r.Text(pick % 40); break;
      default: r.Skip(pick); break;
    }
  }

  // Writing the walked blocks back must give the same bytes.
  static uint8_t rebuilt[0xFFFF];
  CSendPacketHelper out(rebuilt, sizeof rebuilt);
  CRecvPacketHelper again(exact.get(), static_cast<uint16_t>(size));
  for (const void* p = again.GetData(d); d.type != 0; p = again.GetData(d)) {
    if (!out.AddPacket(p, d.size, d.type)) std::abort();
  }
  if (out.GetDataSize() != walked || std::memcmp(rebuilt, exact.get(), walked) != 0) std::abort();
  return 0;
}
