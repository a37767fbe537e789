#pragma once
// The user information centre (face button): face, nickname and game ID, lottery tickets,
// charm, the 晶豆 balance and its wealth level, the member level and the bank deposit, read
// once at opening. Its modify button opens the nickname change.
#include <cstdint>
#include <string>

#include "Classes/lobby/LobbyDialogLayer.h"

namespace eng {
class Label;
class Menu;
}  // namespace eng

class UserInfoLayer : public LobbyDialogLayer {
 public:
  ENG_CREATABLE;
  static UserInfoLayer* create(eng::Node* listener);
  // The charm line: a light red that reads on the panel's dark green (the others are white).
  static constexpr eng::Color3 kCharmColor{255, 110, 100};

  void menubtModifyFace(eng::Node* sender);
  void menubtReturn(eng::Node* sender);

  // The wealth level's name (UTF-8) for a balance: the last level whose threshold is at most
  // gold; anything below 2000 (negative too) is the first level.
  static std::string WealthLevelName(int32_t gold);
  // "会员级别: ..." for a member order (1 red, 2 blue, 4 purple, else none).
  static std::string MemberLevelText(uint8_t member_order);

  // The seven lines, top to bottom (empty when nobody is logged on).
  const std::vector<eng::Label*>& lines() const { return lines_; }

 protected:
  UserInfoLayer() = default;
  bool init(eng::Node* listener);

 private:
  eng::Menu* menu_ = nullptr;
  std::vector<eng::Label*> lines_;
};
