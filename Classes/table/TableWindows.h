#pragma once
// What the table's windows may ask of the table, one narrow interface per window. The
// table view implements them and owns the windows; a window keeps its interface pointer
// without owning it (null: the window only shows itself).
#include <cstdint>
#include <string>
#include <vector>

// The settings window's switches and the base-score choice.
class ITableSettings {
 public:
  virtual void SetMusicOn(bool on) = 0;
  virtual void SetEffectsOn(bool on) = 0;
  virtual void SetDialectOn(bool on) = 0;
  virtual void EnableBackMusic(bool on) = 0;
  // The chosen base score (0 or less sends the default).
  virtual void SetBaseScore(std::int32_t score) = 0;
  // One of the extra switches (SettingSwitches.h) changed; `on` as shown.
  virtual void OnSwitchChanged(const char* key, bool on) {}

 protected:
  ~ITableSettings() = default;
};

// The result window's start button: the next round.
class HandHistory;

class ITableRound {
 public:
  virtual void menubtGameStart() = 0;
  // The hand history the table records into (the result window's replay), or null.
  virtual const HandHistory* History() const { return nullptr; }

 protected:
  ~ITableRound() = default;
};

// The quick phrases by row (0..kQuickPhraseCount - 1), GB2312 like the texts a peer
// sends; "" for any other row.
const char* QuickPhraseGb(int row);

// The chat window: the history it lists and the three ways to speak.
class ITableChat {
 public:
  virtual const std::vector<std::string>& ChatHistory() const = 0;
  virtual void SendGameMsgByQuick(int row) = 0;
  virtual void SendGameMsgByExpression(int number) = 0;
  virtual void SendGameMsgBySelf(const char* text) = 0;

 protected:
  ~ITableChat() = default;
};
