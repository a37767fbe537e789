#pragma once
// The login server's logon protocol (main command 1) as bytes: the four requests the login
// scene sends and the replies it reads. No sockets and no screen, so every offset is tested
// on its own.
//
//   uint8_t buf[kLogonBufferSize];
//   size_t n = BuildLogonAccount(buf, sizeof buf, "alice", "secret", serial);
//   socket->SendData(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNT, buf, n);
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/shell/CGlobalUnits.h"

inline constexpr uint16_t MDM_GP_LOGON = 1;
inline constexpr uint16_t MDM_GP_SERVER_LIST = 2;
inline constexpr uint16_t MDM_GP_SYSTEM = 3;

// Requests.
inline constexpr uint16_t SUB_GP_LOGON_ACCOUNT = 1;
inline constexpr uint16_t SUB_GP_REGISTER_ACCOUNT = 3;
inline constexpr uint16_t SUB_GP_CHECK_ACCOUNT = 9;
inline constexpr uint16_t SUB_GP_LOGON_GUEST = 20;
// Replies.
inline constexpr uint16_t SUB_GP_CHECK_ACCOUNT_RESULT = 4;
inline constexpr uint16_t SUB_GP_LOGON_SUCCESS = 100;
inline constexpr uint16_t SUB_GP_LOGON_ERROR = 101;
inline constexpr uint16_t SUB_GP_LOGON_FINISH = 102;

inline constexpr uint16_t kClientKind = 2;

inline constexpr size_t kLogonAccountSize = 140;     // CMD_LogonAccount
inline constexpr size_t kLogonGuestSize = 88;        // CMD_LogonGuest
inline constexpr size_t kRegisterAccountSize = 308;  // CMD_RegisterAccount
inline constexpr size_t kCheckAccountSize = 32;      // CMD_CheckAccount
inline constexpr size_t kLogonSuccessMinSize = 324;  // CMD_LogonSuccess, before its blocks
inline constexpr size_t kLogonErrorMinSize = 4;      // CMD_LogonError: the code
inline constexpr size_t kCheckAccountResultSize = 136;
inline constexpr size_t kCheckAccountResultTextOffset = 5;

// Room for any request with its blocks.
inline constexpr size_t kLogonBufferSize = 8192;

// Each builder writes the record, then its blocks, into out and returns the bytes written
// (0 when out is too small). Account and nickname are UTF-8 as typed and travel as GB2312,
// cut to their field; passwords travel only as their MD5 text.
size_t BuildLogonAccount(uint8_t* out, size_t out_size, const char* account_utf8,
                         const char* password, const tagClientSerial& serial);
size_t BuildLogonGuest(uint8_t* out, size_t out_size, const char* serial);
size_t BuildRegisterAccount(uint8_t* out, size_t out_size, uint8_t gender, const char* account_utf8,
                            const char* nickname_utf8, const char* password,
                            const tagClientSerial& serial);
size_t BuildCheckAccount(uint8_t* out, size_t out_size, const char* account_utf8);

// Sub 100: stores the user's fields and blocks in units. false (logged, nothing stored) for
// a record shorter than kLogonSuccessMinSize.
bool ApplyLogonSuccess(CGlobalUnits& units, const void* data, size_t size);

// Sub 101: the server's text (UTF-8), empty when the record holds none. false (logged) for a
// record shorter than its code.
bool ReadLogonError(const void* data, size_t size, std::string* text_utf8);

// Sub 4: the answer's text (UTF-8). false (logged) unless the record is exactly 136 bytes.
bool ReadCheckAccountResult(const void* data, size_t size, std::string* text_utf8);

// Copies UTF-8 text into a fixed field, cut at a character boundary so that the NUL fits.
template <size_t N>
void CopyTypedText(char (&field)[N], const char* utf8) {
  static_assert(N > 0);
  size_t n = 0;
  if (utf8 != nullptr) {
    while (utf8[n] != '\0' && n < N - 1) ++n;
    if (utf8[n] != '\0') {
      // Cut: back off any continuation bytes of a character that does not fit whole.
      while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    }
  }
  for (size_t i = 0; i < N; ++i) field[i] = i < n ? utf8[i] : '\0';
}
