// The client's room dispatcher: packets of the room link straight into a room session
// without a socket (sends go nowhere), with a table view that takes whatever the frame
// bridge hands it. A new session for every input, so an input replays alone.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Classes/room/GameFrame.h"
#include "Classes/room/RoomSession.h"
#include "Classes/shell/CGlobalUnits.h"
#include "fuzz/client/Records.h"

namespace {

class TakingView final : public CGameFrame {
 public:
  bool OnGameMessage(std::uint16_t, const void* data, std::uint16_t size) override {
    Touch(data, size);
    return true;
  }
  bool OnGameSceneMessage(std::uint8_t, bool, const void* data, std::uint16_t size) override {
    Touch(data, size);
    return true;
  }
  bool OnFrameMessage(std::uint16_t, const void* data, std::uint16_t size) override {
    Touch(data, size);
    return false;
  }
  void OnEventUserEnter(tagUserData* u, std::uint16_t chair, bool) override { Check(u, chair); }
  void OnEventUserLeave(tagUserData* u, std::uint16_t chair, bool) override { Check(u, chair); }
  void OnEventUserScore(tagUserData* u, std::uint16_t chair, bool) override { Check(u, chair); }
  void OnEventUserStatus(tagUserData* u, std::uint16_t chair, bool) override { Check(u, chair); }
  std::uint32_t sum = 0;

 private:
  // Reads every byte handed over, so a record that points outside its buffer is caught.
  void Touch(const void* data, std::uint16_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::uint16_t i = 0; p != nullptr && i < size; ++i) sum += p[i];
  }
  void Check(tagUserData* u, std::uint16_t chair) {
    if (u == nullptr) __builtin_trap();
    sum += u->user_id + chair + static_cast<std::uint32_t>(std::strlen(u->nickname));
  }
};

// Views outlive the room that made them, as nodes of the scene graph do.
using Views = std::vector<std::unique_ptr<TakingView>>;

class FuzzRoom final : public CRoomSession {
 public:
  explicit FuzzRoom(Views& views) : owned_(views) {}
  ~FuzzRoom() override = default;
  // The view made last and not yet reported started.
  CGameFrame* fresh_view = nullptr;

 protected:
  void ShowMessage(const std::string&) override {}
  void PopRoomScene() override {}
  void ScheduleLoop(bool) override {}
  void ScheduleHeartbeat(float) override {}
  void UnscheduleHeartbeat() override {}
  CGameFrame* CreateGameView() override {
    owned_.push_back(std::make_unique<TakingView>());
    fresh_view = owned_.back().get();
    return fresh_view;
  }
  void DestroyGameView(CGameFrame*) override {}
  ClientTcpSocketImpl* CreateSocket() override { return nullptr; }

 private:
  Views& owned_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto known = mjfuzz::RoomKnown();
  // The player is the first user the input brings in (as the server sends it first).
  g_GlobalUnits.user_id = 1001;
  {
    mjfuzz::RecordReader scan(data, size, known);
    mjfuzz::Packet p;
    while (scan.Next(p)) {
      if (p.command.main_cmd == 2 && p.command.sub_cmd == 100 && p.payload.size() >= 8) {
        std::memcpy(&g_GlobalUnits.user_id, p.payload.data() + 4, 4);
        break;
      }
    }
  }
  g_GlobalUnits.current_server = nullptr;
  Views views;
  FuzzRoom room(views);
  mjfuzz::RecordReader reader(data, size, known);
  mjfuzz::Packet p;
  while (reader.Next(p)) {
    room.OnSocketRead(p.command, p.payload.empty() ? nullptr : p.payload.data(),
                      static_cast<std::uint16_t>(p.payload.size()));
    // A view the room made reports that it started, as a loaded view does.
    if (room.fresh_view != nullptr) {
      CGameFrame* view = room.fresh_view;
      room.fresh_view = nullptr;
      view->StartGameViewSuccess();
    }
  }
  return 0;
}
