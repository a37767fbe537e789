#pragma once
// The process-wide state that outlives the scenes: the logged-on user, the server list,
// the chosen room, the tool-server connection and the lists the lobby and the room fetch.
// One instance, g_GlobalUnits, constructed before the first scene and kept for the whole
// run (never reset between logons). Main thread only.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "Classes/shell/ServerListManager.h"

class CClientTcpSocket;
class CClientSerialDataImpl;
class CListServer;
struct CMD_GR_UserRankInfo;     // tool-server rank row
struct CMD_GR_CreateTableInfo;  // one private table

// The device serial as it travels in extension block 1003: at most 32 characters and a NUL.
struct tagClientSerial {
  char serial[33];
};
static_assert(sizeof(tagClientSerial) == 33);

struct tagClientPhoneNumber {
  char number[11];
};
static_assert(sizeof(tagClientPhoneNumber) == 11);

class CGlobalUnits {
 public:
  static constexpr uint32_t kClientVersion = 0x0009000A;

  CGlobalUnits();
  // Frees the two vectors' storage only: their records belong to the code that fills them,
  // which deletes them before each refill (a forward-declared record cannot be deleted here).
  virtual ~CGlobalUnits();
  CGlobalUnits(const CGlobalUnits&) = delete;
  CGlobalUnits& operator=(const CGlobalUnits&) = delete;

  // The device serial from the device-identity bridge, cut to 32 characters and
  // NUL-terminated; all zero (and false) when the host has none.
  bool GetClientSerial(tagClientSerial& serial);
  // The same for the phone number (10 characters).
  bool GetPhoneNumber(tagClientPhoneNumber& number);

  // Where the device-identity bridge comes from; by default __createClientSerialData().
  // The factory's result is deleted after each use. Tests only.
  static void SetSerialBridgeFactoryForTesting(std::function<CClientSerialDataImpl*()> factory);

  // Copies text into a fixed text field: cut to fit, always NUL-terminated, rest zeroed.
  template <std::size_t N>
  static void CopyText(char (&field)[N], std::string_view text) {
    static_assert(N > 0);
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memset(field, 0, N);
    if (n) std::memcpy(field, text.data(), n);
  }

  // Fields in the order of the global state's table. Texts are NUL-terminated GB2312
  // unless noted; amounts are signed 32-bit.
  uint8_t gender = 0;        // 1: pictures "_1", else "_2"
  uint8_t member_order = 0;  // 1 red, 2 blue, 4 purple diamond, else none
  uint32_t user_id = 0;      // 0: nobody logged on
  uint32_t game_id = 0;
  uint32_t aux_score = 0;
  char nickname[32] = {};
  char account[32] = {};
  char server_password[33] = {};  // what the room servers expect, from the login server
  int32_t lobby_counter = 0;
  int32_t gold = 0;
  int32_t bank_deposit = 0;
  int32_t lottery_tickets = 0;
  int32_t charm = 0;
  const uint32_t client_version = kClientVersion;
  CServerListManager server_list;         // empty; the login scene inserts the root
  CListServer* current_server = nullptr;  // owned by server_list
  bool reenter_room = false;
  bool show_modify_tip = false;
  char password[33] = {};                       // as entered, or the device serial for a guest
  // Owned by the lobby's tool-server session, which also cuts it (CutDownToolServer): the
  // global state sits below the network code and only holds the pointer.
  CClientTcpSocket* tool_socket = nullptr;
  std::vector<CMD_GR_UserRankInfo*> rank_list;  // records owned, see above
  std::vector<CMD_GR_CreateTableInfo*> private_table_list;  // records owned, see above
};

extern CGlobalUnits g_GlobalUnits;
