/*
 * Assembles a modal box from separately set parts and closes it when a button is pressed. The
 * parts are held by retained pointers from the moment they are set, but they become children in
 * Layout, which OnEnter runs; until then a caller can set text, buttons and background in any
 * order. A press goes from the menu item through OnButton to the stored callback, and then the box
 * removes itself from its parent.
 */
#include "Classes/ui/ModalDialogLayer.h"

#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"
#include "engine/ui/Menu.h"

namespace {
template <class T>
void Swap(T*& slot, T* next) {
  // Retains before releasing, so setting the part that is already held cannot drop its last
  // reference in between.
  if (next) next->Retain();
  if (slot) slot->Release();
  slot = next;
}
}  // namespace

ModalDialogLayer* ModalDialogLayer::create() {
  return create(nullptr);
}

ModalDialogLayer* ModalDialogLayer::create(const char* picture) {
  auto* box = eng::MakeAutoreleased<ModalDialogLayer>();
  return box->init(picture) ? box : nullptr;
}

ModalDialogLayer::~ModalDialogLayer() {
  Swap<eng::Menu>(menu_, nullptr);
  Swap<eng::Sprite>(background_, nullptr);
  Swap<eng::Label>(title_, nullptr);
  Swap<eng::Label>(content_, nullptr);
}

bool ModalDialogLayer::init(const char* picture) {
  SetContentSize({0, 0});
  // addButton and Layout use menu_ without a null check, so it is set before anything else and
  // must not be replaced by null.
  setMenuButton(eng::Menu::Create());
  menu_->SetPosition(0, 0);
  if (picture != nullptr) {
    eng::Sprite* bg = eng::Sprite::Create(picture);
    if (bg == nullptr) return false;
    setSpriteBackGround(bg);
  }
  SetTouchPriority(eng::kMenuTouchPriority);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
  return true;
}

void ModalDialogLayer::setTitle(const char*, int) {}

void ModalDialogLayer::setContentText(const char* text, int font_size, int margin, int margin_top) {
  margin_ = margin;
  margin_top_ = margin_top;
  eng::Label* label = eng::Label::Create(text ? text : "", "simhei", static_cast<float>(font_size),
                                         {360, 110}, eng::HAlign::Center, eng::VAlign::Center);
  label->SetColor({78, 36, 15});
  // Takes the old label off the box before its reference is given up. The new one gets its place
  // and parent in Layout, at the next OnEnter.
  if (content_ && content_->Parent() == this) content_->RemoveFromParent();
  setLabelContentText(label);
}

bool ModalDialogLayer::addButton(const char* normal_picture, const char* pressed_picture,
                                 const char* title, int tag) {
  eng::MenuItemImage* item = eng::MenuItemImage::Create(
      normal_picture, pressed_picture, [this](eng::Node* sender) { OnButton(sender); });
  if (item == nullptr) return false;
  item->SetTag(tag);
  if (title != nullptr && *title != '\0') {
    eng::Label* label = eng::Label::Create(title, "simhei", 20);
    label->SetColor({0, 0, 0});
    const eng::Size s = item->ContentSize();
    label->SetPosition(s.width / 2, s.height / 2);
    item->AddChild(label);
  }
  menu_->AddChild(item, 0, tag);
  ++buttons_;
  return true;
}

void ModalDialogLayer::setMenuButton(eng::Menu* menu) {
  Swap(menu_, menu);
}
void ModalDialogLayer::setSpriteBackGround(eng::Sprite* sprite) {
  Swap(background_, sprite);
}
void ModalDialogLayer::setLabelTitle(eng::Label* label) {
  Swap(title_, label);
}
void ModalDialogLayer::setLabelContentText(eng::Label* label) {
  Swap(content_, label);
}

void ModalDialogLayer::Layout() {
  const eng::Size win = eng::Director::Shared().WinSize();
  const float cx = win.width / 2, cy = win.height / 2;
  eng::Size box{0, 0};
  if (background_) {
    box = background_->ContentSize();
    background_->SetPosition(cx, cy);
    if (background_->Parent() == nullptr) AddChild(background_, 0);
  }
  SetContentSize(box);
  if (menu_->Parent() == nullptr) AddChild(menu_, 1);
  bool first = true;
  for (eng::Node* item : menu_->Children()) {
    // The first button goes left of the centre and later ones share the place on the right, so the
    // layout has room for two. With a 500 x 300 background in a 960 x 640 window they sit at x =
    // 380 and x = 580, y = 260.
    const float x = first ? cx - box.width / 5 : cx + box.width / 5;
    item->SetPosition(x, cy - box.height / 3 + 40);
    first = false;
  }
  if (title_) {
    title_->SetPosition(cx, cy + box.height / 2 - 35);
    if (title_->Parent() == nullptr) AddChild(title_, 2);
  }
  if (content_) {
    content_->SetPosition(cx, cy + 55);
    if (content_->Parent() == nullptr) AddChild(content_, 2);
  }
}

void ModalDialogLayer::OnEnter() {
  // Runs first so that the parts are already children when the base class enters the layer. The
  // parent checks in Layout keep a second entry from adding them twice.
  Layout();
  eng::Layer::OnEnter();
}

void ModalDialogLayer::OnButton(eng::Node* button) {
  ENG_LOGD("dialog button %d", button->Tag());
  // The callback may itself remove the box; this reference keeps it alive until RemoveFromParent
  // below has run.
  eng::Ref<ModalDialogLayer> keep(this);
  if (callback_) callback_(button);
  RemoveFromParent();
}
