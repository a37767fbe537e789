#pragma once
// What the table view's source files share: the record-check log lines and the small
// picture builders. Internal to CGameView*.cpp.
#include <cstddef>
#include <cstdint>

#include "Classes/table/TableState.h"
#include "engine/base/Types.h"
#include "engine/services/Log.h"
#include "engine/ui/Menu.h"

namespace eng {
class Sprite;
}

// One line naming the view and the handler, like every record check of the client.
#define VIEW_RECORD_ERROR()                                                                   \
  ::eng::Log(::eng::LogLevel::Error, "%s function:%s line:%d", "Classes/CGameView", __func__, \
             __LINE__)

// Hands a table state's answer to a record back to the room: a record of the wrong size is
// logged and refused, one out of range logged and ignored whole, one with nothing to do
// consumed. Only an applied record goes on to be drawn.
#define APPLY_RECORD(call)                                                            \
  do {                                                                                \
    switch (call) {                                                                   \
      case TableState::Result::kWrongSize:                                            \
        VIEW_RECORD_ERROR();                                                          \
        return false;                                                                 \
      case TableState::Result::kOutOfRange:                                           \
        ::eng::Log(::eng::LogLevel::Error, "%s function:%s line:%d out of range: %s", \
                   "Classes/CGameView", __func__, __LINE__, #call);                   \
        return true;                                                                  \
      case TableState::Result::kNothing:                                              \
        return true;                                                                  \
      case TableState::Result::kApplied:                                              \
        break;                                                                        \
    }                                                                                 \
  } while (0)

// Decodes a record the table state does not keep (`data` and `size` are the handler's):
// the wrong size is logged and refused, a missing payload consumed.
#define READ_RECORD(rec)                   \
  do {                                     \
    switch (ReadRecord(rec, data, size)) { \
      case RecordRead::kWrongSize:         \
        VIEW_RECORD_ERROR();               \
        return false;                      \
      case RecordRead::kNoData:            \
        return true;                       \
      case RecordRead::kOk:                \
        break;                             \
    }                                      \
  } while (0)

namespace gameview {

inline constexpr eng::Color3 kNameColor{136, 185, 255};
inline constexpr eng::Color3 kTipColor{136, 185, 254};
inline constexpr eng::Color3 kChatColor{44, 68, 74};

enum class Body { Large, Upright, Lying };

// A tile on its body: a face, a face-down picture, or null for anything else.
eng::Sprite* MakeTile(std::uint8_t tile, Body body, float face_scale, float face_dy,
                      float face_rotation);
eng::Sprite* MakeButtonSprite(const char* picture, float scale, std::uint8_t opacity = 255);
// A button whose pressed look is the same picture scaled 1.2.
eng::MenuItem* ScaledButton(const char* picture, eng::MenuItem::Callback cb);
// Length of the longest prefix of at most max_bytes bytes that ends on a UTF-8 character.
std::size_t Utf8Prefix(const char* text, std::size_t max_bytes);
bool Contains(const eng::Rect& r, eng::Vec2 p);
// The vertical proportion (1 until the login scene sets it).
float Py();

}  // namespace gameview
