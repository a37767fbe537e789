// The sizes the layouts assume, read from the PNG headers (tools/assets/CONSTRAINTS.md says
// where each rule comes from).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetFiles.h"

namespace mj::assets_test {
namespace {

// Reads one picture's size and records a failure if it cannot. ASSERT_TRUE needs a function
// returning void, so this uses EXPECT_TRUE and hands back a default PngSize. Callers can use the
// result without a check: the test has already failed by then, and the remaining rules still run.
PngSize Size(const std::string& name) {
  auto size = ReadPngSize(ReadFile(AssetDir() / name));
  EXPECT_TRUE(size) << name << " is missing or not a PNG";
  return size.value_or(PngSize{});
}

// Marks a dimension that a rule leaves open. No picture has a negative size, so it cannot be
// mistaken for a real one.
constexpr int kAny = -1;

// One row of the table below. The reason is printed with a failure, so whoever changes a picture
// learns which layout depends on it.
struct Exact {
  const char* name;
  int width;
  int height;
  const char* why;
};

TEST(AssetsSizes, ExactSizesTheLayoutsRelyOn) {
  // Atlas widths are written as cells times cell width, so the character count stays visible:
  // "0123456789-" has 11 characters, and at 19 pixels each ScoreNum.png must be 209 wide. Adding a
  // character to an atlas means changing the first factor.
  const Exact rules[] = {
      {"loadMidbg.png", 960, 640, "its size becomes the picture size and the proportions"},
      {"bg.png", 960, 640, "full-screen background (login, lobby, result window)"},
      {"loadbg.png", 960, 640, "full-screen loading background"},
      {"Tablebg.png", 960, 640, "full-screen table"},
      {"Defaultlandscape.png", 960, 640, "room background, scaled by window / design size"},
      {"privateroombg.png", 960, 640, "private-table window, controls at H - 45 .. H - 160"},
      {"registerbg.png", 960, 640, "check button at (790, 475) beside the box at half h + 155"},
      {"ModifyBg.png", 960, 640, "the same layout as the registration panel"},
      {"UserInfo.png", 960, 640, "return button 615 from the bottom, centred at 480"},
      {"ShopBg.png", 960, 640, "return button 628 from the bottom, top-up at (480, 320)"},
      {"tipmodifybg.png", 960, 640, "modify button centred on 480, close button left edge 710"},
      {"ScoreWindowbg.png", 960, 640,
       "win banners on the window line up with numbers on the sheet"},
      // Character atlases: cells side by side, in the order the screens give.
      {"ScoreNum.png", 11 * 19, 22, "\"0123456789-\", 19x22"},
      {"ScoreNum2.png", 12 * 17, 22, "\"./0123456789\", 17x22"},
      {"ScoreNum3.png", 11 * 36, 49, "\"0123456789-\", 36x49"},
      {"Timer_num.png", 10 * 23, 38, "\"0123456789\", 23x38"},
      {"onlineNum.png", 10 * 18, 16, "\"0123456789\", 18x16"},
      {"ranknum.png", 10 * 15, 22, "\"0123456789\", 15x22"},
      {"UserScoreNum.png", 11 * 19, 26, "\"0123456789-\", 19x26"},
      {"TaskJiangNum.png", 10 * 14, 20, "\"0123456789\", 14x20"},
      {"SendTimeNum.png", 11 * 7, 10, "\"0123456789:\", 7x10"},
      // Tiles and the table.
      {"handcardbg.png", 58, kAny, "own hand laid out 58 apart"},
      {"cardv_w.png", 29, kAny, "wall, melds and discards step by 29"},
      {"cardh_w.png", kAny, 24, "side wall, melds and discards step by 24"},
      {"sz_ani.png", 5 * 108, 130, "five dice frames of 108x130"},
      {"Facebg_H.png", 148, 52, "face rectangles 148x52 at the top and bottom seats"},
      {"Facebg_V.png", 70, 106, "face rectangles 70x106 at the side seats"},
  };
  for (const auto& r : rules) {
    const auto size = Size(r.name);
    // Width and height are checked apart, since a rule may fix only one: handcardbg.png must be 58
    // wide at whatever height, cardh_w.png 24 high at whatever width.
    if (r.width != kAny) {
      // The header sizes are unsigned and the table holds int because of kAny, so the cast lets
      // both sides compare as int.
      EXPECT_EQ(int(size.width), r.width) << r.name << ": " << r.why;
    }
    if (r.height != kAny) {
      EXPECT_EQ(int(size.height), r.height) << r.name << ": " << r.why;
    }
  }
}

// Holds every picture against the first one, which is enough to prove them all equal. The list
// must not be empty, because front() on an empty vector is undefined.
void ExpectAllSameSize(const std::vector<std::string>& names) {
  const auto first = Size(names.front());
  for (const auto& n : names) {
    const auto s = Size(n);
    EXPECT_TRUE(s.width == first.width && s.height == first.height)
        << n << " is " << s.width << "x" << s.height << ", " << names.front() << " is "
        << first.width << "x" << first.height;
  }
}

// Expands a pattern with one %d over from to to, both included: "sz_%d.png" with 1 and 6 gives six
// names. If from is above to the result is empty, which ExpectAllSameSize must not be given.
std::vector<std::string> Numbered(const char* fmt, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, i);
    out.push_back(buf);
  }
  return out;
}

// Gives 68 names, 34 for each set. The suit and rank limits repeat those in PictureNames, so a
// change to the tile set has to be made in both places.
std::vector<std::string> TileFaces() {
  std::vector<std::string> out;
  // Both sets: the high-contrast faces go on the same bodies.
  for (const char* set : {"card_", "card_hc_"})
    for (int suit = 1; suit <= 4; ++suit)
      for (int rank = 1; rank <= (suit == 4 ? 7 : 9); ++rank)
        out.push_back(set + std::to_string(suit) + "_" + std::to_string(rank) + ".png");
  return out;
}

TEST(AssetsSizes, FamiliesShareOneSize) {
  // One size across both sets is what allows the fit test below to measure card_1_1.png alone.
  ExpectAllSameSize(TileFaces());
  ExpectAllSameSize({"cardv_w.png", "cardV_0_0.png"});  // face-down drawn where a body would be
  ExpectAllSameSize({"cardh_w.png", "cardH_0_0.png"});
  ExpectAllSameSize(Numbered("RoomItem_%d.png", 0, 3));
  ExpectAllSameSize(Numbered("sz_%d.png", 1, 6));
  // The four directions are held together in two pairs, 0 with 2 and 1 with 3; the pairs may
  // differ from each other in size.
  ExpectAllSameSize({"Direction_0.png", "Direction_2.png"});
  ExpectAllSameSize({"Direction_1.png", "Direction_3.png"});
  ExpectAllSameSize({"UserFace_1.png", "UserFace_2.png"});
  ExpectAllSameSize({"UserCenterFace_1.png", "UserCenterFace_2.png"});
  ExpectAllSameSize({"CharMsgL.png", "CharMsgR.png"});
  ExpectAllSameSize(Numbered("expression/face_%d.png", 1, 40));
  ExpectAllSameSize(Numbered("load_card_%d.png", 1, 5));
  // Both task tables go into one list, so all 20 pictures must agree, not just the ten within a
  // table.
  auto tasks = Numbered("task_1_%d.png", 1, 10);
  for (auto& n : Numbered("task_2_%d.png", 1, 10)) tasks.push_back(n);
  ExpectAllSameSize(tasks);
}

TEST(AssetsSizes, TileFacesFitEveryBody) {
  const auto face = Size("card_1_1.png"), hand = Size("handcardbg.png"),
             upright = Size("cardv_w.png"), lying = Size("cardh_w.png");
  // Full size on the hand body, half size on the small ones, turned 90 degrees on the lying one.
  EXPECT_LE(face.width, hand.width);
  EXPECT_LE(face.height, hand.height);
  // The halves round down, but the hand body already caps the width: at the required 58 it allows
  // a face of 58, whose half is 29, exactly the required width of cardv_w.png.
  EXPECT_LE(face.width / 2, upright.width);
  EXPECT_LE(face.height / 2, upright.height);
  // After the quarter turn the face's height runs along the body's width, hence the crossed
  // dimensions.
  EXPECT_LE(face.height / 2, lying.width);
}

TEST(AssetsSizes, LobbyAndRoomListFit) {
  // Stands for all four room items, which FamiliesShareOneSize holds to one size.
  const auto item = Size("RoomItem_0.png");
  // Four items at 220 take 880 of the 920-wide view. A wider item would run into its neighbour.
  EXPECT_LE(item.width, 220u) << "items stand 220 apart, four to a page";
  EXPECT_LE(item.height, 340u) << "the room list view is 340 high";
  for (const auto& n : Numbered("%d.png", 1, 8)) EXPECT_LE(Size(n).width, item.width) << n;
  EXPECT_LE(Size("matchname.png").width, item.width);
  EXPECT_LE(Size("PrivateRoomName.png").width, item.width);
  const auto highlight = Size("SelectRoom.png");
  // The highlight must be at least as large as the item in both directions, so that it covers the
  // item's full area.
  EXPECT_GE(highlight.width, item.width);
  EXPECT_GE(highlight.height, item.height);
  EXPECT_GE(Size("RoomListBk.png").width, 21u + 920u) << "the 920-wide view sits at x 21";
  // The face is centred 25 in from the back's left edge and the name box starts at fw + 10.
  const auto face = Size("UserFace_1.png"), back = Size("Facebg_H.png");
  // With its centre 25 from the edge, a face 48 wide starts 1 pixel inside the back. The next line
  // reaches the same limit from the other side: 48 + 10 + 90 = 148, the exact width required of
  // Facebg_H.png.
  EXPECT_LE(face.width, 48u);
  EXPECT_LE(face.width + 10 + 90, back.width);
  EXPECT_LE(face.height, back.height);
}

TEST(AssetsSizes, PopupControlsLieOnTheirPanels) {
  struct Control {
    const char* panel;
    const char* control;
    int x, y;  // centre of the control on the panel, origin bottom left
  } controls[] = {
      {"bankbg.png", "bt_closed_0.png", 545, 330},
      {"bankbg.png", "btBankOKNor.png", 475, 95},
      {"bankbg.png", "btBankOutNor.png", 135, 290},
      {"game04.png", "bt_closed_0.png", 550, 390},
      {"popcreatebg.png", "bt_closed_0.png", 566, 308},
      {"popcreatebg.png", "btCreateOkNor.png", 300, 90},
      {"registerbg.png", "btCheckName_Nor.png", 790, 475},
      {"registerbg.png", "btRegister_Nor.png", 480, 100},
      {"UserInfo.png", "btModifyNor.png", 195, 302},
  };
  // Measuring the normal picture is enough for these buttons, because the AssetsButtons test holds
  // the pressed one to the same size.
  for (const auto& c : controls) {
    const auto p = Size(c.panel), k = Size(c.control);
    // Half the control on each side of its centre must stay within the panel. For the check button
    // at (790, 475) on a 960x640 panel, that leaves at most 170 to the right and 165 upwards. The
    // casts matter: in unsigned arithmetic a control past the left or bottom edge would wrap to a
    // huge number and pass the test against 0.
    EXPECT_TRUE(c.x - int(k.width) / 2 >= 0 && c.x + int(k.width) / 2 <= int(p.width) &&
                c.y - int(k.height) / 2 >= 0 && c.y + int(k.height) / 2 <= int(p.height))
        << c.control << " at (" << c.x << ", " << c.y << ") leaves " << c.panel << " (" << p.width
        << "x" << p.height << ")";
  }
  // The rank list (510x248 at (40, 30)) and the chat panels (625x340 at (14, 24)).
  EXPECT_GE(Size("game04.png").width, 40u + 510u);
  // Offset plus extent gives the smallest panel that holds the list: 550 wide and 278 high.
  EXPECT_GE(Size("game04.png").height, 30u + 248u);
  const auto chat = Size("ChartBg.png");
  EXPECT_GE(chat.width, 14u + 625u);
  // The three parts stack from the bottom: 24 + 340 + 88 = 452.
  EXPECT_GE(chat.height, 24u + 340u + 88u) << "tabs hang 88 below the top edge";
  EXPECT_LE(Size("CharMsgbg.png").width, 625u);
  EXPECT_LE(Size("text_bg21.png").width, 510u);
}

TEST(AssetsSizes, TableLayoutFits) {
  for (const char* b : {"btChi.png", "btPeng.png", "btGang.png", "btHu.png", "btGuo.png"})
    EXPECT_LE(Size(b).width, 150u) << b << ": claim buttons stand 150 apart";
  // Kong bar: tile k centred at w/4 - 14 + k w/2 must keep half a body inside the bar.
  const auto bar = Size("ActionBar.png"), body = Size("cardv_w.png");
  // Tile 0 stands furthest left, so its left edge is the one to check. With a body 29 wide the bar
  // needs w/4 >= 28.5, so at least 114. Dividing by 4.0 keeps the fraction and lets the result go
  // negative; unsigned arithmetic would wrap instead.
  EXPECT_GE(bar.width / 4.0 - 14 - body.width / 2.0, 0.0);
  EXPECT_GE(bar.height, body.height);
  EXPECT_GE(Size("GameSetBg.png").height, 450u + Size("btMenu_Nor.png").height)
      << "the settings button slides 450 below the menu button";
  const auto face = Size("expression/face_1.png"), cell = Size("Experssionbg.png");
  EXPECT_LE(face.width, cell.width);
  EXPECT_LE(face.height, 75u) << "a bubble's content area is 230x75";
  // Win line: banner 1 from 165 before the number at 333, banner 2 from 420, 3 from 516
  // before the number at 580.
  EXPECT_LE(Size("ScoreViewFont_1.png").width, 333u - 165u);
  // Each banner may fill the gap up to whatever follows it: 168 for the first, 96 for the second
  // and 64 for the third.
  EXPECT_LE(Size("ScoreViewFont_2.png").width, 516u - 420u);
  EXPECT_LE(Size("ScoreViewFont_3.png").width, 580u - 516u);
  // The text may use the panel's width less 18 + 65 = 83. One task picture stands for all 20,
  // which share a size.
  EXPECT_LE(Size("task_1_1.png").width + 18 + 65, Size("JiangQuanBg.png").width)
      << "task text from x 18 up to the numbers at panel width - 65";
  // The countdown "00:00" sits at (18, 2) in the gift button.
  EXPECT_GE(Size("SendGift.png").width, 18u + 5 * 7u);
}

}  // namespace
}  // namespace mj::assets_test
