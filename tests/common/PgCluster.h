#pragma once
// A throwaway PostgreSQL cluster for tests: initdb and pg_ctl of PostgreSQL 15 in a
// directory of its own, listening on a Unix socket there only (no TCP port). initdb
// refuses root, so as root the cluster's programs run as the postgres user, who owns
// the directory. Databases are made per test with CreateDatabase.
#include <fcntl.h>
#include <grp.h>
#if defined(MJ_HAVE_POSTGRES)
#include <libpq-fe.h>
#endif
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace mjtest {

class PgCluster {
 public:
  static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

  static bool Available() {
    return access((std::string(kBin) + "/initdb").c_str(), X_OK) == 0 &&
           access((std::string(kBin) + "/pg_ctl").c_str(), X_OK) == 0;
  }

  // dir: where the cluster and its socket go; made here, removed by Stop.
  explicit PgCluster(std::string dir) : dir_(std::move(dir)) {}

  bool Start(std::string* error) {
    if (!Available()) return Fail(error, "PostgreSQL 15 is not installed (package postgresql)");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    if (::mkdir(dir_.c_str(), 0700) != 0) return Fail(error, "cannot make " + dir_);
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw) return Fail(error, "no postgres user to run the cluster as");
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
      if (chown(dir_.c_str(), uid_, gid_) != 0) return Fail(error, "cannot hand " + dir_ + " over");
      // The postgres user must reach it: a private temporary parent of ours lets it pass
      // (it still cannot list what is there).
      const std::string parent = std::filesystem::path(dir_).parent_path().string();
      struct stat st {};
      if (::stat(parent.c_str(), &st) == 0 && st.st_uid == 0 && (st.st_mode & 0001) == 0)
        ::chmod(parent.c_str(), (st.st_mode & 07777) | 0111);
    }
    const std::string data = dir_ + "/data";
    if (Run({std::string(kBin) + "/initdb", "-D", data, "-U", "postgres", "-A", "trust", "-E",
             "UTF8", "--no-locale", "--no-sync"},
            dir_ + "/initdb.log") != 0)
      return Fail(error, "initdb failed: " + Slurp(dir_ + "/initdb.log"));
    const std::string options =
        "-c listen_addresses='' -c unix_socket_directories='" + dir_ +
        "' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200";
    if (Run({std::string(kBin) + "/pg_ctl", "-D", data, "-l", dir_ + "/server.log", "-o", options,
             "-w", "-t", "60", "start"},
            dir_ + "/pg_ctl.log") != 0)
      return Fail(error, "pg_ctl start failed: " + Slurp(dir_ + "/server.log"));
    started_ = true;
    return true;
  }

  void Stop() {
    if (started_ || std::filesystem::exists(dir_ + "/data/postmaster.pid"))
      Run({std::string(kBin) + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"},
          "/dev/null");
    started_ = false;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::string& dir() const { return dir_; }

  // The URL of a database in a cluster whose socket is in dir.
  static std::string Url(const std::string& dir, const std::string& db) {
    return "postgresql:///" + db + "?host=" + dir + "&user=postgres";
  }

  // A new empty database of a name no other test uses.
  static bool CreateDatabase(const std::string& dir, std::string* name, std::string* error) {
    static std::atomic<int> n{0};
    *name = "mj_" + std::to_string(getpid()) + "_" + std::to_string(++n);
#if defined(MJ_HAVE_POSTGRES)
    PGconn* c = PQconnectdb(Url(dir, "postgres").c_str());
    bool ok = c && PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, ("CREATE DATABASE " + *name + " TEMPLATE template0").c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    if (!ok && error) *error = c ? PQerrorMessage(c) : "out of memory";
    PQfinish(c);
    return ok;
#else
    if (error) *error = "built without libpq";
    return false;
#endif
  }

 private:
  static std::string Slurp(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      char buf[4096];
      size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 16384)
        text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
  // Runs a cluster program (as the postgres user when we are root); its exit status.
  int Run(const std::vector<std::string>& argv, const std::string& log) const {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        if (geteuid() == 0 && fchown(fd, uid_, gid_) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool started_ = false;
};

// The database for one test's server: a fresh PostgreSQL database when the suite runs
// against the cluster named by MJ_TEST_POSTGRES (its socket directory), else SQLite in
// memory. Empty on failure, with the reason.
inline std::string TestDatabase(std::string* error = nullptr) {
  const char* dir = std::getenv("MJ_TEST_POSTGRES");
  if (!dir || !*dir) return ":memory:";
  std::string name;
  if (!PgCluster::CreateDatabase(dir, &name, error)) return {};
  return PgCluster::Url(dir, name);
}

}  // namespace mjtest
