/*
 * Keeps one random key in a file and hands it out only if the file passes the checks in Read.
 * LoadKey only reads; LoadOrCreateKey acts on the ReadResult, creating a key when the file is
 * missing and moving an untrusted one aside first. Create builds the key in a temporary file and
 * links it to the final name, so readers never see a partly written key there.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sodium.h>

#include "engine/services/Log.h"
#include "platform/keystore/KeyStore.h"

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string DirName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates missing directories owner-only. The key's own directory must end up ours and
// closed to others, or the key could be swapped under us.
bool MakeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return true;
  struct stat st {};
  // An existing path ends the recursion: a directory succeeds, anything else fails.
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeDirs(DirName(dir))) return false;
  // EEXIST counts as success because another process may have made the directory since the stat.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool ReadExactly(int fd, unsigned char* out, size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, out, size);
    if (n < 0 && errno == EINTR) continue;
    // End of file before size bytes is a failure, so a short key is never accepted.
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteExactly(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string CKeyStoreDesktop::DefaultPath() {
  if (std::string file = EnvOrEmpty("MJ_KEY_FILE"); !file.empty()) return file;
  // A settings file moved elsewhere (tests, a second profile) takes its key along.
  if (std::string settings = EnvOrEmpty("MJ_SETTINGS_FILE"); !settings.empty()) {
    // "/a/b.ini" gives "/a/secret.key"; a bare file name gives "./secret.key".
    return DirName(settings) + "/secret.key";
  }
  std::string base = EnvOrEmpty("XDG_CONFIG_HOME");
  if (base.empty() || base[0] != '/') {
    std::string home = EnvOrEmpty("HOME");
    if (home.empty()) {
      if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    base = home + "/.config";
  }
  return base + "/mahjong/secret.key";
}

CKeyStoreDesktop::CKeyStoreDesktop(std::string path) : path_(std::move(path)) {}

CKeyStoreDesktop::ReadResult CKeyStoreDesktop::Read(Key& key) const {
  // O_NOFOLLOW: a symlink planted in place of the key is not followed.
  const int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    if (errno == ELOOP) {
      ENG_LOGE("keystore: %s is a symbolic link, not trusted", path_.c_str());
      return ReadResult::Untrusted;
    }
    ENG_LOGE("keystore: cannot open %s: %s", path_.c_str(), std::strerror(errno));
    return ReadResult::Error;
  }
  struct stat st {};
  ReadResult result = ReadResult::Ok;
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // even if the name is replaced meanwhile. For the mode, 0640 & 077 leaves 040 and is refused,
  // while 0600 leaves 0.
  if (fstat(fd, &st) != 0) {
    ENG_LOGE("keystore: cannot stat %s: %s", path_.c_str(), std::strerror(errno));
    result = ReadResult::Error;
  } else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
             st.st_size != static_cast<off_t>(kKeySize)) {
    ENG_LOGE("keystore: %s is not an owner-only %zu-byte file, not trusted", path_.c_str(), kKeySize);
    result = ReadResult::Untrusted;
  } else if (!ReadExactly(fd, key.data(), key.size())) {
    ENG_LOGE("keystore: cannot read %s", path_.c_str());
    result = ReadResult::Error;
  }
  close(fd);
  // A failed read may have filled part of the key, so it is wiped before the caller gets it back.
  if (result != ReadResult::Ok) sodium_memzero(key.data(), key.size());
  return result;
}

bool CKeyStoreDesktop::Create(Key& key) const {
  const std::string dir = DirName(path_);
  if (!MakeDirs(dir)) {
    ENG_LOGE("keystore: cannot create %s: %s", dir.c_str(), std::strerror(errno));
    return false;
  }
  // The temporary file sits beside the key because link() works only within one file system;
  // mkstemp replaces the X characters in place.
  std::string tmp = path_ + ".XXXXXX";
  const int fd = mkstemp(tmp.data());  // created 0600
  if (fd < 0) {
    ENG_LOGE("keystore: cannot create a file beside %s: %s", path_.c_str(), std::strerror(errno));
    return false;
  }
  randombytes_buf(key.data(), key.size());
  // The chain stops at the first failure, and the file gets its final name only after its bytes
  // are synced.
  const bool written = fchmod(fd, 0600) == 0 && WriteExactly(fd, key.data(), key.size()) && fsync(fd) == 0;
  close(fd);
  // link() instead of rename(): when two processes create the key at once, the first one
  // wins and the other one reads its key instead of replacing it.
  const bool placed = written && link(tmp.c_str(), path_.c_str()) == 0;
  // Saved at once, because unlink may overwrite errno and the EEXIST test below depends on it.
  const int err = errno;
  unlink(tmp.c_str());
  if (!placed) {
    sodium_memzero(key.data(), key.size());
    // Another process placed its key first. Ours was wiped above, and Read puts the winner's key
    // into the caller's array under the usual checks.
    if (written && err == EEXIST) return Read(key) == ReadResult::Ok;
    ENG_LOGE("keystore: cannot write %s: %s", path_.c_str(), std::strerror(err));
    return false;
  }
  if (const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    // Syncing the directory makes the new name last through a crash; a failure here does not undo
    // the created key.
    fsync(dfd);
    close(dfd);
  }
  ENG_LOGI("keystore: created a new key at %s", path_.c_str());
  return true;
}

bool CKeyStoreDesktop::LoadKey(Key& key) {
  if (sodium_init() < 0) return false;
  return Read(key) == ReadResult::Ok;
}

bool CKeyStoreDesktop::LoadOrCreateKey(Key& key) {
  if (sodium_init() < 0) {
    ENG_LOGE("keystore: libsodium could not start");
    return false;
  }
  switch (Read(key)) {
    case ReadResult::Ok: return true;
    case ReadResult::Missing: return Create(key);
    case ReadResult::Untrusted: {
      // What it protected cannot be trusted either; keep the file for inspection.
      const std::string aside = path_ + ".bad";
      // The name must be free before Create, whose link() would otherwise fail with EEXIST. An
      // earlier ".bad" file is replaced.
      if (std::rename(path_.c_str(), aside.c_str()) != 0) {
        ENG_LOGE("keystore: cannot move %s aside: %s", path_.c_str(), std::strerror(errno));
        return false;
      }
      ENG_LOGW("keystore: moved the untrusted key to %s", aside.c_str());
      return Create(key);
    }
    // An unreadable file may still hold a good key, so it is neither moved nor replaced, and the
    // caller gets false.
    case ReadResult::Error: break;
  }
  return false;
}

std::unique_ptr<CKeyStoreImpl> CreatePlatformKeyStore() {
  return std::make_unique<CKeyStoreDesktop>();
}
