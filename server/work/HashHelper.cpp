#include "server/work/HashHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "server/work/WorkerPool.h"

namespace mjserver {
namespace {

// Requests: op (1 hash, 2 check), cost, the 32-byte digest, then the stored
// hash for a check. Replies: 1 ok or 0, then the new hash for a hash.
constexpr size_t kDigestSize = 32;
constexpr size_t kMaxMessage = 2 + kDigestSize + 256;

[[noreturn]] void ServeRequests(int fd) {
  unsigned char in[kMaxMessage], out[kMaxMessage];
  while (true) {
    const ssize_t n = recv(fd, in, sizeof in, 0);
    if (n <= 0) _exit(0);
    size_t len = 1;
    out[0] = 0;
    if (n >= static_cast<ssize_t>(2 + kDigestSize)) {
      const std::string_view digest(reinterpret_cast<const char*>(in + 2), kDigestSize);
      if (in[0] == 1) {
        if (auto h = HashPassword(digest, static_cast<PasswordCost>(in[1]));
            h && h->size() < sizeof out - 1) {
          out[0] = 1;
          std::memcpy(out + 1, h->data(), h->size());
          len += h->size();
        }
      } else if (in[0] == 2) {
        const std::string stored(reinterpret_cast<const char*>(in + 2 + kDigestSize),
                                 static_cast<size_t>(n) - 2 - kDigestSize);
        out[0] = VerifyPassword(stored, digest) ? 1 : 0;
      }
    }
    if (send(fd, out, len, MSG_NOSIGNAL) != static_cast<ssize_t>(len)) _exit(0);
  }
}

class Helper {
 public:
  ~Helper() { End(); }

  void Start() {
    if (fd_ < 0 && !broken_ && !Begin()) broken_ = true;
  }

  // The reply to one request; nothing when there is no helper to ask. A helper
  // that has not answered within limit_ms is taken as hung (a child forked from a
  // threaded process can be stuck on a lock for ever) and killed, so the worker
  // thread, and the server's shutdown with it, never waits without end.
  std::optional<std::string> Ask(const unsigned char* request, size_t size, int limit_ms) {
    for (int attempt = 0; attempt < 2 && !broken_; ++attempt) {
      if (fd_ < 0 && !Begin()) break;
      unsigned char reply[kMaxMessage];
      ssize_t n = -1;
      if (send(fd_, request, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size)) {
        pollfd p{fd_, POLLIN, 0};
        int ready;
        do {
          ready = poll(&p, 1, limit_ms);
        } while (ready < 0 && errno == EINTR);
        if (ready > 0)
          n = recv(fd_, reply, sizeof reply, 0);
        else if (pid_ > 0)
          kill(pid_, SIGKILL);
      }
      if (n > 0) return std::string(reinterpret_cast<char*>(reply), static_cast<size_t>(n));
      End();  // it died or hung: once more with a fresh one
    }
    broken_ = true;  // the work is done in this process from now on
    return std::nullopt;
  }

 private:
  bool Begin() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    // libsodium set up before the fork, so that the helper never meets a
    // set-up another thread of ours was in the middle of.
    (void)VerifyPassword(std::string(), {});
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
      close(pair[0]);
      close(pair[1]);
      return false;
    }
    if (pid == 0) {
      // Ends with the thread that made it; holds none of the server's
      // sockets, files or pipes; Ctrl-C and SIGTERM end it as they would a program.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      signal(SIGPIPE, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      pthread_sigmask(SIG_SETMASK, &none, nullptr);
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(1);
      if (dup2(pair[1], 3) != 3) _exit(1);
      close_range(4, ~0u, 0);
      ServeRequests(3);
    }
    close(pair[1]);
    fd_ = pair[0];
    pid_ = pid;
    return true;
  }

  void End() {
    if (fd_ >= 0) close(fd_);  // the helper reads its end and leaves
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    fd_ = -1;
    pid_ = -1;
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  bool broken_ = false;
};

thread_local Helper t_helper;

// A hash of less than a MiB makes no big mappings: no need to go elsewhere.
constexpr size_t kSmallBytes = 1u << 20;

// "$argon2id$v=19$m=<KiB>,t=...": the memory the check takes (0 when not said).
size_t CheckBytes(const std::string& hash) {
  const size_t at = hash.find("$m=");
  if (at == std::string::npos) return 0;
  return static_cast<size_t>(std::strtoull(hash.c_str() + at + 3, nullptr, 10)) * 1024;
}

// How long a helper may take: twenty times what a hash of that memory takes
// on an idle machine, and never under 2 s.
int LimitMs(size_t bytes) {
  return 2000 + static_cast<int>(bytes >> 20) * 50;
}

std::optional<std::string> Ask(unsigned char op, PasswordCost cost, std::string_view digest,
                               std::string_view stored, size_t bytes) {
  if (!OnWorkerThread() || digest.size() != kDigestSize || stored.size() > 256) return std::nullopt;
  unsigned char request[kMaxMessage];
  request[0] = op;
  request[1] = static_cast<unsigned char>(cost);
  std::memcpy(request + 2, digest.data(), kDigestSize);
  if (!stored.empty()) std::memcpy(request + 2 + kDigestSize, stored.data(), stored.size());
  return t_helper.Ask(request, 2 + kDigestSize + stored.size(), LimitMs(bytes));
}

}  // namespace

void StartHashHelper() {
  if (OnWorkerThread()) t_helper.Start();
}

std::optional<std::string> HashPasswordApart(std::string_view digest, PasswordCost cost) {
  if (PasswordHashBytes(cost) < kSmallBytes) return HashPassword(digest, cost);
  if (auto reply = Ask(1, cost, digest, {}, PasswordHashBytes(cost))) {
    if (reply->empty() || (*reply)[0] != 1) return std::nullopt;
    return reply->substr(1);
  }
  return HashPassword(digest, cost);
}

bool VerifyPasswordApart(const std::string& hash, std::string_view digest) {
  const size_t bytes = CheckBytes(hash);
  if (bytes < kSmallBytes) return VerifyPassword(hash, digest);
  if (auto reply = Ask(2, PasswordCost::kInteractive, digest, hash, bytes))
    return !reply->empty() && (*reply)[0] == 1;
  return VerifyPassword(hash, digest);
}

}  // namespace mjserver
