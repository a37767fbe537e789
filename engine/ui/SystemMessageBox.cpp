/*
 * Keeps a queue of messages and draws the front one from a node tree that belongs to no scene.
 * Changes to the front box or the style only mark the tree stale through built_, and drawing,
 * touches or OkButtonRect then rebuild it; Dismiss builds the next box at once. Build also fills
 * ok_rect_, which the touch handlers test, so drawing and hit testing share one layout.
 */
#include "engine/ui/SystemMessageBox.h"

#include "engine/core/Layer.h"
#include "engine/core/NodeHost.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Renderer.h"

namespace eng {
namespace {
constexpr float kBoxW = 440, kBoxH = 240, kOkW = 140, kOkH = 48;
}

// The header only forward-declares Node, so the code that destroys root_ is compiled here, where
// the type is complete.
SystemMessageBox::SystemMessageBox() = default;
SystemMessageBox::~SystemMessageBox() = default;

void SystemMessageBox::Show(std::string_view text, std::string_view title) {
  MessageBoxRecord rec{std::string(title), std::string(text)};
  history_.push_back(rec);
  queue_.push_back(std::move(rec));
  // Only a box that lands at the front needs a new tree; one queued behind another leaves the
  // picture on screen as it is.
  if (queue_.size() == 1) built_ = false;
}

void SystemMessageBox::Dismiss() {
  if (queue_.empty()) return;
  queue_.erase(queue_.begin());
  built_ = false;
  pressed_ok_ = false;
  // After the last box the old tree stays in root_ but is not drawn, as Draw looks at the queue
  // first.
  if (!queue_.empty()) Build();
}

void SystemMessageBox::Clear() {
  queue_.clear();
  root_.reset();
  ok_normal_ = ok_pressed_ = nullptr;
  built_ = false;
  pressed_ok_ = false;
}

void SystemMessageBox::SetStyle(MessageBoxStyle style) {
  style_ = std::move(style);
  built_ = false;
}

void SystemMessageBox::Build() {
  Size win = Host().WinSize();
  built_for_ = win;
  // Set before the empty-queue return, so an empty queue counts as built too.
  built_ = true;
  root_.reset();
  // Both pointers refer to nodes owned by the tree just released, so they must be cleared with it.
  ok_normal_ = ok_pressed_ = nullptr;
  if (queue_.empty()) return;
  const MessageBoxRecord& rec = queue_.front();
  // Not part of any scene: it is drawn after the running scene and never enters.
  Ref<Node> root(Node::Create());
  root->SetContentSize(win);
  root->AddChild(LayerColor::Create({0, 0, 0, 110}, win.width, win.height));
  if (style_.panel.empty() || !BuildStyled(root.get(), rec, win)) BuildPlain(root.get(), rec, win);
  root_ = root;
  // A rebuild during a press, after a window resize for example, gives the new button the held
  // look again.
  ShowPressed();
}

bool SystemMessageBox::BuildStyled(Node* root, const MessageBoxRecord& rec, Size win) {
  Sprite* panel = Sprite::Create(style_.panel);
  Sprite* ok = style_.button.empty() ? nullptr : Sprite::Create(style_.button);
  // Checked before anything is added to root, so BuildPlain can start on the same root with
  // nothing but the dimming layer in it. A style without a button picture also ends here.
  if (!panel || !ok) return false;
  const Size ps = panel->ContentSize(), bs = ok->ContentSize();
  const float x0 = (win.width - ps.width) / 2, y0 = (win.height - ps.height) / 2;
  panel->SetPosition(win.width / 2, win.height / 2);
  root->AddChild(panel);
  float title_y = y0 + ps.height - 30;
  if (!style_.title_back.empty()) {
    if (Sprite* back = Sprite::Create(style_.title_back)) {
      // Straddles the top edge, as the popups' ribbons do.
      const float h = back->ContentSize().height;
      // With h = 60 the centre lies 24 below the panel's top, so the picture reaches from 54 below
      // the edge to 6 above it; the title then sits 22 below the edge.
      back->SetPosition(win.width / 2, y0 + ps.height - h / 2 + 6);
      root->AddChild(back);
      title_y = y0 + ps.height - h / 2 + 8;
    }
  }
  auto* title = Label::Create(rec.title, "simhei", 24);
  title->SetColor(style_.title_color);
  title->SetPosition(win.width / 2, title_y);
  root->AddChild(title);
  // The text fills what the title and the button leave of the panel.
  const float text_bottom = y0 + 24 + bs.height + 8, text_top = y0 + ps.height - 52;
  auto* text = Label::Create(rec.text, "simhei", 24, {ps.width - 80, text_top - text_bottom},
                             HAlign::Center, VAlign::Center);
  text->SetColor(style_.text_color);
  text->SetPosition(win.width / 2, (text_top + text_bottom) / 2);
  root->AddChild(text);
  ok_rect_ = Rect(win.width / 2 - bs.width / 2, y0 + 24, bs.width, bs.height);
  ok->SetPosition(ok_rect_.MidX(), ok_rect_.MidY());
  root->AddChild(ok);
  ok_normal_ = ok;
  if (!style_.button_pressed.empty()) {
    if (Sprite* pressed = Sprite::Create(style_.button_pressed)) {
      pressed->SetPosition(ok_rect_.MidX(), ok_rect_.MidY());
      root->AddChild(pressed);
      ok_pressed_ = pressed;
    }
  }
  return true;
}

void SystemMessageBox::BuildPlain(Node* root, const MessageBoxRecord& rec, Size win) {
  float x0 = (win.width - kBoxW) / 2, y0 = (win.height - kBoxH) / 2;
  auto* border = LayerColor::Create({120, 84, 50, 255}, kBoxW + 4, kBoxH + 4);
  border->SetPosition(x0 - 2, y0 - 2);
  root->AddChild(border);
  auto* panel = LayerColor::Create({250, 243, 228, 255}, kBoxW, kBoxH);
  panel->SetPosition(x0, y0);
  root->AddChild(panel);
  auto* title = Label::Create(rec.title, "simhei", 26);
  title->SetColor({78, 36, 15});
  title->SetPosition(win.width / 2, y0 + kBoxH - 28);
  root->AddChild(title);
  auto* text =
      Label::Create(rec.text, "simhei", 22, {kBoxW - 40, 100}, HAlign::Center, VAlign::Center);
  text->SetColor({60, 40, 30});
  // Measured from the box's bottom, the text area spans 78 to 178, clear of the button, which
  // spans 18 to 66.
  text->SetPosition(win.width / 2, y0 + kBoxH / 2 + 8);
  root->AddChild(text);
  ok_rect_ = Rect(win.width / 2 - kOkW / 2, y0 + 18, kOkW, kOkH);
  auto* ok = LayerColor::Create({52, 132, 196, 255}, kOkW, kOkH);
  ok->SetPosition(ok_rect_.origin);
  root->AddChild(ok);
  auto* ok_text = Label::Create(style_.ok_text, "simhei", 24);
  ok_text->SetPosition(ok_rect_.MidX(), ok_rect_.MidY());
  root->AddChild(ok_text);
}

// The plain look leaves ok_normal_ null, so a press changes nothing there.
void SystemMessageBox::ShowPressed() {
  if (ok_normal_ == nullptr || style_.panel.empty()) return;
  if (ok_pressed_ != nullptr) {
    ok_pressed_->SetVisible(pressed_ok_);
    ok_normal_->SetVisible(!pressed_ok_);
  } else {
    ok_normal_->SetColor(pressed_ok_ ? Color3{190, 190, 190} : Color3{255, 255, 255});
  }
}

Rect SystemMessageBox::OkButtonRect() {
  if (!built_ || built_for_ != Host().WinSize()) Build();
  return ok_rect_;
}

void SystemMessageBox::TouchBegan(Touch* t) {
  if (!built_) Build();
  pressed_ok_ = ok_rect_.Contains(t->Location());
  ShowPressed();
}

void SystemMessageBox::TouchEnded(Touch* t) {
  if (!built_) Build();
  // A click must begin and end on the button; sliding off and back before the release still
  // counts.
  bool hit = pressed_ok_ && ok_rect_.Contains(t->Location());
  pressed_ok_ = false;
  // Comes before Dismiss, which replaces the tree these button nodes belong to.
  ShowPressed();
  if (hit) Dismiss();
}

void SystemMessageBox::Draw(Renderer& r) {
  if (queue_.empty()) return;
  if (!built_ || built_for_ != Host().WinSize()) Build();
  if (root_) root_->Visit(r, Affine{}, 255);
}

}  // namespace eng
