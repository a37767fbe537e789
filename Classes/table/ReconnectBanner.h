#pragma once
// ReconnectBanner: a band across the table while the room's connection is being
// re-established, with the attempts made and the seconds waited; it goes away when the
// server has taken the logon again. It reads the room through the view's frame each frame.
#include <string>

#include "engine/core/Node.h"

class CGameFrame;
class CRoomSession;

namespace eng {
class Label;
}

class ReconnectBanner : public eng::Node {
 public:
  ENG_CREATABLE;
  static constexpr const char* kTitle = "网络断开，正在重新连接…";
  // `frame` outlives the banner (the banner is its view's child).
  static ReconnectBanner* create(const CGameFrame* frame);

  // "第 3 次尝试，已等待 5 秒" (at least one attempt, whole seconds).
  static std::string DetailText(int attempts, float seconds);

  bool Shown() const { return IsVisible(); }
  std::string Detail() const;
  // Reads the room now (also every frame).
  void Refresh(const CRoomSession* room);

 protected:
  ReconnectBanner() = default;
  bool init(const CGameFrame* frame);
  void Update(float dt) override;

  const CGameFrame* frame_ = nullptr;
  eng::Label* detail_ = nullptr;
};
