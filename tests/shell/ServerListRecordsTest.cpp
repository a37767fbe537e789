/*
 * Pins the packed layout of the server list records. The first tests set single bytes by hand and
 * check which field each one reaches, with numbers stored low byte first and server_addr left in
 * network order. The last one reads and rewrites whole records to show that no byte is lost.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Classes/shell/ServerListRecords.h"

namespace {

// Neighbouring bytes differ (3, 10, 17 and so on), and a value comes back only after 256 bytes, so
// moved or swapped fields show.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(ServerListRecords, ServerFieldsSitAtTheirOffsets) {
  std::array<std::uint8_t, kGameServerSize> b{};
  b[0] = 0x05;
  b[1] = 0x01;  // sort_id 0x0105
  b[2] = 17;    // kind_id
  b[4] = 0x34;
  b[5] = 0x12;  // server_id
  b[6] = 3;     // station_id
  b[8] = 0x26;
  b[9] = 0x10;  // server_port 4134
  b[12] = 127;
  b[13] = 0;
  b[14] = 0;
  b[15] = 2;  // 127.0.0.2, network order
  b[24] = 0xFA;
  b[25] = 0x00;
  b[26] = 0x01;
  b[27] = 0x00;  // online_count 65786
  // Copies no terminator: the zeroed array supplies it.
  std::memcpy(&b[28], "\xD6\xD0", 2);
  b[94] = 0x00;
  b[95] = 0x01;  // server_type 256
  const tagGameServer s = ReadGameServer(b.data());
  EXPECT_EQ(s.sort_id, 0x0105);
  EXPECT_EQ(s.kind_id, 17);
  EXPECT_EQ(s.server_id, 0x1234);
  EXPECT_EQ(s.station_id, 3);
  EXPECT_EQ(s.server_port, 4134);
  const std::uint8_t addr[4] = {127, 0, 0, 2};
  // Compared as bytes, so the check holds whatever the byte order of the host.
  EXPECT_EQ(std::memcmp(&s.server_addr, addr, 4), 0) << "server_addr keeps network byte order";
  EXPECT_EQ(s.online_count, 65786u);
  EXPECT_STREQ(s.server_name, "\xD6\xD0");
  EXPECT_EQ(s.server_type, 256);
}

TEST(ServerListRecords, KindAndStationFieldsSitAtTheirOffsets) {
  std::array<std::uint8_t, kGameKindSize> k{};
  k[2] = 9;
  k[4] = 17;
  k[12] = 0x10;
  // 0x2710 is 10000.
  k[13] = 0x27;  // type 9, kind 17, 10000 online
  std::memcpy(&k[16], "mj", 2);
  const tagGameKind kind = ReadGameKind(k.data());
  EXPECT_EQ(kind.type_id, 9);
  EXPECT_EQ(kind.kind_id, 17);
  EXPECT_EQ(kind.online_count, 10000u);
  EXPECT_STREQ(kind.kind_name, "mj");

  std::array<std::uint8_t, kGameStationSize> st{};
  st[2] = 17;
  // The parent id stands before the station's own id. Different values in the two would expose a
  // swap.
  st[4] = 0x02;
  st[5] = 0x01;
  st[6] = 0xFF;
  st[7] = 0xFF;
  const tagGameStation station = ReadGameStation(st.data());
  EXPECT_EQ(station.kind_id, 17);
  EXPECT_EQ(station.parent_station_id, 0x0102);
  EXPECT_EQ(station.station_id, 0xFFFF);
}

TEST(ServerListRecords, WriteOfReadGivesTheSameBytes) {
  auto check = [](std::size_t size, auto read, auto write) {
    const auto in = pattern(size);
    // A byte the writer skips keeps 0xEE, a value the pattern first reaches at index 253, and so
    // shows as a difference.
    std::vector<std::uint8_t> out(size, 0xEE);
    write(read(in.data()), out.data());
    EXPECT_EQ(out, in) << size;
  };
  check(kGameTypeSize, ReadGameType, WriteGameType);
  check(kGameKindSize, ReadGameKind, WriteGameKind);
  check(kGameStationSize, ReadGameStation, WriteGameStation);
  check(kGameServerSize, ReadGameServer, WriteGameServer);
}

}  // namespace
