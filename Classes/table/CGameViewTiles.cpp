/*
 * Draws the tiles of a four-player table as sprites under bg_. Each record handler applies its
 * data to table_ first and then calls a Draw method, which drops one tagged container and rebuilds
 * it from D(). Chairs are turned into seats, 0 top, 1 right, 2 bottom and 3 left, and the Set
 * methods place the tiles of one seat. Positions on bg_ are design units with y going up, scaled
 * by Px(). Without bg_ nothing is drawn, though records are still applied.
 */
#include <cstring>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/GameViewParts.h"
#include "engine/nodes/Sprite.h"

using namespace gameview;

// ==== tiles on the table =================================================================

eng::Node* CGameView::NewContainer(int tag, int z) {
  // Removing the old container takes its sprites along, so a redraw cannot pile up tiles. The
  // caller has to check bg_ first.
  bg_->RemoveChildByTag(tag);
  eng::Node* c = eng::Node::Create();
  bg_->AddChild(c, z, tag);
  return c;
}

bool CGameView::OnSubWallMah(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnWallMah(data, size));
  DrawWallMah();
  return true;
}

bool CGameView::OnSubOpenMah(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnOpenMah(data, size));
  DrawWallMah();
  return true;
}

void CGameView::DrawWallMah() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagWall, 0);
  for (int chair = 0; chair < 4; ++chair) {
    const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
    if (seat < 0) continue;
    SetMahs(c, seat, D().wall + chair * kWallTilesPerSide);
  }
}

// Draws 17 stacks of two, reading 34 entries from places. The sides run clockwise: the top from x
// 214 to 678, the right down from y 538 to 154, the bottom from x 746 back to 282, the left up
// from y 105 to 489.
void CGameView::SetMahs(eng::Node* c, int seat, const std::uint8_t* places) {
  const float px = Px();
  const bool lying = seat == 1 || seat == 3;
  // Nearer sides cover farther ones where they meet: the bottom lies over the left and right, and
  // these over the top.
  const int z = seat == 0 ? 0 : seat == 2 ? 2 : 1;
  for (int k = 0; k < 17; ++k) {
    eng::Vec2 lower;
    switch (seat) {
      case 0:
        lower = {214.0f + 29 * k, 516};
        break;
      case 1:
        lower = {712, 538.0f - 24 * k};
        break;
      case 2:
        lower = {746.0f - 29 * k, 124};
        break;
      default:
        lower = {248, 105.0f + 24 * k};
        break;
    }
    // Place 2k lies on top of place 2k + 1: the lower tile first, so the upper one covers it.
    for (int upper = 0; upper <= 1; ++upper) {
      const std::uint8_t place = places[2 * k + (upper ? 0 : 1)];
      eng::Sprite* t =
          MakeTile(place, lying ? Body::Lying : Body::Upright, 0.5f, 6, lying ? 90.0f : 0.0f);
      if (t == nullptr) continue;
      t->SetPosition(lower.x * px, (lower.y + (upper ? 12 : 0)) * px);
      c->AddChild(t, z);
    }
  }
}

bool CGameView::OnSubHandMah(const void* data, std::uint16_t size) {
  const std::int16_t me = MeChair();
  // The old count must be read before the record replaces it, because AnnounceDraw is given the
  // count from before. A negative chair must not index the array.
  const int before = me >= 0 ? D().hand_counts[me] : 0;
  APPLY_RECORD(table_.OnHandMah(data, size, me));
  AnnounceDraw(before);
  if (me >= 0) DrawHandMah();
  DrawOtherUserHandMah();
  // The hands can come while the dice still roll; a later roll frame would put them back.
  Unschedule("DrawSezi");
  sezi_c1_ = sezi_c2_ = 0;
  RemoveDice();
  return true;
}

void CGameView::DrawHandMah() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagOwnHand, 1);
  const std::int16_t me = MeChair();
  // NewContainer has just dropped the old sprites, so the pointers to them must go too, even when
  // there is no own chair and the method ends early.
  own_pictures_.clear();
  s_.raised = s_.dragged = -1;
  if (me < 0) return;
  SetHandMahs(c, D().hands[me], D().hand_counts[me]);
  UpdateHints();
}

void CGameView::SetHandMahs(eng::Node* c, const std::uint8_t* tiles, int n) {
  own_pictures_.clear();
  s_.raised = s_.dragged = -1;
  const float px = Px();
  for (int i = 0; i < n && i < kMaxHandTiles; ++i) {
    if (TileLookOf(tiles[i]) != TileLook::Face) continue;
    eng::Sprite* b = MakeTile(tiles[i], Body::Large, 1.0f, -6, 0);
    if (b == nullptr) continue;
    const eng::Size s = b->ContentSize();
    // Centres the row on a width of 960 at 58 units a tile: 14 tiles give (960 - 812) / 2 + 29 =
    // 103 for the first centre.
    float x = static_cast<float>((960 - 58 * n) / 2) + 29 + i * s.width;
    // A waiting hand has 13, 10, 7 and so on, which leave a remainder of 1. A remainder of 2 means
    // a drawn tile is held, and the last one stands 20 units apart.
    if (n % 3 == 2 && i == n - 1) x += 20;
    b->SetPosition(x * px, (s.height / 2 + 7) * px);
    c->AddChild(b);
    own_pictures_.push_back(b);
  }
}

void CGameView::DrawOtherUserHandMah() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagOtherHands, 0);
  for (int chair = 0; chair < 4; ++chair)
    if (chair != MeChair()) SetOtherHandMahs(c, chair);
}

// Needs the count alone, as the tiles are face down. The end of the row next to the player's melds
// stays put whatever n is, and moves 92 or 75 units away for each meld. Seat 2 is left to
// DrawHandMah.
void CGameView::SetOtherHandMahs(eng::Node* c, int chair) {
  const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
  const int n = D().hand_counts[chair];
  if (seat < 0 || seat == 2 || n == 0) return;
  const int b = D().meld_counts[chair] < 6 ? D().meld_counts[chair] : 0;
  const float px = Px();
  for (int i = 0; i < n; ++i) {
    eng::Sprite* t = eng::Sprite::Create(seat == 0 ? kTileBackOpposite : kTileBackSide);
    if (t == nullptr) continue;
    const float h = t->ContentSize().height;
    eng::Vec2 p;
    const bool drawn = n % 3 == 2;
    if (seat == 0) {
      p = {804.0f - 92 * b - 34 * n + 34 * i, 619 - h / 2};
      // The drawn tile stands apart at the end far from the melds: the left end at the top seat,
      // the upper end on the right and the lower end on the left.
      if (drawn && i == 0) p.x -= 20;
    } else if (seat == 1) {
      t->SetFlipX(true);
      p = {820, 27.0f * n + 75 * b + 175 - 27 * i};
      if (drawn && i == 0) p.y += 20;
    } else {
      p = {153, 543.0f - 75 * b - 27 * i};
      if (drawn && i == n - 1) p.y -= 20;
    }
    t->SetPosition(p.x * px, p.y * px);
    c->AddChild(t);
  }
}

bool CGameView::OnSubComboMah(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnComboMah(data, size));
  DrawComboMahs();
  return true;
}

void CGameView::DrawComboMahs() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagMelds, 0);
  for (int chair = 0; chair < 4; ++chair) SetComboMahs(c, chair);
  UpdateHints();
}

void CGameView::SetComboMahs(eng::Node* c, int chair) {
  const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
  const int m = D().meld_counts[chair];
  if (seat < 0 || m == 0) return;
  const float px = Px();
  const bool lying = seat == 1 || seat == 3;
  const int z = seat == 0 ? 0 : seat == 2 ? 2 : 1;
  for (int j = 0; j < m && j < kMaxMelds; ++j) {
    const MeldPicture pic = ArrangeMeldPicture(D().melds[chair][j]);
    for (int layer = 0; layer < 2; ++layer) {
      const std::uint8_t* places = layer == 0 ? pic.lower : pic.upper;
      for (int t = 0; t < 3; ++t) {
        // Top and right run L1..L3; bottom and left run L3..L1.
        const int place = (seat == 0 || seat == 1) ? t : 2 - t;
        eng::Vec2 at;
        switch (seat) {
          case 0:
            // Each further meld shifts the whole group 5 to the right: with m = 2, meld j = 1
            // begins at 710 + 10 - 95 = 625. The upper layer is 12 higher, so the tiles under it
            // still show.
            at = {710.0f + 5 * m - 95 * j + 29 * t, layer == 0 ? 598.0f : 610.0f};
            break;
          case 1:
            at = {811, 190.0f + 85 * j - 24 * t};
            break;
          case 2:
            at = {75.0f + 95 * j + 29 * t, layer == 0 ? 31.0f : 43.0f};
            break;
          default:
            at = {162, 590.0f - 85 * j - 24 * t};
            break;
        }
        eng::Sprite* tile = MakeTile(places[place], lying ? Body::Lying : Body::Upright, 0.5f, 5,
                                     lying ? 90.0f : 0.0f);
        if (tile == nullptr) continue;
        tile->SetPosition(at.x * px, at.y * px);
        c->AddChild(tile, z);
      }
    }
  }
}

bool CGameView::OnSubMingMah(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnMingMah(data, size));
  // The revealed hands stand on the same spots under another tag, so drawing them would not clear
  // the face-down ones.
  if (bg_ != nullptr) bg_->RemoveChildByTag(kTagOtherHands);
  DrawMingMahs();
  return true;
}

void CGameView::DrawMingMahs() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagRevealed, 0);
  for (int chair = 0; chair < 4; ++chair)
    if (chair != MeChair()) SetMingMahs(c, chair);
}

// Follows the lines of SetOtherHandMahs, but with a step of 29 at the top seat and no gap for a
// drawn tile. The cap at kMaxHandTiles is needed because hands is read here.
void CGameView::SetMingMahs(eng::Node* c, int chair) {
  const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
  const int n = D().hand_counts[chair];
  if (seat < 0 || seat == 2 || n == 0) return;
  const int b = D().meld_counts[chair] < 6 ? D().meld_counts[chair] : 0;
  const float px = Px();
  const bool lying = seat != 0;
  for (int i = 0; i < n && i < kMaxHandTiles; ++i) {
    eng::Sprite* t = MakeTile(D().hands[chair][i], lying ? Body::Lying : Body::Upright, 0.5f, 6,
                              lying ? 90.0f : 0.0f);
    if (t == nullptr) continue;
    const float h = t->ContentSize().height;
    eng::Vec2 p;
    if (seat == 0)
      p = {801.0f - 92 * b - 29 * n + 29 * i, 619 - h / 2};
    else if (seat == 1)
      p = {820, 27.0f * n + 75 * b + 175 - 27 * i};
    else
      p = {153, 543.0f - 75 * b - 27 * i};
    t->SetPosition(p.x * px, p.y * px);
    c->AddChild(t);
  }
}

bool CGameView::OnSubPlayedMah2(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnPlayedMah2(data, size));
  DrawPlayedMahs();
  return true;
}

void CGameView::DrawPlayedMahs() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagDiscards, 0);
  for (int chair = 0; chair < 4; ++chair) SetPlayedMahs(c, chair);
  UpdateHints();
}

void CGameView::SetPlayedMahs(eng::Node* c, int chair) {
  const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
  const int n = D().discard_counts[chair];
  if (seat < 0 || n == 0) return;
  const float px = Px();
  const bool lying = seat == 1 || seat == 3;
  const float turn[4] = {180, -90, 0, 90};
  for (int place = 0; place < n && place < kDiscardPlacesShown; ++place) {
    // Rows hold 11, then 9, then the rest: place 11 is row 1 with k = 0, and place 25 is row 2
    // with k = 5. Later rows lie nearer the middle of the table.
    const int row = place < 11 ? 0 : place < 20 ? 1 : 2;
    const int k = place - (row == 0 ? 0 : row == 1 ? 11 : 20);
    eng::Vec2 at;
    int z = 0;
    switch (seat) {
      case 0:
        at = {626.0f - 29 * row - 29 * k, 464.0f - 33 * row};
        break;
      case 1:
        at = {666.0f - 38 * row, 212.0f + 24 * row + 24 * k};
        // Later tiles lie higher on the screen, so z falls with k and the lower tile covers the
        // one above. At equal height row 1 stays behind row 0: at y 236, row 0 has k = 1 and z 10,
        // row 1 has k = 0 and z 9.
        z = 11 - 2 * row - k;
        break;
      case 2:
        at = {334.0f + 29 * row + 29 * k, row == 0 ? 191.0f : row == 1 ? 225.0f : 259.0f};
        // Rows go up the screen here, so a later row must pass behind the earlier one.
        z = 2 - row;
        break;
      default:
        at = {294.0f + 38 * row, 443.0f - 24 * row - 24 * k};
        break;
    }
    eng::Sprite* t = MakeTile(D().discards[chair][place], lying ? Body::Lying : Body::Upright, 0.5f,
                              5, turn[seat]);
    if (t == nullptr) continue;
    if (D().marks[chair][place] != 0) t->SetColor({225, 200, 200});
    t->SetPosition(at.x * px, at.y * px);
    c->AddChild(t, z);
  }
}

void CGameView::DrawTwoBackMahs() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagTwoBack, 0);
  const float px = Px();
  for (int i = 0; i < 2; ++i) {
    if (TileLookOf(D().back_tiles[i]) != TileLook::Face) continue;
    eng::Sprite* t = MakeTile(D().back_tiles[i], Body::Large, 1.0f, -6, 0);
    if (t == nullptr) continue;
    const eng::Size s = t->ContentSize();
    t->SetScale(0.7f);
    // s is the unscaled size, so half the drawn width is 0.35 * s.width. The left edge comes to 32
    // and the top to 603; with a width of 60 the centres are 53 and 98.
    t->SetPosition((32 + 0.35f * s.width + i * (0.7f * s.width + 3)) * px,
                   (603 - 0.35f * s.height) * px);
    c->AddChild(t);
  }
}

void CGameView::DrawKongBu(const std::uint8_t* tiles) {
  if (bg_ == nullptr) return;
  eng::Node* bar_holder = NewContainer(kTagKongBar, 1);
  eng::Sprite* bar = eng::Sprite::Create("ActionBar.png");
  if (bar == nullptr) return;
  const float px = Px(),
              py = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  const eng::Size s = bar->ContentSize();
  // The bar itself is the container's only child; the container is what tag 30 finds.
  bar->SetPosition((940 - s.width / 2) * px, (s.height / 2 + 110) * px);
  bar_holder->AddChild(bar);
  for (int k = 0; k < 2; ++k) {
    // Both halves of the bar get their rectangle before the tile is tested, so a tile that is not
    // drawn does not leave an old rectangle behind.
    s_.back_rects[k] = eng::Rect{{(940 - s.width + k * s.width / 2) * px, 110 * py},
                                 {s.width / 2 * px, s.height * py}};
    eng::Sprite* t = MakeTile(tiles[k], Body::Upright, 0.5f, 5, 0);
    if (t == nullptr || TileLookOf(tiles[k]) != TileLook::Face) continue;
    t->SetPosition(s.width / 4 - 14 + k * s.width / 2, s.height / 2);
    bar->AddChild(t);
    AddChoiceKeyHint(bar, k, {(k + 1) * s.width / 2 - 14, s.height - 12});
  }
}

void CGameView::DrawPlayingMahs(std::uint16_t chair, std::uint8_t tile) {
  if (bg_ == nullptr) return;
  // Clearing comes before the checks, so a call with INVALID_CHAIR or a tile without a face just
  // takes the last played tile away.
  eng::Node* c = NewContainer(kTagPlaying, 1);
  if (chair == INVALID_CHAIR || TileLookOf(tile) != TileLook::Face) return;
  const int seat = GetDirectionFromChair(chair);
  if (seat < 0) return;
  eng::Sprite* plate = eng::Sprite::Create("PlayingMah_Back.png");
  eng::Sprite* t = MakeTile(tile, Body::Large, 1.0f, -6, 0);
  if (plate == nullptr || t == nullptr) return;
  const eng::Size ps = plate->ContentSize();
  const float h = ps.height;
  const eng::Vec2 at[4] = {
      {480, 530 - h / 2}, {710 - h / 2, 320}, {480, h / 2 + 120}, {h / 2 + 250, 320}};
  plate->SetPosition(at[seat].x * Px(), at[seat].y * Px());
  t->SetPosition(ps.width / 2, ps.height / 2);
  plate->AddChild(t);
  c->AddChild(plate);
}

void CGameView::RemoveDice() {
  if (bg_ == nullptr) return;
  // Several dice can share the tag and GetChildByTag gives one at a time, so the loop runs until
  // none is left.
  while (eng::Node* d = bg_->GetChildByTag(kTagDice)) {
    d->SetVisible(false);
    d->RemoveFromParent();
  }
}
