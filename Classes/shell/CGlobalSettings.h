#pragma once
// The stored login and sound choices, typed, over the engine's settings store.
// "RC" (the remembered password) is kept encrypted under a key from the key store;
// a plain value left by an earlier version is still read, and is turned into the
// protected form in memory (on construction, on reading it and before each Flush), so
// the next write of the store holds no clear text.
#include <memory>
#include <string>
#include <string_view>

#include "engine/services/Settings.h"
#include "platform/keystore/KeyStore.h"

// The stored-settings keys.
inline constexpr const char* kSettingRememberAccount = "bRA";  // bool: an account logged on here
inline constexpr const char* kSettingUser = "user";            // text: last account name, UTF-8
inline constexpr const char* kSettingRememberPassword = "bRC";  // bool: remember-password mark
inline constexpr const char* kSettingPassword = "RC";          // text: remembered password (protected)
inline constexpr const char* kSettingAutoLogon = "bAL";        // bool: auto-logon mark
inline constexpr const char* kSettingMusicOff = "bMusic";      // bool: background music off
inline constexpr const char* kSettingEffectsOff = "bEffic";    // bool: sound effects off
inline constexpr const char* kSettingDialectOff = "bFangY";    // bool: dialect voice off
// The table's switches below the three: true is on.
inline constexpr const char* kSettingHighContrast = "bHiContrast";  // bool: high-contrast tiles
inline constexpr const char* kSettingAnnouncer = "bAnnounce";       // bool: the announcer

class CGlobalSettings {
 public:
  // The process-wide instance over eng::Settings::Shared() and the platform key store.
  static CGlobalSettings& Shared();

  // The store is borrowed; the key store is owned (null: no key store, nothing remembered).
  CGlobalSettings(eng::Settings& store, std::unique_ptr<CKeyStoreImpl> keys);

  bool RememberAccount() const { return store_.GetBool(kSettingRememberAccount); }
  void SetRememberAccount(bool v) { store_.SetBool(kSettingRememberAccount, v); }
  std::string User() const { return store_.GetString(kSettingUser); }
  void SetUser(std::string_view v) { store_.SetString(kSettingUser, v); }
  bool RememberPassword() const { return store_.GetBool(kSettingRememberPassword); }
  void SetRememberPassword(bool v) { store_.SetBool(kSettingRememberPassword, v); }
  bool AutoLogon() const { return store_.GetBool(kSettingAutoLogon); }
  void SetAutoLogon(bool v) { store_.SetBool(kSettingAutoLogon, v); }
  bool MusicOff() const { return store_.GetBool(kSettingMusicOff); }
  void SetMusicOff(bool v) { store_.SetBool(kSettingMusicOff, v); }
  bool EffectsOff() const { return store_.GetBool(kSettingEffectsOff); }
  void SetEffectsOff(bool v) { store_.SetBool(kSettingEffectsOff, v); }
  bool DialectOff() const { return store_.GetBool(kSettingDialectOff); }
  void SetDialectOff(bool v) { store_.SetBool(kSettingDialectOff, v); }

  // The remembered password; empty when absent or when it cannot be decrypted (a lost or
  // replaced key, a damaged value: logged without the value).
  std::string RememberedPassword();
  // Stores it encrypted (an empty text is stored as empty). false when no key can be had:
  // then nothing is remembered ("RC" is emptied) rather than keeping it in the clear.
  bool SetRememberedPassword(std::string_view password);

  // Writes the store to disk.
  bool Flush();

  eng::Settings& Store() { return store_; }

  // The text stored for `password` under `key`, and back; exposed for tests.
  static constexpr std::string_view kProtectedPrefix = "sb1:";
  static std::string Seal(std::string_view password, const CKeyStoreImpl::Key& key);
  static bool Open(std::string_view sealed, const CKeyStoreImpl::Key& key, std::string* password);

 private:
  // Seals a plain "RC" left by an earlier version; returns the plain text (empty if none).
  std::string ProtectLegacyPassword();

  eng::Settings& store_;
  std::unique_ptr<CKeyStoreImpl> keys_;
};
