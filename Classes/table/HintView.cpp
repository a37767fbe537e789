/*
 * Turns a table hint into short texts and draws them above the player's hand. Draw clears the
 * layer and rebuilds it on each call, so nothing is carried over between hints, and Tag makes each
 * text with its dark backing. The waits line is built inside Draw, while the claim line is passed
 * in ready-made, in the form ClaimText returns.
 */
#include "Classes/table/HintView.h"

#include "engine/core/Layer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "rules/Tiles.h"

namespace hintview {

std::string TileName(std::uint8_t code) {
  static const char* const kRanks[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* const kSuits[] = {"万", "筒", "条"};
  static const char* const kHonours[] = {"东", "南", "西", "北", "中", "发", "白"};
  if (!mjrules::IsTileCode(code)) return "";
  // Kinds 0 to 26 are three suits of nine and 27 to 33 the honours. Kind 13 gives rank index 4 and
  // suit index 1, so "五筒".
  const int kind = mjrules::KindOf(code);
  if (kind >= 27) return kHonours[kind - 27];
  return std::string(kRanks[kind % 9]) + kSuits[kind / 9];
}

std::string WaitsText(const TableHint& h) {
  if (h.wait_count <= 0) return "";
  std::string s = "听: ";
  // The cap of 34, one per tile kind, limits the reads whatever wait_count says.
  for (int i = 0; i < h.wait_count && i < 34; ++i) {
    if (i > 0) s += "  ";
    s += TileName(h.waits[i]) + "×" + std::to_string(h.wait_left[i]);
  }
  return s;
}

std::string ClaimText(std::uint32_t action, int closer) {
  // The first match wins, so with several claims on offer the text speaks of the highest one. A
  // win ignores closer.
  const char* what = (action & ACTION_HU)                                                ? "和"
                     : (action & ACTION_KONG_DISCARD)                                    ? "杠"
                     : (action & ACTION_PENG)                                            ? "碰"
                     : (action & (ACTION_CHI_LOW | ACTION_CHI_MIDDLE | ACTION_CHI_HIGH)) ? "吃"
                                                                                         : nullptr;
  if (what == nullptr) return "";
  if (action & ACTION_HU) return "可以和牌!";
  const char* effect = closer > 0 ? "后离和牌更近" : closer < 0 ? "后离和牌更远" : "后离和牌不变";
  return std::string(what) + effect;
}

namespace {

eng::Node* Tag(const std::string& text, int size, eng::Color3 colour, eng::Vec2 at, float px) {
  auto* l = eng::Label::Create(text, "simhei", static_cast<float>(size));
  if (l == nullptr) return nullptr;
  l->SetColor(colour);
  const eng::Size s = l->ContentSize();
  auto* back = eng::LayerColor::Create({0, 0, 0, 170}, s.width + 16 * px, s.height + 8 * px);
  if (back == nullptr) return l;
  // at is the centre of the box, while the layer is placed by its lower left corner. With px 1, a
  // text 100 wide gets a box of 116, which at x 480 starts at 422.
  back->SetPosition(at.x - (s.width + 16 * px) / 2, at.y - (s.height + 8 * px) / 2);
  l->SetPosition((s.width + 16 * px) / 2, (s.height + 8 * px) / 2);
  back->AddChild(l);
  return back;
}

}  // namespace

void Draw(eng::Node* layer, const TableHint& h, const std::vector<eng::Sprite*>& hand,
          const std::uint8_t* tiles, const std::string& claim_text, float px) {
  if (layer == nullptr) return;
  // Comes before the ready test, so a hint that is not ready wipes the previous drawing.
  layer->RemoveAllChildren();
  if (!h.ready) return;
  float top = 0;
  for (const eng::Sprite* s : hand)
    top = std::max(top, s->Position().y + s->ContentSize().height * s->ScaleY() / 2);
  // The mark: the rightmost picture of the suggested kind (the drawn tile when it is one).
  if (h.discard != kTileNone && tiles != nullptr) {
    // tiles runs parallel to hand and needs at least as many entries.
    for (int i = static_cast<int>(hand.size()) - 1; i >= 0; --i) {
      if (tiles[i] != h.discard) continue;
      const eng::Vec2 p = hand[i]->Position();
      if (eng::Node* mark = Tag("打", 22, {255, 220, 60}, {p.x, top + 20 * px}, px))
        layer->AddChild(mark, 1, 1);
      break;
    }
  }
  const std::string waits = WaitsText(h);
  if (!waits.empty())
    if (eng::Node* w = Tag(waits, 20, {140, 255, 160}, {480 * px, top + 58 * px}, px))
      layer->AddChild(w, 1, 2);
  if (!claim_text.empty())
    if (eng::Node* c = Tag(claim_text, 20, {255, 255, 255}, {480 * px, top + 96 * px}, px))
      layer->AddChild(c, 1, 3);
}

}  // namespace hintview
