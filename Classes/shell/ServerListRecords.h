#pragma once
// Server list records as the login server sends them (main command 2), little-endian, packed.
// The structs mirror the wire layout field for field so their sizes can be checked, but they
// are never cast onto received bytes: use the Read/Write functions below.

#include <cstddef>
#include <cstdint>

struct tagGameType {
  std::uint16_t sort_id;    // not used by the client
  std::uint16_t type_id;
  char type_name[34];       // the name and fields after it; not used by the client
};

struct tagGameKind {
  std::uint16_t sort_id;
  std::uint16_t type_id;    // the type it belongs to
  std::uint16_t kind_id;
  std::uint8_t reserved1[6];
  std::uint32_t online_count;
  char kind_name[32];       // GB2312, NUL-padded (not necessarily NUL-terminated)
  std::uint8_t reserved2[36];
};

struct tagGameStation {
  std::uint16_t sort_id;
  std::uint16_t kind_id;
  std::uint16_t parent_station_id;  // 0: directly under the kind
  std::uint16_t station_id;
  char station_name[32];
};

struct tagGameServer {
  std::uint16_t sort_id;      // picture number of the room in the lobby ("%d.png")
  std::uint16_t kind_id;
  std::uint16_t server_id;
  std::uint16_t station_id;   // 0: directly under the kind
  std::uint16_t server_port;  // host byte order; 4134 is the private-table room
  std::uint8_t reserved1[2];
  std::uint32_t server_addr;  // IPv4 in network byte order: the wire bytes as they are
  std::uint8_t reserved2[8];
  std::uint32_t online_count;
  char server_name[32];       // GB2312, NUL-padded (not necessarily NUL-terminated)
  std::uint8_t reserved3[34];
  std::uint16_t server_type;  // 2 ordinary room; 4 and 256 match rooms
  std::uint8_t reserved4[20];
};

// The root's record; nothing reads it.
struct tagGameInside {
  std::uint8_t data[72];
};

inline constexpr std::size_t kGameTypeSize = 38;
inline constexpr std::size_t kGameKindSize = 84;
inline constexpr std::size_t kGameStationSize = 40;
inline constexpr std::size_t kGameServerSize = 116;
inline constexpr std::size_t kGameInsideSize = 72;

static_assert(sizeof(tagGameType) == kGameTypeSize);
static_assert(sizeof(tagGameKind) == kGameKindSize);
static_assert(offsetof(tagGameKind, online_count) == 12 && offsetof(tagGameKind, kind_name) == 16);
static_assert(sizeof(tagGameStation) == kGameStationSize);
static_assert(sizeof(tagGameServer) == kGameServerSize);
static_assert(offsetof(tagGameServer, server_addr) == 12 &&
              offsetof(tagGameServer, online_count) == 24 &&
              offsetof(tagGameServer, server_name) == 28 &&
              offsetof(tagGameServer, server_type) == 94);
static_assert(sizeof(tagGameInside) == kGameInsideSize);

// The room mode our server puts in a room record's unused bytes after the port
// (protocol/RoomMode.h); 0 from servers that leave them empty.
inline std::uint16_t RoomModeOf(const tagGameServer& r) {
  return static_cast<std::uint16_t>(r.reserved1[0] | r.reserved1[1] << 8);
}

// Each reader takes exactly one record's bytes (in points at least k...Size bytes); each
// writer fills exactly that many bytes of out.
tagGameType ReadGameType(const std::uint8_t* in);
tagGameKind ReadGameKind(const std::uint8_t* in);
tagGameStation ReadGameStation(const std::uint8_t* in);
tagGameServer ReadGameServer(const std::uint8_t* in);
void WriteGameType(const tagGameType& rec, std::uint8_t* out);
void WriteGameKind(const tagGameKind& rec, std::uint8_t* out);
void WriteGameStation(const tagGameStation& rec, std::uint8_t* out);
void WriteGameServer(const tagGameServer& rec, std::uint8_t* out);
