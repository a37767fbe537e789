/*
 * Encrypts the remembered password with libsodium and keeps the result as text in the settings
 * store. Setting it runs from the master key through a derived subkey and Seal to a prefixed
 * base64 text; reading it runs back through Open. The prefix tells protected text from plain text,
 * and plain text that turns up is sealed through the same setter.
 */
#include "Classes/shell/CGlobalSettings.h"

#include <sodium.h>

#include <vector>

#include "engine/services/Log.h"

namespace {

// The key store's key is a master key; the password gets a subkey of its own.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "mjsecret";
// The number and the context both feed the derivation; changing either gives another subkey, and
// passwords already stored would no longer open.
constexpr uint64_t kPasswordSubkey = 1;

struct Subkey {
  unsigned char bytes[crypto_secretbox_KEYBYTES];
  explicit Subkey(const CKeyStoreImpl::Key& master) {
    static_assert(CKeyStoreImpl::kKeySize == crypto_kdf_KEYBYTES);
    crypto_kdf_derive_from_key(bytes, sizeof bytes, kPasswordSubkey, kKdfContext, master.data());
  }
  // sodium_memzero is used because the compiler may drop an ordinary memset on memory that is
  // about to die.
  ~Subkey() { sodium_memzero(bytes, sizeof bytes); }
};

// Wipes the master key on every way out of a scope, early returns included.
struct WipedKey {
  CKeyStoreImpl::Key key{};
  ~WipedKey() { sodium_memzero(key.data(), key.size()); }
};

// sodium_init returns 1 when the library was already started, so only a negative result is a
// failure. It is tried once and the outcome kept.
bool SodiumReady() {
  static const bool ok = sodium_init() >= 0;
  if (!ok) ENG_LOGE("settings: libsodium could not start");
  return ok;
}

}  // namespace

CGlobalSettings& CGlobalSettings::Shared() {
  // Allocated once and never deleted, so it stays usable while other static objects are being
  // destroyed.
  static CGlobalSettings* shared = new CGlobalSettings(eng::Settings::Shared(), CreatePlatformKeyStore());
  return *shared;
}

CGlobalSettings::CGlobalSettings(eng::Settings& store, std::unique_ptr<CKeyStoreImpl> keys)
    : store_(store), keys_(std::move(keys)) {
  ProtectLegacyPassword();
}

std::string CGlobalSettings::ProtectLegacyPassword() {
  std::string plain = store_.GetString(kSettingPassword);
  if (plain.empty() || plain.compare(0, kProtectedPrefix.size(), kProtectedPrefix) == 0) return {};
  // On failure the setter has already emptied the entry. The plain text is still returned, so the
  // caller can use it this once.
  if (!SetRememberedPassword(plain)) {
    ENG_LOGW("settings: a remembered password was stored in the clear and is now dropped");
  }
  return plain;
}

bool CGlobalSettings::Flush() {
  // Must come before the write, as a plain value may have entered the store since construction.
  ProtectLegacyPassword();
  return store_.Flush();
}

std::string CGlobalSettings::Seal(std::string_view password, const CKeyStoreImpl::Key& key) {
  if (!SodiumReady()) return {};
  const Subkey sub(key);
  // The layout is nonce, then authentication tag and ciphertext. A 6-byte password takes 24 + 16 +
  // 6 = 46 bytes.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
  unsigned char* nonce = box.data();
  // A fresh random nonce for each call: reusing one under the same key would break the encryption,
  // and equal passwords now give different texts.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce,
                        sub.bytes);
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string text(sodium_base64_encoded_len(box.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), variant);
  // The encoded length counts the closing NUL, which is cut off here: 46 bytes need 63 characters
  // of room and leave 62.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return std::string(kProtectedPrefix) + text;
}

bool CGlobalSettings::Open(std::string_view sealed, const CKeyStoreImpl::Key& key, std::string* password) {
  password->clear();
  if (!SodiumReady() || sealed.substr(0, kProtectedPrefix.size()) != kProtectedPrefix) return false;
  const std::string_view b64 = sealed.substr(kProtectedPrefix.size());
  if (b64.empty()) return false;
  // Base64 decodes to fewer bytes than it has characters, so the text's length is room enough.
  std::vector<unsigned char> box(b64.size());
  size_t box_len = 0;
  // With no end pointer passed, libsodium rejects trailing characters it cannot decode. The length
  // check keeps the subtraction below from wrapping around.
  if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &box_len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      box_len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return false;
  }
  const size_t plain_len = box_len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
  std::string plain(plain_len, '\0');
  const Subkey sub(key);
  // The tag is checked before anything is decrypted, so a wrong key or a changed byte fails here
  // and the caller's password stays empty.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 box.data() + crypto_secretbox_NONCEBYTES,
                                 box_len - crypto_secretbox_NONCEBYTES, box.data(), sub.bytes) != 0) {
    return false;
  }
  *password = std::move(plain);
  return true;
}

std::string CGlobalSettings::RememberedPassword() {
  const std::string stored = store_.GetString(kSettingPassword);
  if (stored.empty()) return {};
  if (stored.compare(0, kProtectedPrefix.size(), kProtectedPrefix) != 0) {
    // Left in the clear by an earlier version: still honoured, protected from now on.
    return ProtectLegacyPassword();
  }
  WipedKey key;
  std::string plain;
  // Loads without creating, since a new key could not open text sealed under another one.
  if (!keys_ || !keys_->LoadKey(key.key)) {
    ENG_LOGW("settings: the key for the remembered password is missing; it is forgotten");
    return {};
  }
  if (!Open(stored, key.key, &plain)) {
    ENG_LOGW("settings: the remembered password cannot be decrypted (key changed or value damaged)");
    return {};
  }
  return plain;
}

bool CGlobalSettings::SetRememberedPassword(std::string_view password) {
  if (password.empty()) {
    store_.SetString(kSettingPassword, "");
    return true;
  }
  WipedKey key;
  std::string sealed;
  if (keys_ && keys_->LoadOrCreateKey(key.key)) sealed = Seal(password, key.key);
  // Empty covers a missing key store, a key that could not be had and a failed Seal; a successful
  // Seal returns at least the prefix.
  if (sealed.empty()) {
    ENG_LOGE("settings: no key to protect the remembered password; not remembering it");
    store_.SetString(kSettingPassword, "");
    return false;
  }
  store_.SetString(kSettingPassword, sealed);
  return true;
}
