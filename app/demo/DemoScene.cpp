/*
 * Builds one scene that shows the engine's node types side by side: buttons, text, atlases,
 * batches, sprites with actions, scrolling and clipping. Create stores the click callback and
 * calls Build, which hangs the visible parts on a single design-size layer fitted to the window.
 * After that the scene runs on its actions and callbacks: the menu item, a one-second timer,
 * touches and the back key.
 */
#include "app/demo/DemoScene.h"

#include <cstdio>

#include "engine/Engine.h"

namespace mjapp {
namespace {
// Positions on the main layer are in this frame, whatever the window's size; those inside the
// panel, the clip node and the scroll row are relative to their parent.
constexpr float kDesignW = 960, kDesignH = 640;

// Returns the label, already owned by `parent`, so that a caller can recolour it or change its
// text later.
eng::Label* Caption(eng::Node* parent, const char* text, float x, float y, float size = 18) {
  eng::Label* l = eng::Label::Create(text, "simhei", size);
  l->SetColor({255, 240, 200});
  l->SetPosition(x, y);
  parent->AddChild(l, 5);
  return l;
}
}  // namespace

// The scene is autoreleased, so the caller must run or retain it to keep it. An empty on_click is
// fine, as the menu callback tests it before the call.
DemoScene* DemoScene::Create(std::function<void()> on_click) {
  auto* s = eng::MakeAutoreleased<DemoScene>();
  s->on_click_ = std::move(on_click);
  if (!s->Build()) return nullptr;
  return s;
}

// A picture that cannot be loaded only drops its own part (the background gets a plain colour
// instead), so Build still returns true.
bool DemoScene::Build() {
  eng::Size win = eng::Director::Shared().WinSize();
  // Like every full-screen layer of the client: the design frame scaled to the window.
  eng::Layer* layer = eng::Layer::Create();
  layer->SetContentSize({kDesignW, kDesignH});
  // Width and height scale separately, so a window of another shape stretches the picture instead
  // of leaving bars.
  layer->SetScale(win.width / kDesignW, win.height / kDesignH);
  // Counts on the layer scaling about its middle. In a 1920x1280 window the scale is 2 and the
  // offset (480, 320); growing by 480 and 320 on each side then fills the window exactly.
  layer->SetPosition((win.width - kDesignW) / 2, (win.height - kDesignH) / 2);
  AddChild(layer, 0, kLayer);

  if (eng::Sprite* bg = eng::Sprite::Create("bg.png")) {
    bg->SetPosition(kDesignW / 2, kDesignH / 2);
    layer->AddChild(bg, -10);
  } else {
    layer->AddChild(eng::LayerColor::Create({20, 70, 50, 255}, kDesignW, kDesignH), -10);
  }
  eng::Label* title = eng::Label::Create("麻将引擎演示", "simhei", 36);
  title->SetPosition(kDesignW / 2, 600);
  layer->AddChild(title, 5);

  // Menu with one picture button.
  eng::Menu* menu = eng::Menu::Create();
  menu->SetContentSize({kDesignW, kDesignH});
  eng::MenuItem* login =
      eng::MenuItemImage::Create("btLogin_Nor.png", "btLogin_Sel.png", [this](eng::Node*) {
        std::printf("demo: menu item activated\n");
        std::fflush(stdout);
        eng::Audio::Shared().PlayEffect("boy/11.mp3");
        eng::ShowMessageBox("菜单项已点击", "提示");
        if (on_click_) on_click_();
      });
  if (login) {
    login->SetPosition(kLoginX, kLoginY);
    menu->AddChild(login, 0, kLoginItem);
  }
  layer->AddChild(menu, 10, kMenu);

  // Text box on a nine-slice picture.
  if (eng::TextBox* box = eng::TextBox::Create({260, 45}, "EditBoxbg.png")) {
    box->SetFont("simhei", 26);
    box->SetFontColor({0, 0, 0});
    box->SetPlaceholder("点击输入帐号");
    box->SetPlaceholderColor({7, 189, 224});
    box->SetMaxLength(16);
    box->SetPosition(kLoginX, 440);
    layer->AddChild(box, 5, kTextBox);
  }

  // Character atlases: the clock digits and a signed score ('/' plus, '.' minus).
  if (eng::CharAtlas* clock = eng::CharAtlas::Create("15", "Timer_num.png", 23, 38, '0')) {
    clock->SetPosition(50, 345);
    layer->AddChild(clock, 5, kClock);
  }
  // The atlas starts at '.', which '/' and '0' to '9' follow directly in ASCII, so "/120" picks
  // cells 1, 3, 4 and 2.
  if (eng::CharAtlas* score = eng::CharAtlas::Create("/120", "ScoreNum2.png", 17, 22, '.')) {
    score->SetPosition(140, 352);
    layer->AddChild(score, 5);
  }
  Caption(layer, "字符图集", 160, 320);

  // A label that wraps in its box, left and top aligned.
  eng::Label* wrapped =
      eng::Label::Create("长文本在框内自动换行，左对齐，顶部对齐。Text wraps too.", "simhei", 20,
                         {260, 100}, eng::HAlign::Left, eng::VAlign::Top);
  // With the anchor at the top left, the position is that corner: the 260x100 box runs from (30,
  // 290) right to 290 and down to 190.
  wrapped->SetAnchorPoint({0, 1});
  wrapped->SetPosition(30, 290);
  layer->AddChild(wrapped, 5);

  // A batch of tiles that share one picture.
  if (eng::SpriteBatch* batch = eng::SpriteBatch::Create("card_1_1.png")) {
    for (int i = 0; i < 5; ++i) {
      // Made from the batch's own texture, since the children of a batch are drawn from one shared
      // picture.
      eng::Sprite* s = eng::Sprite::CreateWithTexture(batch->GetTexture());
      // Centres run from 380 to 588, so the caption at 484 sits in the middle.
      s->SetPosition(380 + 52 * i, 500);
      batch->AddChild(s);
    }
    layer->AddChild(batch, 1);
    Caption(layer, "精灵批次", 484, 450);
  }
  // Sprites: a rectangle of a picture, mirrored, tinted, faded, turning.
  if (eng::Sprite* half = eng::Sprite::Create("card_2_5.png", eng::Rect(0, 0, 50, 34))) {
    half->SetPosition(380, 390);
    layer->AddChild(half, 1);
  }
  for (int i = 0; i < 2; ++i) {
    if (eng::Sprite* back = eng::Sprite::Create("UserMah_1.png")) {
      back->SetFlipX(i == 1);
      back->SetPosition(430 + 30 * i, 390);
      layer->AddChild(back, 1);
    }
  }
  if (eng::Sprite* tinted = eng::Sprite::Create("card_3_3.png")) {
    tinted->SetColor({255, 120, 120});
    tinted->SetPosition(530, 390);
    layer->AddChild(tinted, 1);
  }
  if (eng::Sprite* faded = eng::Sprite::Create("card_4_1.png")) {
    faded->SetPosition(590, 390);
    layer->AddChild(faded, 1);
    // Two seconds a cycle. It ends at the full 255 it started from, so the repeat shows no jump.
    faded->RunAction(eng::RepeatForever::Create(
        eng::Sequence::Create({eng::FadeTo::Create(1.0f, 60), eng::FadeTo::Create(1.0f, 255)})));
  }
  if (eng::Sprite* spin = eng::Sprite::Create("loading_part1.png")) {
    spin->SetPosition(650, 390);
    layer->AddChild(spin, 1);
    // A full turn ends at the starting angle and the easing slows both ends, so the repeats join
    // smoothly.
    spin->RunAction(
        eng::RepeatForever::Create(eng::EaseSineInOut(eng::RotateBy::Create(2.0f, 360))));
  }
  Caption(layer, "区域 / 镜像 / 着色 / 淡入淡出 / 旋转", 515, 340);

  // A scroll view of tiles, clipped to its 300x90 window, drifting back and forth.
  eng::ScrollView* scroll = eng::ScrollView::Create({300, 90});
  scroll->SetDirection(eng::ScrollDirection::Horizontal);
  eng::Node* row = scroll->Container();
  // Twelve tiles of 52 make the row 624 wide, wider than the 300 window; the drift below depends
  // on this width.
  row->SetContentSize({12 * 52.0f, 90});
  for (int i = 0; i < 12; ++i) {
    char name[32];
    // The first nine names differ, then they repeat: i = 9 gives card_1_1 again, as i = 0 did.
    std::snprintf(name, sizeof name, "card_%d_%d.png", 1 + i % 3, 1 + i % 9);
    if (eng::Sprite* s = eng::Sprite::Create(name)) {
      // 26 is half a tile's step, so each tile is centred in its slot; a picture that fails to
      // load leaves its slot empty.
      s->SetPosition(26 + 52.0f * i, 45);
      row->AddChild(s);
    }
  }
  scroll->SetPosition(340, 190);
  eng::LayerColor* shade = eng::LayerColor::Create({0, 0, 0, 90}, 300, 90);
  // A sibling below the scroll view, not a child of its row, so the backdrop stays put while the
  // tiles move.
  shade->SetPosition(340, 190);
  layer->AddChild(shade, 0);
  layer->AddChild(scroll, 1, kScroll);
  // The far end is 300 - 624 = -324, where the row's right edge meets the window's. Change it
  // along with the tile count, the step or the window width.
  row->RunAction(eng::RepeatForever::Create(
      eng::Sequence::Create({eng::EaseInOut(eng::MoveTo::Create(3.0f, {-324, 0}), 2),
                             eng::EaseInOut(eng::MoveTo::Create(3.0f, {0, 0}), 2)})));
  Caption(layer, "滚动视图（裁剪）", 490, 170);

  // Right column: a colour layer with a clock and a touch read-out.
  eng::LayerColor* panel = eng::LayerColor::Create({0, 0, 0, 120}, 250, 330);
  panel->SetPosition(690, 150);
  layer->AddChild(panel, 2);
  eng::Label* clock_text = Caption(panel, "计时：0 秒", 125, 300, 22);
  Schedule(
      "clock",
      [this, clock_text](float) {
        // Counts calls of the timer, not clock time. The label is captured as a plain pointer, so
        // it must stay in the panel as long as this timer runs.
        char buf[32];
        std::snprintf(buf, sizeof buf, "计时：%d 秒", ++seconds_);
        clock_text->SetString(buf);
      },
      1.0f);
  eng::Label* touch_text = Caption(panel, "触摸：—", 125, 260, 22);
  touch_text->SetTag(kTouchLabel);
  if (eng::NineSlice* frame = eng::NineSlice::Create("EditBoxbg.png")) {
    frame->SetPreferredSize({200, 120});
    frame->SetPosition(125, 150);
    panel->AddChild(frame, 1);
    // Dark text, because the default pale caption colour is meant for dark ground; at order 5 it
    // lies over the frame at 1.
    Caption(panel, "九宫格拉伸", 125, 150, 22)->SetColor({40, 40, 40});
  }
  // A clipped subtree: a big tile cut to a window rectangle of the panel.
  eng::Node* clip = eng::Node::Create();
  clip->SetContentSize({200, 50});
  clip->SetPosition(25, 20);
  clip->SetClipToBounds(true);
  panel->AddChild(clip, 1);
  if (eng::Sprite* big = eng::Sprite::Create("card_1_9.png")) {
    // Three times its size around the middle of the 200x50 window, so the tile overflows and the
    // cut can be seen.
    big->SetScale(3);
    big->SetPosition(100, 25);
    clip->AddChild(big);
  }

  // Touches anywhere else show where they landed; the back key asks as the login does.
  SetTouchCallbacks({.began = [touch_text, layer](eng::Touch* t) {
    // Converted to the layer's space, so the read-out is in the 960x640 frame: the middle of the
    // window reads 480, 320 at any window size.
    eng::Vec2 p = layer->ConvertTouchToNodeSpace(t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "触摸：%d, %d", static_cast<int>(p.x), static_cast<int>(p.y));
    touch_text->SetString(buf);
    // The touch is not claimed, as only the point where it landed is wanted.
    return false;
  }});
  SetTouchEnabled(true);
  SetBackKeyCallback([] { eng::ShowMessageBox("您确定要退出吗?", "提 示"); });
  SetBackKeyEnabled(true);
  return true;
}

}  // namespace mjapp
