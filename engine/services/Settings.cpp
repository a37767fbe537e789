/*
 * Holds settings in a map that Open fills from a JSON file and Flush writes back. Setters change
 * memory only, so a change reaches the disk at the next Flush. The shared store opens itself at
 * first use through EnsureOpen, while other instances need an explicit Open. Flush builds the
 * whole text first, writes it to a temporary file in the same directory and renames that over the
 * old one. A test hook can stop it before each step.
 */
#include "engine/services/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/services/Log.h"

namespace eng {
namespace {

std::function<bool(Settings::WriteStep)>& WriteHook() {
  static std::function<bool(Settings::WriteStep)> hook;
  return hook;
}

bool StepAllowed(Settings::WriteStep step) {
  auto& hook = WriteHook();
  return !hook || hook(step);
}

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// HOME wins over the password database; the current directory is the last resort.
std::string HomeDir() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// Gives "/a" for "/a/b", "/" for "/b" and "." for a bare "b".
std::string DirName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p with owner-only permissions for the directories it creates.
bool MakeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return true;
  struct stat st {};
  // Anything already at this path ends the recursion, but only a directory, or a link to one,
  // counts as success.
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeDirs(DirName(dir))) return false;
  // EEXIST is accepted because another process may create the directory between the stat and this
  // call.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The name mkstemp gives a write's temporary file: "<store>." and six letters or digits.
bool IsTemporaryOf(std::string_view name, std::string_view store) {
  // For "settings.json" (13 characters) a temporary name has exactly 20, so
  // "settings.json.corrupt" with 21 does not match and is kept.
  if (name.size() != store.size() + 7 || !name.starts_with(store) || name[store.size()] != '.')
    return false;
  for (const char c : name.substr(store.size() + 1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A write killed before its rename leaves its temporary file; a young one may still be
// another process's write in progress.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string dir = DirName(path);
  const auto slash = path.find_last_of('/');
  const std::string store = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = readdir(d)) {
    if (!IsTemporaryOf(e->d_name, store)) continue;
    const std::string file = dir + "/" + e->d_name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name is skipped.
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file aged exactly 60 seconds stays and one aged 61 goes; a modification time in the future
    // also keeps the file.
    if (now - st.st_mtime <= Settings::kStaleTemporarySeconds) continue;
    if (unlink(file.c_str()) == 0) {
      ENG_LOGI("settings: removed %s, left by an interrupted write", file.c_str());
    }
  }
  closedir(d);
}

// Decides whether a value can be stored as a plain JSON string. The lead byte gives the length and
// top bits, and each continuation byte adds six bits. For example, E4 B8 AD builds 4, 0x138 and
// then 0x4E2D.
bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else
      return false;
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, values above 0x10FFFF and surrogates. C0 80, for instance, decodes
    // to 0 in two bytes, although 0 fits in one.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string ToHex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  // The bytes must be unsigned: a negative char would give a negative index into digits.
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Reverses ToHex and also takes upper-case digits; "ff0a" gives the bytes 255 and 10. On a bad
// digit, out keeps the bytes decoded so far, so callers use it only on success.
bool FromHex(std::string_view hex, std::string* out) {
  if (hex.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  // write may accept fewer bytes than asked, so the loop moves on by what was taken and retries
  // when a signal interrupts it.
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Settings& Settings::Shared() {
  static Settings* shared = [] {
    auto* s = new Settings();  // never destroyed: usable from other statics' destructors
    // Only this instance gets the flag, which is what lets EnsureOpen load the default file.
    s->is_shared_ = true;
    return s;
  }();
  return *shared;
}

namespace {
std::string& DefaultFile() {
  static auto* file = new std::string("settings.json");
  return *file;
}
}  // namespace

std::string Settings::DefaultPath() {
  if (std::string file = EnvOrEmpty("MJ_SETTINGS_FILE"); !file.empty()) return file;
  std::string base = EnvOrEmpty("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative value.
  if (base.empty() || base[0] != '/') base = HomeDir() + "/.config";
  return base + "/" + DefaultFile();
}

void Settings::SetDefaultFile(std::string relative_path) {
  // The name is read when the default path is built, so a call after the shared store has opened
  // does not move that store.
  DefaultFile() = relative_path.empty() ? "settings.json" : std::move(relative_path);
}

// Const getters call this too, hence the const_cast. An earlier explicit Open has set opened_, so
// its path is not replaced by the default one.
void Settings::EnsureOpen() const {
  if (!opened_ && is_shared_) {
    const_cast<Settings*>(this)->Open(DefaultPath());
  }
}

bool Settings::Open(const std::string& path) {
  // Set before anything can fail, so a failed load is not repeated by every later access.
  opened_ = true;
  path_ = path;
  values_.clear();
  RemoveStaleTemporaries(path);

  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      ENG_LOGI("settings: no %s yet, starting empty", path.c_str());
      return true;
    }
    ENG_LOGW("settings: cannot read %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string data;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ENG_LOGW("settings: cannot read %s: %s", path.c_str(), std::strerror(errno));
      close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  // With exceptions turned off, a syntax error yields a discarded value, which is tested together
  // with a root that is not an object.
  const nlohmann::json doc = nlohmann::json::parse(data, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    const std::string aside = path + ".corrupt";
    ENG_LOGE("settings: %s is corrupt, starting empty (kept as %s)", path.c_str(), aside.c_str());
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
      ENG_LOGW("settings: cannot move %s aside: %s", path.c_str(), std::strerror(errno));
    }
    return false;
  }
  for (const auto& [key, v] : doc.items()) {
    if (v.is_boolean()) {
      values_[key] = v.get<bool>();
    } else if (v.is_string()) {
      values_[key] = v.get<std::string>();
    } else if (v.is_object() && v.size() == 1 && v.contains("hex") && v["hex"].is_string()) {
      // Only an object whose single member is a "hex" string is read as encoded bytes; if decoding
      // fails, the key is left out.
      std::string bytes;
      if (FromHex(v["hex"].get<std::string>(), &bytes)) values_[key] = std::move(bytes);
    } else {
      ENG_LOGW("settings: ignoring key %s of unknown type", key.c_str());
    }
  }
  return true;
}

const std::string& Settings::Path() const {
  EnsureOpen();
  return path_;
}

bool Settings::GetBool(std::string_view key, bool def) const {
  EnsureOpen();
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const bool* b = std::get_if<bool>(&it->second);
  return b ? *b : def;
}

std::string Settings::GetString(std::string_view key, std::string_view def) const {
  EnsureOpen();
  const auto it = values_.find(key);
  if (it == values_.end()) return std::string(def);
  const std::string* s = std::get_if<std::string>(&it->second);
  return s ? *s : std::string(def);
}

bool Settings::Has(std::string_view key) const {
  EnsureOpen();
  return values_.find(key) != values_.end();
}

void Settings::SetBool(std::string_view key, bool value) {
  EnsureOpen();
  values_.insert_or_assign(std::string(key), Value(value));
}

void Settings::SetString(std::string_view key, std::string_view value) {
  EnsureOpen();
  values_.insert_or_assign(std::string(key), Value(std::string(value)));
}

void Settings::Remove(std::string_view key) {
  EnsureOpen();
  // Searching first allows the lookup by string_view; std::map::erase by key would need a
  // std::string before C++23.
  if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

void Settings::SetWriteHookForTesting(std::function<bool(WriteStep)> hook) {
  WriteHook() = std::move(hook);
}

bool Settings::Flush() {
  EnsureOpen();
  // Happens for an instance that is not shared and was never opened, or was opened with an empty
  // path.
  if (path_.empty()) {
    ENG_LOGE("settings: no file to write to");
    return false;
  }
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, v] : values_) {
    if (const bool* b = std::get_if<bool>(&v)) {
      doc[key] = *b;
    } else {
      const auto& s = std::get<std::string>(v);
      // JSON text must be UTF-8, so other bytes go into a small object: the single byte FF becomes
      // {"hex": "ff"}, the form Open recognises.
      if (IsUtf8(s))
        doc[key] = s;
      else
        doc[key] = nlohmann::json{{"hex", ToHex(s)}};
    }
  }
  // Keys come from code, but one that is not UTF-8 must fail the write, not throw.
  std::string text;
  try {
    text = doc.dump(1) + "\n";
  } catch (const nlohmann::json::exception& e) {
    ENG_LOGE("settings: cannot encode the store: %s", e.what());
    return false;
  }

  const std::string dir = DirName(path_);
  if (!MakeDirs(dir)) {
    ENG_LOGE("settings: cannot create %s: %s", dir.c_str(), std::strerror(errno));
    return false;
  }
  // The temporary file sits beside the target because rename can replace a file atomically only
  // within one file system.
  std::string tmp = path_ + ".XXXXXX";
  int fd = -1;
  auto fail = [&](const char* what) {
    // errno is saved first, since close and unlink may overwrite it before it is logged.
    const int err = errno;
    if (fd >= 0) close(fd);
    unlink(tmp.c_str());
    ENG_LOGE("settings: writing %s failed (%s): %s", path_.c_str(), what,
             err ? std::strerror(err) : "interrupted");
    return false;
  };
  // Clears what earlier calls such as stat left behind, so that a step refused by the hook can be
  // logged as "interrupted" and not with an old error.
  errno = 0;
  if (!StepAllowed(WriteStep::OpenTemp)) return false;
  // mkstemp replaces the X characters in tmp itself, so the later rename and unlink use the real
  // name.
  fd = mkstemp(tmp.data());
  if (fd < 0) {
    ENG_LOGE("settings: cannot create a file beside %s: %s", path_.c_str(), std::strerror(errno));
    return false;
  }
  fchmod(fd, 0600);
  // Writing in two parts lets the hook stop with a partly written file; 101 bytes are split into
  // 50 and 51.
  const size_t half = text.size() / 2;
  if (!StepAllowed(WriteStep::WriteHalf) || !WriteAll(fd, text.data(), half)) return fail("write");
  if (!StepAllowed(WriteStep::WriteAll) || !WriteAll(fd, text.data() + half, text.size() - half)) {
    return fail("write");
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (!StepAllowed(WriteStep::SyncFile) || fsync(fd) != 0) return fail("fsync");
  if (close(fd) != 0) {
    // The descriptor is not to be closed a second time, so fail sees -1 and only unlinks the file.
    fd = -1;
    return fail("close");
  }
  fd = -1;
  if (!StepAllowed(WriteStep::Rename) || std::rename(tmp.c_str(), path_.c_str()) != 0) {
    return fail("rename");
  }
  // The new file is in place; syncing the directory makes the rename itself durable.
  if (!StepAllowed(WriteStep::SyncDir)) return false;
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    // The new file is already in place and synced, so a failure here is only a warning and Flush
    // still returns true.
    if (fsync(dfd) != 0)
      ENG_LOGW("settings: fsync of %s failed: %s", dir.c_str(), std::strerror(errno));
    close(dfd);
  }
  return true;
}

}  // namespace eng
