#include "engine/ui/SystemMessageBox.h"

#include "engine/core/Director.h"
#include "engine/core/Layer.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/render/Renderer.h"

namespace eng {
namespace {
constexpr float kBoxW = 440, kBoxH = 240, kOkW = 140, kOkH = 48;
}

SystemMessageBox::SystemMessageBox() = default;
SystemMessageBox::~SystemMessageBox() = default;

void SystemMessageBox::Show(std::string_view text, std::string_view title) {
  MessageBoxRecord rec{std::string(title), std::string(text)};
  history_.push_back(rec);
  queue_.push_back(std::move(rec));
  if (queue_.size() == 1) built_ = false;
}

void SystemMessageBox::Dismiss() {
  if (queue_.empty()) return;
  queue_.erase(queue_.begin());
  built_ = false;
  pressed_ok_ = false;
  if (!queue_.empty()) Build();
}

void SystemMessageBox::Clear() {
  queue_.clear();
  root_.reset();
  built_ = false;
  pressed_ok_ = false;
}

void SystemMessageBox::Build() {
  Size win = Director::Shared().WinSize();
  built_for_ = win;
  built_ = true;
  root_.reset();
  if (queue_.empty()) return;
  const MessageBoxRecord& rec = queue_.front();
  // Not part of any scene: it is drawn after the running scene and never enters.
  Ref<Node> root(Node::Create());
  root->SetContentSize(win);
  root->AddChild(LayerColor::Create({0, 0, 0, 110}, win.width, win.height));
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
  text->SetPosition(win.width / 2, y0 + kBoxH / 2 + 8);
  root->AddChild(text);
  ok_rect_ = OkButtonRect();
  auto* ok = LayerColor::Create({52, 132, 196, 255}, kOkW, kOkH);
  ok->SetPosition(ok_rect_.origin);
  root->AddChild(ok);
  auto* ok_text = Label::Create("确定", "simhei", 24);
  ok_text->SetPosition(ok_rect_.MidX(), ok_rect_.MidY());
  root->AddChild(ok_text);
  root_ = root;
}

Rect SystemMessageBox::OkButtonRect() const {
  Size win = Director::Shared().WinSize();
  return Rect(win.width / 2 - kOkW / 2, (win.height - kBoxH) / 2 + 18, kOkW, kOkH);
}

void SystemMessageBox::TouchBegan(Touch* t) {
  if (!built_) Build();
  pressed_ok_ = ok_rect_.Contains(t->Location());
}

void SystemMessageBox::TouchEnded(Touch* t) {
  if (!built_) Build();
  bool hit = pressed_ok_ && ok_rect_.Contains(t->Location());
  pressed_ok_ = false;
  if (hit) Dismiss();
}

void SystemMessageBox::Draw(Renderer& r) {
  if (queue_.empty()) return;
  if (!built_ || built_for_ != Director::Shared().WinSize()) Build();
  if (root_) root_->Visit(r, Affine{}, 255);
}

}  // namespace eng
