/*
 * Shows the rooms as pages of four in a scroll view that this class moves itself. A touch records
 * where it began, a move drags the strip, and the end decides between a tap, a page turn and a
 * return to the current page. Taps pass through the GameTouch items to touchEventAction and on to
 * the click handler. current_page_ is the state that the scroll offset and the row of balls both
 * follow, so code that changes it must update both.
 */
#include "Classes/lobby/RoomListView.h"

#include <cstdio>

#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/ListItem.h"
#include "engine/core/Assets.h"
#include "engine/director/Director.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"
#include "engine/ui/ScrollView.h"
#include "protocol/Ports.h"

namespace {
constexpr uint16_t kPrivateRoomPort = mjproto::kPrivateTableRoomPort;

float WinWidth() {
  return eng::Director::Shared().WinSize().width;
}
float WinHeight() {
  return eng::Director::Shared().WinSize().height;
}
}  // namespace

RoomListView* RoomListView::create(int room_count) {
  auto* view = eng::MakeAutoreleased<RoomListView>();
  return view->init(room_count) ? view : nullptr;
}

RoomListView::~RoomListView() {
  if (scroll_view_) scroll_view_->Release();
}

bool RoomListView::init(int room_count) {
  room_count_ = room_count < 0 ? 0 : room_count;
  SetContentSize({kWidth, kHeight});
  // Uses room_count_, which must be set by now, and sets page_count_, which setCurPageBall reads
  // below.
  eng::Node* container = getContainLayer();
  if (container == nullptr) return false;
  eng::ScrollView* scroll = eng::ScrollView::Create({kWidth, kHeight}, container);
  if (scroll == nullptr) return false;
  // The scroll view takes no touches of its own; the handlers of this class set its offset.
  scroll->SetTouchEnabled(false);
  setScrollView(scroll);
  AddChild(scroll);
  SetTouchPriority(0);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
  setCurPageBall();
  ENG_LOGD("关卡数：%d, 页数：%d", room_count_, page_count_);
  return true;
}

void RoomListView::setScrollView(eng::ScrollView* scroll) {
  // The new view is retained before the old one is released, so passing the view already held does
  // not destroy it.
  if (scroll) scroll->Retain();
  if (scroll_view_) scroll_view_->Release();
  scroll_view_ = scroll;
}

eng::Node* RoomListView::container() const {
  return scroll_view_ ? scroll_view_->Container() : nullptr;
}

eng::Node* RoomListView::getContainLayer() {
  // Rounds up to whole pages: 4 rooms give 3 / 4 + 1 = 1 page and 5 give 2. With no rooms the
  // result is still 1, so there is a valid page 0.
  page_count_ = (room_count_ - 1) / 4 + 1;
  if (page_count_ < 1) page_count_ = 1;
  eng::Layer* layer = eng::Layer::Create();
  layer->SetPosition(0, 0);
  const float ww = WinWidth();
  for (int i = 0; i < room_count_; ++i) {
    eng::Node* item = getSpriteByLevel(i);
    if (item == nullptr) return nullptr;
    // Room 5 in a window 960 wide is the second item of the second page: 220 + 135 + 960 = 1315.
    item->SetPosition((i % 4) * 220.0f + 135 + (i / 4) * ww, kHeight / 2);
    // The item's tag is its room index, so the highlight and selection tags in the same layer have
    // to stay above the number of rooms.
    layer->AddChild(item, 2, i);
  }
  layer->SetContentSize({page_count_ * ww, WinHeight()});
  return layer;
}

eng::Node* RoomListView::getSpriteByLevel(int index) {
  char name[32];
  // Four backgrounds repeat by column, so rooms 0 and 4 share RoomItem_0.png.
  std::snprintf(name, sizeof name, "RoomItem_%d.png", index % 4);
  eng::Sprite* sprite = eng::Sprite::Create(name);
  if (sprite == nullptr) return nullptr;
  // Before the login scene set the proportions, the design frame stands in.
  const float prox = CGlobalScreen::getProportionX(0) > 0 ? CGlobalScreen::getProportionX(0) : 1;
  const eng::Size is = sprite->ContentSize();

  CListServer* server =
      index >= 0 ? g_GlobalUnits.server_list.EnumServerItem(static_cast<size_t>(index)) : nullptr;
  // With no server entry for the index the item keeps its background and gets no title or count.
  if (server != nullptr) {
    const tagGameServer& info = server->GetItemInfo();
    // The server type is tested before the port, so a room of these types shows the match title
    // even on the private-room port.
    if (info.server_type == 256 || info.server_type == 4) {
      std::snprintf(name, sizeof name, "matchname.png");
    } else if (info.server_port == kPrivateRoomPort) {
      std::snprintf(name, sizeof name, "PrivateRoomName.png");
    } else {
      std::snprintf(name, sizeof name, "%d.png", static_cast<int>(info.sort_id));
    }
    // A room whose picture is missing still shows, with its name as text.
    eng::Node* title = eng::Assets::Resolve(name).empty() ? nullptr : eng::Sprite::Create(name);
    if (title == nullptr) {
      eng::Label* label = eng::Label::Create(TextFieldUtf8(info.server_name), "simhei", 28);
      label->SetColor({255, 255, 255});
      title = label;
    }
    const eng::Size ts = title->ContentSize();
    title->SetPosition(is.width * 0.5f * prox, (is.height - 20 - ts.height * 0.5f) * prox);
    sprite->AddChild(title);

    if (eng::Sprite* caption = eng::Sprite::Create("onlinefont.png")) {
      const eng::Size cs = caption->ContentSize();
      caption->SetPosition((is.width * 0.5f + cs.width * 0.5f) * prox,
                           (cs.height * 0.5f + 60) * prox);
      sprite->AddChild(caption);
    }
    char count[16];
    std::snprintf(count, sizeof count, "%d", static_cast<int>(info.online_count));
    if (eng::CharAtlas* digits = eng::CharAtlas::Create(count, "onlineNum.png", 18, 16, '0')) {
      digits->SetPosition((is.width * 0.5f - 54) * prox, 60 * prox);
      sprite->AddChild(digits);
    }
  }

  GameTouch* item = GameTouch::create();
  item->setDisplay(sprite);
  addGameTouch(item, index);
  // Keys: Enter enters as a tap does; the ring turns to the item's page.
  item->SetKeyCallbacks([this, item] { touchEventAction(item, 1); },
                        [this, index] { ShowPageOf(index); });
  return item;
}

bool RoomListView::IsTouchList(const eng::Touch* touch) const {
  if (touch == nullptr) return false;
  const int y = static_cast<int>(ConvertToNodeSpace(touch->Location()).y);
  // The band is measured in the view's own frame. In a window 640 high it runs from 100 to 540,
  // both included.
  return y >= 100 && y <= WinHeight() - 100;
}

bool RoomListView::OnTouchBegan(eng::Touch* t) {
  if (IsTouchList(t)) {
    ENG_LOGD("touch begin.");
    touch_start_ = t->Location();
    start_offset_ = scroll_view_->ContentOffset();
    sendTouchMessage(t, 0);
  }
  // The touch is claimed even outside the band, so the later handlers test the band again for
  // themselves.
  return true;
}

void RoomListView::OnTouchMoved(eng::Touch* t) {
  if (!IsTouchList(t) || page_count_ < 2) return;
  // The offset is worked out from the start of the touch and not from the last move, so errors do
  // not add up. From an offset of -960, a finger 100 to the left gives -1060.
  const float x = t->Location().x - touch_start_.x + start_offset_.x;
  scroll_view_->SetContentOffset({x, 0}, false);
}

void RoomListView::OnTouchEnded(eng::Touch* t) {
  if (!IsTouchList(t)) return;
  // A tap can lead the click handler to remove this view, and members are still used after it.
  eng::Ref<RoomListView> keep(this);
  const float dx = t->Location().x - touch_start_.x;
  const float dy = t->Location().y - touch_start_.y;
  // Under 3 points both ways is a tap and over 50 sideways turns the page. Anything between, such
  // as 30 points, glides back to the current page.
  if (dx > -3 && dx < 3 && dy > -3 && dy < 3) {
    sendTouchMessage(t, 1);
  } else if (dx > 50 || dx < -50) {
    adjustScrollView(dx);
    setCurPageBall();
  } else {
    adjustScrollView(0);
  }
  // Sent after the tap message. For this phase touchEventAction does no more than take the press
  // highlight away.
  sendTouchMessage(t, 2);
}

void RoomListView::OnTouchCancelled(eng::Touch*) {
  adjustScrollView(0);
}

void RoomListView::adjustScrollView(float dx) {
  // Only the sign of dx counts: left goes to the next page, right to the one before, and 0 keeps
  // the page and scrolls back to it. The limits below stop a swipe past either end, so on the last
  // of 2 pages a left swipe gives 2 and is set back to 1.
  if (dx < 0) ++current_page_;
  if (dx > 0) --current_page_;
  if (current_page_ < 0) current_page_ = 0;
  if (current_page_ >= page_count_) current_page_ = page_count_ - 1;
  ENG_LOGD("current page index: %d", current_page_);
  scroll_view_->SetContentOffsetInDuration({-WinWidth() * current_page_, 0}, 0.2f);
}

void RoomListView::setCurPageBall() {
  // The first call builds the row of balls; later calls find it by its tag and only move the
  // selected ball.
  if (eng::Node* indicator = GetChildByTag(kTagIndicator)) {
    const int p = current_page_;
    if (indicator->GetChildByTag(p) != nullptr) {
      if (eng::Node* selected = indicator->GetChildByTag(kTagSelectedBall))
        selected->SetPosition(30.0f * p - 15, 15);
    }
    return;
  }
  // A single page needs no balls, so no row is made for it.
  if (page_count_ < 2) return;
  eng::Layer* indicator = eng::Layer::Create();
  indicator->SetContentSize({0, 0});
  AddChild(indicator, 0, kTagIndicator);
  for (int p = 0; p < page_count_; ++p) {
    if (eng::Sprite* ball = eng::Sprite::Create("BallEnable.png")) {
      ball->SetPosition(30.0f * p - 15, 15);
      ball->SetScale(1.0f);
      indicator->AddChild(ball, 0, p);
    }
    if (p == current_page_) {
      if (eng::Sprite* sel = eng::Sprite::Create("BallSel.png")) {
        sel->SetPosition(30.0f * p - 15, 15);
        indicator->AddChild(sel, 1, kTagSelectedBall);
      }
    }
  }
  // With 3 pages the shift is (90 - 30) / 2 = 30, which puts the row's origin at 460 - 30 = 430.
  indicator->SetPosition(ContentSize().width * 0.5f - ((page_count_ * 30 - 30) >> 1), 5);
}

void RoomListView::touchEventAction(GameTouch* item, int phase) {
  ENG_LOGD("touch event action id: %d  type: %d", item ? item->getEventId() : -1, phase);
  eng::Node* layer = container();
  if (layer == nullptr) return;
  // Removed in each phase, so at most one press highlight exists and a touch that ends on no item
  // still clears it.
  layer->RemoveChildByTag(kTagPressHighlight);
  if (item == nullptr) return;
  if (phase == 0) {
    if (eng::Sprite* press = eng::Sprite::Create("SelectRoom.png")) {
      press->SetPosition(item->Position());
      layer->AddChild(press, 2, kTagPressHighlight);
    }
  } else if (phase == 1) {
    // The earlier mark goes first, so only the room tapped last carries one.
    layer->RemoveChildByTag(kTagSelectionMark);
    if (eng::Sprite* mark = eng::Sprite::Create("SelectRoom.png")) {
      mark->SetPosition(item->Position());
      layer->AddChild(mark, 2, kTagSelectionMark);
    }
    // Kept as the last step because the handler may take the view down.
    OnClickItemID(item->getEventId());
  }
}

void RoomListView::ShowPageOf(int index) {
  const int page = index / 4;
  // Staying on the same page returns early, so moving the ring between its four items does not
  // restart the scroll. Index 6, for example, is on page 1.
  if (page == current_page_ || page < 0 || page >= page_count_ || scroll_view_ == nullptr) return;
  current_page_ = page;
  scroll_view_->SetContentOffsetInDuration({-WinWidth() * current_page_, 0}, 0.2f);
  setCurPageBall();
}

void RoomListView::OnClickItemID(int id) {
  if (id < 0) return;
  // Without a handler the tap has no further effect.
  if (on_click_) on_click_(id);
}
