#pragma once
// A table view for room tests: a layer that is its own CGameFrame and records what the
// room passes it. Started() is what the real view does once its loading has finished.
#include <string>
#include <vector>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/GameFrame.h"
#include "engine/core/Layer.h"

namespace roomtest {

// The table view as the room sees it: a layer that is its CGameFrame.
class ViewLayer : public eng::Layer, public CGameFrame {
 public:
  ENG_CREATABLE;
  static ViewLayer* create() { return eng::MakeAutoreleased<ViewLayer>(); }
  std::vector<std::string> events;
  bool OnGameMessage(std::uint16_t sub, const void*, std::uint16_t) override {
    events.push_back("game " + std::to_string(sub));
    return true;
  }
  bool OnGameSceneMessage(std::uint8_t, bool, const void*, std::uint16_t) override { return true; }
  void OnEventUserEnter(tagUserData* u, std::uint16_t chair, bool) override {
    events.push_back("enter " + std::to_string(u->user_id) + " " + std::to_string(chair));
  }
  bool OnFrameMessage(std::uint16_t, const void*, std::uint16_t) override { return false; }
  // What the real view does when its loading has finished.
  void Started() {
    StartGameViewSuccess(static_cast<CGameRoomScene*>(Parent()), this);
  }

 protected:
  ViewLayer() = default;
};

}  // namespace roomtest
