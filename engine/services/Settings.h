#pragma once
// The stored settings: bool and text values kept in one JSON file under the
// user's config directory. Writes are atomic (temporary file, fsync, rename,
// fsync of the directory), so a crash leaves either the old or the new file.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace eng {

class Settings {
 public:
  // The process-wide store. Opens DefaultPath() on first use unless Open was called.
  static Settings& Shared();

  // $MJ_SETTINGS_FILE, else $XDG_CONFIG_HOME/<default file>, else
  // ~/.config/<default file>.
  static std::string DefaultPath();
  // The program's file under the config directory (default "settings.json"), e.g.
  // "<program>/settings.json"; given by the application at start-up.
  static void SetDefaultFile(std::string relative_path);

  Settings() = default;
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Open removes the temporary files of interrupted writes beside `path` once they are
  // older than this (a younger one may be another process's write in progress).
  static constexpr long kStaleTemporarySeconds = 60;

  // Drops the values in memory and loads `path` if present. A missing file gives an
  // empty store (true). An unreadable or corrupt file gives an empty store too, is
  // logged, and a corrupt one is moved aside to "<path>.corrupt" so it is not lost
  // by the next Flush (false).
  bool Open(const std::string& path);
  const std::string& Path() const;

  // A key that is missing or holds the other type gives the default.
  bool GetBool(std::string_view key, bool def = false) const;
  std::string GetString(std::string_view key, std::string_view def = {}) const;
  bool Has(std::string_view key) const;

  void SetBool(std::string_view key, bool value);
  // Any bytes; text that is not UTF-8 is stored hex-encoded and read back unchanged.
  void SetString(std::string_view key, std::string_view value);
  void Remove(std::string_view key);

  // Writes the store atomically, creating the directory (0700) if needed. On failure
  // returns false (logged); the values stay in memory and the old file stays intact.
  bool Flush();

  // Steps of Flush, in order, for tests that interrupt a write.
  enum class WriteStep { OpenTemp, WriteHalf, WriteAll, SyncFile, Rename, SyncDir };
  // Called before each step; returning false fails Flush at that step.
  // Tests only; an empty hook removes it.
  static void SetWriteHookForTesting(std::function<bool(WriteStep)> hook);

 private:
  using Value = std::variant<bool, std::string>;
  void EnsureOpen() const;

  std::string path_;
  std::map<std::string, Value, std::less<>> values_;
  bool opened_ = false;
  bool is_shared_ = false;
};

}  // namespace eng
