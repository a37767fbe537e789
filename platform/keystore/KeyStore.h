#pragma once
// The key-store bridge: one secret key per user, for protecting what the client keeps at
// rest (the remembered password). The desktop keeps it in an owner-only file; an Android
// port would keep it in the platform's key store.
#include <array>
#include <cstddef>
#include <memory>
#include <string>

class CKeyStoreImpl {
 public:
  static constexpr std::size_t kKeySize = 32;
  using Key = std::array<unsigned char, kKeySize>;

  virtual ~CKeyStoreImpl() = default;

  // The existing key. false when there is none or it cannot be trusted (logged).
  virtual bool LoadKey(Key& key) = 0;
  // The existing key, or a new random one created and kept now. false when no key can be
  // kept (logged); `key` is then unspecified and must not be used.
  virtual bool LoadOrCreateKey(Key& key) = 0;
};

// The desktop key store. The key lives in a 32-byte file readable only by its owner (0600)
// inside a directory only the owner may enter (0700). A file that is not a regular file of
// ours, is open to others or has the wrong size is not trusted: LoadKey fails, and
// LoadOrCreateKey moves it aside to "<path>.bad" and creates a new key.
class CKeyStoreDesktop : public CKeyStoreImpl {
 public:
  // $MJ_KEY_FILE, else "secret.key" beside $MJ_SETTINGS_FILE, else
  // $XDG_CONFIG_HOME/mahjong/secret.key, else ~/.config/mahjong/secret.key.
  static std::string DefaultPath();

  explicit CKeyStoreDesktop(std::string path = DefaultPath());
  const std::string& Path() const { return path_; }

  bool LoadKey(Key& key) override;
  bool LoadOrCreateKey(Key& key) override;

 private:
  enum class ReadResult { Ok, Missing, Untrusted, Error };
  ReadResult Read(Key& key) const;
  bool Create(Key& key) const;

  std::string path_;
};

// The key store of this platform.
std::unique_ptr<CKeyStoreImpl> CreatePlatformKeyStore();
