/*
 * Supplies the table view with shared pieces: the quick phrases, tile and button sprites, and
 * small helpers for text, hit tests and scaling. Tiles are put together from a body picture and a
 * face picture chosen by the tile value. The functions stand alone and keep no state between
 * calls, apart from the phrase table, which is converted on first use.
 */
#include "Classes/table/GameViewParts.h"

#include <cstring>
#include <string>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "Classes/table/CGameView.h"
#include "engine/nodes/Sprite.h"

namespace {

// A row number is the index here, so changing the order changes which phrase a row stands for.
const char* const kQuickPhrasesUtf8[kQuickPhraseCount] = {"快点嘛，还要上街克呢!",
                                                          "喂喂喂 太阳要落山啦!",
                                                          "再不出牌我call 120了!",
                                                          "月亮要出来了你还不出牌",
                                                          "同志们,用晶豆砸死我吧~",
                                                          "时代在变,为何你的速度总是不变",
                                                          "不怕虎一样的敌人，就怕猪一样的队友!",
                                                          "拜托，有点专业精神好不好！",
                                                          "花啊花~~ 花痴啊花痴~ ",
                                                          "你是炮兵学院毕业的吧？",
                                                          "牌品不好，人品肯定不好！",
                                                          "你很罗嗦耶，安安静静打牌好不好？",
                                                          "老兄啊，要不要考虑盖牌啦？",
                                                          "这位大哥啊，你还打不打牌啊？",
                                                          "小心我的特异功能哦!",
                                                          "^_^，玩牌胆子就得大一点",
                                                          "啊？你拜...拜赌神了吧？",
                                                          "要钱没有，要命一条!"};

using gameview::Body;

const char* BodyPicture(Body b) {
  switch (b) {
    case Body::Large:
      return kTileBodyLarge;
    case Body::Upright:
      return kTileBodyUpright;
    case Body::Lying:
      return kTileBodyLying;
  }
  return kTileBodyUpright;
}

}  // namespace

// The pointer stays valid after the call because the static strings are not changed once filled. A
// row outside the table gives an empty text, not null.
const char* QuickPhraseGb(int row) {
  // Converted once; the table keeps GB2312 like the texts a peer sends.
  static std::string gb[kQuickPhraseCount];
  static bool done = false;
  if (!done) {
    for (int i = 0; i < kQuickPhraseCount; ++i) gb[i] = u2a(kQuickPhrasesUtf8[i]);
    done = true;
  }
  if (row < 0 || row >= kQuickPhraseCount) return "";
  return gb[row].c_str();
}

namespace gameview {

eng::Sprite* MakeTile(std::uint8_t tile, Body body, float face_scale, float face_dy,
                      float face_rotation) {
  switch (TileLookOf(tile)) {
    case TileLook::Nothing:
      return nullptr;
    case TileLook::FaceDown:
      // Face-down tiles come in two pictures only, so Large uses the upright one; the scale and
      // rotation arguments have no effect on them.
      return eng::Sprite::Create(body == Body::Lying ? kTileFaceDownLying : kTileFaceDownUpright);
    case TileLook::Face:
      break;
  }
  eng::Sprite* b = eng::Sprite::Create(BodyPicture(body));
  eng::Sprite* f = eng::Sprite::Create(TileFacePicture(tile));
  // A missing face leaves the bare body; a missing body returns null.
  if (b == nullptr || f == nullptr) return b;
  const eng::Size s = b->ContentSize();
  f->SetScale(face_scale);
  f->SetRotation(face_rotation);
  // Centred on the body and then moved by face_dy, in the body's own unscaled units.
  f->SetPosition(s.width / 2, s.height / 2 + face_dy);
  b->AddChild(f);
  return b;
}

eng::Sprite* MakeButtonSprite(const char* picture, float scale, std::uint8_t opacity) {
  eng::Sprite* s = eng::Sprite::Create(picture);
  if (s == nullptr) return nullptr;
  s->SetScale(scale);
  s->SetOpacity(opacity);
  return s;
}

// The pressed look is the same picture at 1.2 times the size. Returns null if either sprite fails
// to load, so callers have to check.
eng::MenuItem* ScaledButton(const char* picture, eng::MenuItem::Callback cb) {
  eng::Sprite* normal = eng::Sprite::Create(picture);
  eng::Sprite* pressed = MakeButtonSprite(picture, 1.2f);
  if (normal == nullptr || pressed == nullptr) return nullptr;
  return eng::MenuItemSprite::Create(normal, pressed, nullptr, std::move(cb));
}

// Length in bytes of the longest start of text that fits max_bytes without splitting a character.
std::size_t Utf8Prefix(const char* text, std::size_t max_bytes) {
  // Looks one byte past the limit, which is enough to tell a text that fits from a longer one.
  std::size_t n = strnlen(text, max_bytes + 1);
  if (n <= max_bytes) return n;
  // text[n] is the first byte left out; while it continues a character, n moves back. For "中文" (6
  // bytes) and a limit of 4, n goes from 4 to 3 and only "中" is kept.
  n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// All four edges count as inside, so a point on the border shared by two rectangles is in both.
bool Contains(const eng::Rect& r, eng::Vec2 p) {
  return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
         p.y <= r.origin.y + r.size.height;
}

float Py() {
  const float p = CGlobalScreen::getProportionY(0);
  return p > 0 ? p : 1.0f;
}

}  // namespace gameview
