#pragma once
// AwayList: the short list of what was played for the player (an AwayLog), shown when
// trusteeship ends or the player is back from a reconnect. Any tap or the back key closes it.
#include <string>
#include <vector>

#include "Classes/table/AwayLog.h"
#include "Classes/table/TablePopup.h"

class AwayList : public CTablePopup {
 public:
  ENG_CREATABLE;
  static constexpr int kTag = 32;
  // At most this many lines are shown, the latest; an earlier rest is summed up in one line.
  static constexpr std::size_t kMaxLines = 10;
  // Null for an empty log.
  static AwayList* create(const AwayLog& log);

  const std::vector<std::string>& Lines() const { return lines_; }

 protected:
  AwayList() = default;
  bool init(const AwayLog& log);
  void OnPopupTouchBegan(eng::Touch* t) override;

  std::vector<std::string> lines_;
};
