/*
 * Converts four kinds of server list record between packed wire bytes and structs, field by field
 * at fixed offsets, so host byte order, alignment and padding play no part. Each reader starts
 * from a zeroed struct, and each writer covers every byte of its record, reserved ones included,
 * so a record read and written back gives the same bytes. Lengths are not checked here: the caller
 * passes a whole record. An offset changed in a reader has to change in its writer, in the struct
 * and in the size checks too.
 */
#include "Classes/shell/ServerListRecords.h"

#include <cstring>

namespace {

std::uint16_t get16(const std::uint8_t* p, std::size_t off) {
  return static_cast<std::uint16_t>(p[off] | (p[off + 1] << 8));
}
// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of 0x80 or
// more shifted by 24 would reach the sign bit.
std::uint32_t get32(const std::uint8_t* p, std::size_t off) {
  return static_cast<std::uint32_t>(p[off]) | (static_cast<std::uint32_t>(p[off + 1]) << 8) |
         (static_cast<std::uint32_t>(p[off + 2]) << 16) |
         (static_cast<std::uint32_t>(p[off + 3]) << 24);
}
void put16(std::uint8_t* p, std::size_t off, std::uint16_t v) {
  p[off] = static_cast<std::uint8_t>(v);
  p[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Lowest byte first: 0x01020304 goes out as 04 03 02 01.
void put32(std::uint8_t* p, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// N is deduced from the field, so the copy length follows the struct. It counts elements, not
// bytes, so this fits only arrays of one-byte elements.
template <std::size_t N, typename T>
void get_bytes(const std::uint8_t* p, std::size_t off, T (&field)[N]) {
  std::memcpy(field, p + off, N);
}
template <std::size_t N, typename T>
void put_bytes(std::uint8_t* p, std::size_t off, const T (&field)[N]) {
  std::memcpy(p + off, field, N);
}

// server_addr is already in network byte order on the wire; keep its bytes as they are.
std::uint32_t get_raw32(const std::uint8_t* p, std::size_t off) {
  std::uint32_t v;
  // Copied rather than read through a cast pointer, because p + off need not be aligned for a
  // 32-bit load.
  std::memcpy(&v, p + off, 4);
  return v;
}
void put_raw32(std::uint8_t* p, std::size_t off, std::uint32_t v) {
  std::memcpy(p + off, &v, 4);
}

}  // namespace

tagGameType ReadGameType(const std::uint8_t* in) {
  tagGameType r{};
  r.sort_id = get16(in, 0);
  r.type_id = get16(in, 2);
  get_bytes(in, 4, r.type_name);
  return r;
}

void WriteGameType(const tagGameType& r, std::uint8_t* out) {
  put16(out, 0, r.sort_id);
  put16(out, 2, r.type_id);
  put_bytes(out, 4, r.type_name);
}

tagGameKind ReadGameKind(const std::uint8_t* in) {
  tagGameKind r{};
  r.sort_id = get16(in, 0);
  r.type_id = get16(in, 2);
  r.kind_id = get16(in, 4);
  get_bytes(in, 6, r.reserved1);
  r.online_count = get32(in, 12);
  get_bytes(in, 16, r.kind_name);
  get_bytes(in, 48, r.reserved2);
  return r;
}

void WriteGameKind(const tagGameKind& r, std::uint8_t* out) {
  put16(out, 0, r.sort_id);
  put16(out, 2, r.type_id);
  put16(out, 4, r.kind_id);
  put_bytes(out, 6, r.reserved1);
  put32(out, 12, r.online_count);
  put_bytes(out, 16, r.kind_name);
  put_bytes(out, 48, r.reserved2);
}

tagGameStation ReadGameStation(const std::uint8_t* in) {
  tagGameStation r{};
  r.sort_id = get16(in, 0);
  r.kind_id = get16(in, 2);
  r.parent_station_id = get16(in, 4);
  r.station_id = get16(in, 6);
  get_bytes(in, 8, r.station_name);
  return r;
}

void WriteGameStation(const tagGameStation& r, std::uint8_t* out) {
  put16(out, 0, r.sort_id);
  put16(out, 2, r.kind_id);
  put16(out, 4, r.parent_station_id);
  put16(out, 6, r.station_id);
  put_bytes(out, 8, r.station_name);
}

tagGameServer ReadGameServer(const std::uint8_t* in) {
  tagGameServer r{};
  r.sort_id = get16(in, 0);
  r.kind_id = get16(in, 2);
  r.server_id = get16(in, 4);
  r.station_id = get16(in, 6);
  r.server_port = get16(in, 8);
  get_bytes(in, 10, r.reserved1);
  r.server_addr = get_raw32(in, 12);
  get_bytes(in, 16, r.reserved2);
  r.online_count = get32(in, 24);
  get_bytes(in, 28, r.server_name);
  get_bytes(in, 60, r.reserved3);
  // Offset 94 is where the 34 bytes of reserved3 that start at 60 end.
  r.server_type = get16(in, 94);
  get_bytes(in, 96, r.reserved4);
  return r;
}

void WriteGameServer(const tagGameServer& r, std::uint8_t* out) {
  put16(out, 0, r.sort_id);
  put16(out, 2, r.kind_id);
  put16(out, 4, r.server_id);
  put16(out, 6, r.station_id);
  put16(out, 8, r.server_port);
  put_bytes(out, 10, r.reserved1);
  put_raw32(out, 12, r.server_addr);
  put_bytes(out, 16, r.reserved2);
  put32(out, 24, r.online_count);
  put_bytes(out, 28, r.server_name);
  put_bytes(out, 60, r.reserved3);
  put16(out, 94, r.server_type);
  put_bytes(out, 96, r.reserved4);
}
