/*
 * Answers the device queries on a desktop from system files and uname. The device id starts from
 * the first valid machine id file, or else from a random id kept in a fallback file, and is then
 * hashed with an application key into 32 hex digits. It is computed anew on each request, so it
 * stays the same only while its source does. The other queries copy uname fields or give an empty
 * text.
 */
#include "platform/desktop/ClientSerialDataDesktop.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/services/Log.h"
#include "platform/BridgeText.h"

namespace {

// Not a secret: it makes our id differ from what any other program derives from the same
// machine id, and the hash keeps the machine id itself from being recovered.
constexpr char kDeviceIdAppKey[] = "mahjong client device identity 1";
// The minus 1 leaves out the literal's NUL, as the hash call below does. Changing the key text
// changes every device id.
static_assert(sizeof(kDeviceIdAppKey) - 1 >= crypto_generichash_KEYBYTES_MIN);

bool is_hex_id(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The file's first line, when it is a 32-hex-digit id.
std::string read_id_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[128];
  std::size_t got = 0;
  while (got < sizeof buf) {
    // A read may return fewer bytes than asked for, so the loop runs until end of file, an error
    // or a full buffer. An id needs just 32 bytes plus a line end, so 128 is ample.
    const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  std::string_view text(buf, got);
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) text = text.substr(0, end);
  if (!is_hex_id(text)) return {};
  std::string id(text);
  // The hash works on the characters, so ids that differ only in letter case must be made equal
  // first.
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Beside the stored settings, so a test or a second profile that moves them takes its id along.
std::string default_fallback_file() {
  if (std::string settings = env_or_empty("MJ_SETTINGS_FILE"); !settings.empty()) {
    const std::size_t slash = settings.rfind('/');
    // "/a/b.ini" gives "/a/device-id", a bare "b.ini" gives "./device-id", and "/b.ini" gives
    // "/device-id".
    return (slash == std::string::npos ? std::string(".") : settings.substr(0, slash)) + "/device-id";
  }
  std::string base = env_or_empty("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as it would make the id depend on the working
  // directory.
  if (base.empty() || base[0] != '/') {
    std::string home = env_or_empty("HOME");
    if (home.empty()) {
      if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) home = pw->pw_dir;
    }
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/mahjong/device-id";
}

void make_parent_dirs(const std::string& path) {
  // Starts at 1 to skip the root slash: "/a/b/c" makes "/a" and then "/a/b". Results are ignored
  // because existing directories fail as well; a directory that is really missing shows up when
  // the file is opened.
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
    ::mkdir(path.substr(0, pos).c_str(), 0700);
}

// Written to a temporary file and renamed, so a crash never leaves a half id behind.
bool store_id_file(const std::string& path, const std::string& id) {
  make_parent_dirs(path);
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const std::string line = id + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // The call comes before "&& ok" so that it runs even after a failed write; otherwise the
  // descriptor would stay open. Syncing before the rename puts the data on disk before the final
  // name points to it.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::string fallback_id(const DesktopDeviceIdSources& sources) {
  const std::string path = sources.fallback_file.empty() ? default_fallback_file() : sources.fallback_file;
  if (!path.empty()) {
    std::string id = read_id_file(path);
    if (!id.empty()) return id;
  }
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  char hex[2 * sizeof raw + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  // Sixteen random bytes make 32 hex digits, the form read_id_file accepts, so the next run reads
  // back the same id. If storing fails, the id is still returned and serves this call.
  if (path.empty() || !store_id_file(path, hex))
    ENG_LOGW("device id: no machine id and no place to keep one; this run's id will not last");
  return hex;
}

}  // namespace

std::string ComputeDesktopDeviceId(const DesktopDeviceIdSources& sources) {
  // Must precede the random and hash calls. A positive result means the library was already
  // started, so just negative values are failures.
  if (sodium_init() < 0) {
    ENG_LOGE("device id: libsodium failed to start");
    return {};
  }
  std::string source;
  for (const auto& path : sources.machine_id_files) {
    source = read_id_file(path);
    if (!source.empty()) break;
  }
  if (source.empty()) source = fallback_id(sources);
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(source.data()), source.size(),
                     reinterpret_cast<const unsigned char*>(kDeviceIdAppKey), sizeof kDeviceIdAppKey - 1);
  // Two digits per byte plus the NUL that sodium_bin2hex writes: 33 characters.
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

CClientSerialDataDesktop::CClientSerialDataDesktop(DesktopDeviceIdSources sources) : sources_(std::move(sources)) {}

int CClientSerialDataDesktop::ClientSerialData(char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  // An empty id, when libsodium cannot start, is copied like any other and still returns 1.
  const std::string id = ComputeDesktopDeviceId(sources_);
  mj_platform::CopyBridgeText(id.data(), id.size(), buffer, size);
  return 1;
}

int CClientSerialDataDesktop::DeviceName(char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  utsname u{};
  const char* name = ::uname(&u) == 0 ? u.sysname : "";
  mj_platform::CopyBridgeText(name, strnlen(name, sizeof u.sysname), buffer, size);
  return 1;
}

int CClientSerialDataDesktop::DeviceDetailName(char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  utsname u{};
  std::string detail;
  if (::uname(&u) == 0) {
    detail.assign(u.sysname, strnlen(u.sysname, sizeof u.sysname));
    detail += ' ';
    detail.append(u.machine, strnlen(u.machine, sizeof u.machine));
  }
  mj_platform::CopyBridgeText(detail.data(), detail.size(), buffer, size);
  return 1;
}

int CClientSerialDataDesktop::PhoneNumber(char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = '\0';
  return 1;
}
