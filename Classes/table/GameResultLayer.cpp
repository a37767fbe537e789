/*
 * Builds the result window in two steps. init and initDialog lay out the background, sheet,
 * headings, hidden banners and buttons; SetResultInfo then fills in one round's figures, rows,
 * melds and hand, and SetWallCheck adds or replaces the line below. The contents hang on sheet_
 * and are placed downwards from its height H, with design coordinates multiplied by Px. The start
 * button hands control to the owner, which may remove this window during the call.
 */
#include "Classes/table/GameResultLayer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "Classes/table/ReplayButtons.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

namespace {

// Falls back to 1 when the screen gives no positive proportion, so the layout does not collapse
// onto the origin.
float Px() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1.0f;
}
float Py() {
  const float p = CGlobalScreen::getProportionY(0);
  return p > 0 ? p : 1.0f;
}

// A face-up tile for the sheet: body scaled 1.1, face 0.5; a face-down one unscaled.
eng::Sprite* SheetTile(std::uint8_t tile) {
  switch (TileLookOf(tile)) {
    case TileLook::Nothing:
      return nullptr;
    case TileLook::FaceDown:
      return eng::Sprite::Create(kTileFaceDownUpright);
    case TileLook::Face:
      break;
  }
  eng::Sprite* body = eng::Sprite::Create(kTileBodyUpright);
  eng::Sprite* face = eng::Sprite::Create(TileFacePicture(tile));
  // Without a face picture the plain body is still shown; without a body the result is null, which
  // callers check.
  if (body == nullptr || face == nullptr) return body;
  const eng::Size s = body->ContentSize();
  face->SetScale(0.5f);
  face->SetPosition(s.width / 2, s.height / 2 + 5);
  body->AddChild(face);
  // The face is a child and takes this scale too, so it is drawn at 0.5 * 1.1 = 0.55 of its
  // picture.
  body->SetScale(1.1f);
  return body;
}

}  // namespace

GameResultLayer* GameResultLayer::create(ITableRound* owner) {
  auto* l = eng::MakeAutoreleased<GameResultLayer>();
  return l->init(owner) ? l : nullptr;
}

bool GameResultLayer::init(ITableRound* owner) {
  owner_ = owner;
  if (!InitPopup()) return false;
  int W = CGlobalScreen::getPicScreenWidth(0), H = CGlobalScreen::getPicScreenHeight(0);
  // A screen size that is not known yet is replaced by the 960 x 640 design size.
  if (W <= 0) W = 960;
  if (H <= 0) H = 640;
  AddChild(eng::LayerColor::Create({0, 0, 0, 0}, static_cast<float>(W), static_cast<float>(H)), -1);
  return initDialog();
}

bool GameResultLayer::initDialog() {
  const float px = Px(), py = Py();
  eng::Sprite* back = eng::Sprite::Create("bg.png");
  sheet_ = eng::Sprite::Create("ScoreWindowbg.png");
  // Background and sheet are required and fail the window; the flower, title, banners and headings
  // are left out when their picture does not load.
  if (back == nullptr || sheet_ == nullptr) return false;
  back->SetPosition(480 * px, 320 * py);
  AddChild(back, 0);
  if (eng::Sprite* flower = eng::Sprite::Create("flower.png")) {
    const eng::Size s = flower->ContentSize();
    flower->SetPosition(s.width / 2 * px, (640 - s.height / 2) * px);
    back->AddChild(flower);
  }
  if (eng::Sprite* title = eng::Sprite::Create("ScoreViewFont_0.png")) {
    title->SetPosition(480 * px, (632 - title->ContentSize().height / 2) * px);
    back->AddChild(title);
  }
  sheet_->SetPosition(480 * px, 320 * py);
  AddChild(sheet_, 0);
  const float H = sheet_->ContentSize().height;
  const float banner_x[4] = {165, 420, 516, 780};
  char name[32];
  for (int i = 0; i < 4; ++i) {
    // Pictures 1 to 4 are the banners and, in the next loop, 5 to 8 the headings; 0 is the title.
    std::snprintf(name, sizeof name, "ScoreViewFont_%d.png", i + 1);
    if (eng::Sprite* b = eng::Sprite::Create(name)) {
      const eng::Size s = b->ContentSize();
      b->SetPosition((banner_x[i] + s.width / 2) * px, (H - 15 - s.height / 2) * px);
      // Hidden until SetResultInfo finds a positive score for the own chair. A banner that did not
      // load stays null in banners_.
      b->SetVisible(false);
      AddChild(b, 1);
      banners_[i] = b;
    }
  }
  const float heading_x[4] = {233, 355, 553, 635};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "ScoreViewFont_%d.png", i + 5);
    if (eng::Sprite* h = eng::Sprite::Create(name)) {
      const eng::Size s = h->ContentSize();
      h->SetPosition((heading_x[i] + s.width / 2) * px, (H - 170 - s.height / 2) * px);
      sheet_->AddChild(h);
    }
  }
  eng::Menu* menu = eng::Menu::Create();
  auto* ret = eng::MenuItemImage::Create("btScoreReturn.png", "btScoreReturn.png",
                                         [this](eng::Node*) { menubtReturn(); });
  auto* start = eng::MenuItemImage::Create("btStartGame_Nor.png", "btStartGame_Sel.png",
                                           [this](eng::Node*) { menubtStart(); });
  if (ret == nullptr || start == nullptr) return false;
  const eng::Size rs = ret->ContentSize(), ss = start->ContentSize();
  ret->SetPosition((30 + rs.width / 2) * px, (615 - rs.height / 2) * px);
  start->SetPosition(480 * px, (ss.height / 2 + 30) * px);
  menu->AddChild(ret);
  menu->AddChild(start);
  AddReplayButtons(menu, px, (ss.height / 2 + 30) * px,
                   owner_ != nullptr ? owner_->History() : nullptr);
  back->AddChild(menu, 5);
  SetUpPopup(back, menu, true);
  return true;
}

// Only adds children and removes none, so a second call on the same window would draw its rows and
// tiles over the first.
void GameResultLayer::SetResultInfo(std::uint16_t own_chair, const tagEndInfo& info) {
  if (sheet_ == nullptr) return;
  const float px = Px();
  const float H = sheet_->ContentSize().height;
  char text[32];
  // The range test comes first because own_chair indexes the arrays; without a valid chair the
  // rows below are still filled, but no banners or large figures appear.
  if (own_chair < 4 && info.scores[own_chair] > 0) {
    for (eng::Sprite* b : banners_)
      if (b) b->SetVisible(true);
    std::snprintf(text, sizeof text, "%" PRId32, info.column_a[own_chair]);
    if (auto* a = eng::CharAtlas::Create(text, "ScoreNum3.png", 36, 49, "0123456789-")) {
      a->SetPosition(333 * px, (H - 64) * px);
      sheet_->AddChild(a, 1);
    }
    std::snprintf(text, sizeof text, "%" PRId64, info.scores[own_chair]);
    if (auto* a = eng::CharAtlas::Create(text, "ScoreNum3.png", 36, 49, "0123456789-")) {
      a->SetPosition(580 * px, (H - 64) * px);
      sheet_->AddChild(a, 1);
    }
  }
  for (int i = 0; i < 4; ++i) {
    // Rows go down the sheet in steps of 48: chair 0 lies 255 below the top edge, chair 3 at 255 +
    // 144 = 399.
    const float y = (H - 255 - 48 * i) * px;
    // One byte longer than the 32 copied, so a name that fills its whole field still ends in a
    // zero.
    char nick[33];
    std::memcpy(nick, info.names[i], 32);
    nick[32] = '\0';
    struct Cell {
      std::string text;
      float x, w;
      eng::HAlign h;
    };
    char a[24], b[24], s[32];
    std::snprintf(a, sizeof a, "%" PRId32, info.column_a[i]);
    std::snprintf(b, sizeof b, "%" PRId32, info.column_b[i]);
    std::snprintf(s, sizeof s, "%" PRId64, info.scores[i]);
    const Cell cells[4] = {{a2u(nick), 233, 120, eng::HAlign::Left},
                           {a, 356, 140, eng::HAlign::Center},
                           {b, 558, 40, eng::HAlign::Center},
                           {s, 635, 120, eng::HAlign::Left}};
    for (const Cell& c : cells) {
      if (auto* l = eng::Label::Create(c.text, "simhei", 20, {c.w, 24}, c.h, eng::VAlign::Center)) {
        // No colour is given for the rows; white would vanish on the light sheet.
        l->SetColor({96, 52, 24});
        l->SetAnchorPoint({0, 0});
        l->SetPosition(c.x * px, y);
        sheet_->AddChild(l, 1);
      }
    }
  }
  // A count above the array's limit is taken as 0, not cut down, so no meld is drawn from such a
  // record. The hand below treats its count the same way.
  const int melds = info.meld_count <= kMaxMelds ? info.meld_count : 0;
  for (int j = 0; j < melds; ++j) {
    const MeldPicture pic = ArrangeMeldPicture(info.melds[j]);
    for (int t = 0; t < 3; ++t) {
      // The three tiles are placed from left to right but read from the back: t = 0 shows
      // lower[2]. Meld 1 starts at 238 + 101 = 339.
      if (eng::Sprite* lo = SheetTile(pic.lower[2 - t])) {
        lo->SetPosition((238 + 101.0f * j + 32 * t) * px, (H - 106) * px);
        sheet_->AddChild(lo, 2);
      }
    }
    for (int t = 0; t < 3; ++t) {
      if (eng::Sprite* up = SheetTile(pic.upper[2 - t])) {
        // The upper row sits 12 higher than the lower one and is added after it at the same z
        // order, so it covers the lower tiles where they overlap.
        up->SetPosition((238 + 104.0f * j + 32 * t) * px, (H - 94) * px);
        sheet_->AddChild(up, 2);
      }
    }
  }
  const int n = info.hand_count <= kMaxHandTiles ? info.hand_count : 0;
  float body_w = 29;
  if (eng::Sprite* probe = eng::Sprite::Create(kTileBodyUpright))
    body_w = probe->ContentSize().width;
  for (int j = 0; j < n; ++j) {
    const std::uint8_t tile = info.hand_tiles[j];
    // An empty entry is skipped but keeps its place, since x is worked out from j.
    if (TileSuit(tile) == 0 || TileRank(tile) == 0) continue;
    eng::Sprite* t = SheetTile(tile);
    if (t == nullptr) continue;
    // The hand starts after the melds, 111 for each: with two melds the first tile is at 238 + 222
    // = 460.
    float x = 238 + 111.0f * melds + j * body_w;
    // A count of 3k + 2, such as 14, or 8 beside two melds, includes the extra tile; it is the
    // last one and stands 20 apart.
    if (n % 3 == 2 && j == n - 1) x += 20;
    t->SetPosition(x * px, (H - 106) * px);
    sheet_->AddChild(t, 2);
  }
}

void GameResultLayer::SetWallCheck(WallCheck::Outcome outcome) {
  if (sheet_ == nullptr) return;
  // The old line goes first, so a later outcome replaces it, and one that has no text leaves the
  // place empty.
  if (wall_check_ != nullptr) {
    wall_check_->RemoveFromParent();
    wall_check_ = nullptr;
  }
  const bool ok = outcome == WallCheck::Outcome::kVerified;
  if (!ok && outcome != WallCheck::Outcome::kFailed) return;
  const float px = Px();
  const char* text = ok ? "牌墙已验证" : "牌墙验证失败：本局发牌可能被操纵";
  auto* l =
      eng::Label::Create(text, "simhei", 22, {600, 28}, eng::HAlign::Center, eng::VAlign::Center);
  if (l == nullptr) return;
  // Below the sheet, on the dark background, above the start button.
  l->SetColor(ok ? eng::Color3{190, 245, 190} : eng::Color3{255, 130, 110});
  l->SetAnchorPoint({0.5f, 0.5f});
  l->SetPosition(sheet_->ContentSize().width / 2 * px, (sheet_->ContentSize().height - 478) * px);
  sheet_->AddChild(l, 3);
  wall_check_ = l;
}

void GameResultLayer::menubtStart() {
  // Holds a reference through the owner's call; if the removal dropped the last one, the Parent()
  // test below would read a destroyed object.
  eng::Ref<eng::Node> keep(this);
  // The owner's start removes this window with the table reset.
  if (owner_ != nullptr) owner_->menubtGameStart();
  // A null parent means the owner has already removed the window, so it is not closed a second
  // time.
  if (Parent() != nullptr) Close();
}

void GameResultLayer::menubtReturn() {
  Close();
}
