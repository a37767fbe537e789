/*
 * Builds the chat window of the table: a text field with a send button, above three tabs for
 * phrases, expression pictures and chat history. init creates the panels once, SelectTab shows one
 * of them, and the history is read anew each time its tab is chosen. OnTouchBegan stores in
 * target_ which part a touch belongs to, and the later touch methods pass it on by that value.
 * Clicks and key choices end in the send methods, which hand the message to view_ and close the
 * window.
 */
#include "Classes/table/ChartLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "Classes/table/TableRecords.h"
#include "Classes/table/CursorTextField.h"
#include "Classes/ui/FocusChoice.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/ScrollView.h"

namespace {

constexpr float kPanelW = 625, kPanelH = 340;
constexpr float kQuickRow = 55, kHistoryRow = 30;
constexpr eng::Color3 kRowColor{44, 68, 74};
const char* const kTabPictures[3][2] = {{"btCommonLang_Nor.png", "btCommonLang_Sel.png"},
                                        {"btExpression_Nor.png", "btExpression_Sel.png"},
                                        {"btChartRecord_Nor.png", "btChartRecord_Sel.png"}};

bool Inside(const eng::Node* n, eng::Touch* t) {
  const eng::Vec2 p = n->ConvertTouchToNodeSpace(t);
  const eng::Size s = n->ContentSize();
  return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

// Builds a list with row 0 at the top. The node is at least kPanelH high, so a short list hangs
// from the panel's upper edge: 5 rows of 30 need 150, the height becomes 340 and row 0 is centred
// at 325.
eng::Node* Rows(const std::vector<std::string>& texts, float row_h, float font, bool stripes) {
  const int n = static_cast<int>(texts.size());
  const float h = std::max(kPanelH, row_h * n);
  eng::Node* c = eng::Node::Create();
  c->SetContentSize({kPanelW, h});
  for (int i = 0; i < n; ++i) {
    const float y = h - row_h * i - row_h / 2;
    if (stripes && i % 2 == 1) {
      if (eng::Sprite* s = eng::Sprite::Create("CharMsgbg.png")) {
        s->SetPosition(kPanelW / 2, y);
        c->AddChild(s);
      }
    }
    if (auto* l = eng::Label::Create(texts[i], "simhei", font, {626, row_h}, eng::HAlign::Left,
                                     eng::VAlign::Center)) {
      l->SetColor(kRowColor);
      l->SetAnchorPoint({0, 0.5f});
      l->SetPosition(10, y);
      c->AddChild(l, 1);
    }
  }
  return c;
}

}  // namespace

ChartLayer* ChartLayer::create(ITableChat* view) {
  auto* l = eng::MakeAutoreleased<ChartLayer>();
  return l->init(view) ? l : nullptr;
}

// Fails when the popup, the back picture or a button cannot be made, and create then returns null.
// The text field may be missing; the code that uses it checks for that.
bool ChartLayer::init(ITableChat* view) {
  view_ = view;
  if (!InitPopup()) return false;
  eng::Sprite* back = eng::Sprite::Create("ChartBg.png");
  if (back == nullptr) return false;
  back->SetPosition(480, 320);
  AddChild(back);
  const float H = back->ContentSize().height;
  eng::Menu* menu = eng::Menu::Create();
  send_ = eng::MenuItemImage::Create("btSend_Nor.png", "btSend_Sel.png",
                                     [this](eng::Node*) { menubtSend(); });
  if (send_ == nullptr) return false;
  const eng::Size ss = send_->ContentSize();
  send_->SetPosition(475 + ss.width / 2, H - 13 - ss.height / 2);
  menu->AddChild(send_);
  for (int k = 0; k < 3; ++k) {
    tabs_[k] = eng::MenuItemImage::Create(kTabPictures[k][0], kTabPictures[k][1],
                                          [this, k](eng::Node*) { SelectTab(k); });
    if (tabs_[k] == nullptr) return false;
    const eng::Size ts = tabs_[k]->ContentSize();
    tabs_[k]->SetPosition(13 + (2 * k + 1) * ts.width / 2, H - 88 - ts.height / 2);
    menu->AddChild(tabs_[k]);
  }
  back->AddChild(menu, 2);

  text_ = CursorTextField::create("", "simhei", 30, {460, 50}, 30);
  if (text_ != nullptr) {
    // Over the white field of the back, left of the send button.
    text_->SetPosition(14 + 230, H - 13 - 25);
    back->AddChild(text_, 1);
  }

  std::vector<std::string> phrases;
  for (int r = 0; r < kQuickPhraseCount; ++r) phrases.push_back(a2u(QuickPhraseGb(r)));
  panels_[0] = eng::ScrollView::Create({kPanelW, kPanelH}, Rows(phrases, kQuickRow, 32, true));
  eng::Node* grid = eng::Node::Create();
  // The height exceeds the panel by 680, the same value as kGridMaxScroll, so the two have to
  // change together. Cell 7 is column 2 of row 1 and lands at x 312, y 1020 - 70 - 125 = 825.
  const float grid_h = kPanelH + 680;
  grid->SetContentSize({kPanelW, grid_h});
  for (int n = 0; n < kExpressionCount; ++n) {
    eng::Sprite* cell = eng::Sprite::Create("Experssionbg.png");
    if (cell == nullptr) continue;
    cell->SetPosition(68 + 122.0f * (n % 5), grid_h - 70 - 125.0f * (n / 5));
    char name[40];
    std::snprintf(name, sizeof name, "expression/face_%d.png", n + 1);
    if (eng::Sprite* face = eng::Sprite::Create(name)) {
      face->SetPosition(cell->ContentSize().width / 2, cell->ContentSize().height / 2);
      cell->AddChild(face);
    }
    // The tag is the expression's number counted from 0, one less than in the picture's name, and
    // it is what a click sends.
    grid->AddChild(cell, 0, n);
  }
  panels_[1] = eng::ScrollView::Create({kPanelW, kPanelH}, grid);
  panels_[2] = eng::ScrollView::Create({kPanelW, kPanelH}, eng::Node::Create());
  for (eng::ScrollView* p : panels_) {
    // Lists start at their first row, at the top.
    p->SetContentOffset(p->MinContainerOffset());
    p->SetPosition(14, 24);
    p->SetTouchEnabled(false);  // touches come through the window
    back->AddChild(p, 1);
  }
  SetUpPopup(back, menu, true);
  AddKeyChoices();
  SelectTab(0);
  return true;
}

void ChartLayer::SelectTab(int tab) {
  tab_ = tab;
  for (int k = 0; k < 3; ++k) {
    if (tabs_[k] != nullptr) {
      auto* item = static_cast<eng::MenuItemSprite*>(tabs_[k]);
      // The current tab gets its selected picture as the normal image, so it stays marked after
      // the finger has left it.
      item->SetNormalImage(eng::Sprite::Create(kTabPictures[k][k == tab ? 1 : 0]));
    }
  }
  // Tab order is phrases, expressions, history; panels_ follows it.
  for (int k = 0; k < 3; ++k)
    if (panels_[k] != nullptr) panels_[k]->SetVisible(k == tab);
  if (tab == 2) ReloadHistory();
}

void ChartLayer::ReloadHistory() {
  if (panels_[2] == nullptr || view_ == nullptr) return;
  std::vector<std::string> rows = view_->ChatHistory();
  // An empty history still gives one blank row, so history_rows_ is at least 1 after a reload.
  if (rows.empty()) rows.emplace_back();
  history_rows_ = static_cast<int>(rows.size());
  panels_[2]->SetContainer(Rows(rows, kHistoryRow, 20, false));
  panels_[2]->SetContentOffset(panels_[2]->MinContainerOffset());
}

void ChartLayer::menubtSend() {
  // Close may let go of the last reference to this layer, so keep holds one until the method
  // returns. The other send methods and the touch handlers that lead to them do the same.
  eng::Ref<eng::Node> keep(this);
  if (view_ != nullptr && text_ != nullptr) view_->SendGameMsgBySelf(text_->Text().c_str());
  Close();
}

void ChartLayer::SendQuickMsg(int row) {
  eng::Ref<eng::Node> keep(this);
  if (view_ != nullptr) view_->SendGameMsgByQuick(row);
  Close();
}

void ChartLayer::SendExpresssionMsg(int number) {
  eng::Ref<eng::Node> keep(this);
  if (view_ != nullptr) view_->SendGameMsgByExpression(number);
  Close();
}

bool ChartLayer::OnTouchBegan(eng::Touch* t) {
  if (!IsVisibleInTree()) return false;
  target_ = Target::None;
  // A touch outside the back closes the window but is still reported as taken. target_ stays None,
  // so the rest of that touch goes to neither menu nor panel.
  if (!InsideBack(t)) {
    Close();
    return true;
  }
  if (menu_->OnTouchBegan(t)) {
    target_ = Target::Menu;
  } else if (text_ != nullptr && Inside(text_, t)) {
    target_ = Target::Text;
  } else if (panels_[tab_] != nullptr && Inside(panels_[tab_], t)) {
    if (tab_ == 1)
      GridBegan(t);
    else
      panels_[tab_]->OnTouchBegan(t);
    target_ = Target::Panel;
  }
  return true;
}

void ChartLayer::OnTouchMoved(eng::Touch* t) {
  if (target_ == Target::Menu)
    menu_->OnTouchMoved(t);
  else if (target_ == Target::Panel && tab_ == 1)
    GridMoved(t);
  else if (target_ == Target::Panel)
    panels_[tab_]->OnTouchMoved(t);
}

void ChartLayer::OnTouchEnded(eng::Touch* t) {
  eng::Ref<eng::Node> keep(this);
  const Target target = target_;
  target_ = Target::None;
  if (text_ != nullptr && target != Target::Menu) text_->TouchEndedAt(t);
  if (target == Target::Menu) {
    menu_->OnTouchEnded(t);
  } else if (target == Target::Panel && tab_ == 1) {
    GridEnded(t, false);
  } else if (target == Target::Panel) {
    panels_[tab_]->OnTouchEnded(t);
    // Less than 3 units of vertical travel counts as a click, otherwise it was scrolling. The
    // panel gets its end first, because a click may close the window.
    if (std::fabs(t->Location().y - t->StartLocation().y) < 3) ClickPanel(t);
  }
}

void ChartLayer::OnTouchCancelled(eng::Touch* t) {
  if (target_ == Target::Menu)
    menu_->OnTouchCancelled(t);
  else if (target_ == Target::Panel && tab_ == 1)
    GridEnded(t, true);
  else if (target_ == Target::Panel)
    panels_[tab_]->OnTouchCancelled(t);
  target_ = Target::None;
}

void ChartLayer::ClickPanel(eng::Touch* t) {
  eng::ScrollView* panel = panels_[tab_];
  eng::Node* content = panel != nullptr ? panel->Container() : nullptr;
  if (content == nullptr) return;
  const eng::Vec2 p = content->ConvertTouchToNodeSpace(t);
  const float h = content->ContentSize().height;
  if (tab_ == 0) {
    // Rows are counted down from the content's top, so a point 120 units below it gives 120 / 55,
    // cut from 2.18 to row 2. The range check drops clicks under the last row.
    const int row = static_cast<int>((h - p.y) / kQuickRow);
    if (row >= 0 && row < kQuickPhraseCount) SendQuickMsg(row);
  } else if (tab_ == 1) {
    for (eng::Node* cell : content->Children()) {
      if (cell->BoundingBox().Contains(p)) {
        // The loop has to stop here, since sending closes the window. GridEnded removes the
        // highlight beforehand; lying over a cell, it could otherwise be found and its tag 10001
        // sent.
        SendExpresssionMsg(cell->Tag());
        return;
      }
    }
  }
}

// ---- the expression grid ----

namespace {
constexpr int kHighlightTag = 10001;
constexpr float kGridMaxScroll = 680;
}  // namespace

// The result is 0 with the grid's first rows in view and grows as the content moves up.
float ChartLayer::GridScroll() const {
  eng::ScrollView* grid = panels_[1];
  return grid->ContentOffset().y - grid->MinContainerOffset().y;
}

void ChartLayer::SetGridScroll(float scroll, float seconds) {
  eng::ScrollView* grid = panels_[1];
  const eng::Vec2 to{0, grid->MinContainerOffset().y + scroll};
  if (seconds > 0)
    grid->SetContentOffsetInDuration(to, seconds);
  else
    grid->SetContentOffset(to);
}

void ChartLayer::GridBegan(eng::Touch* t) {
  grid_start_scroll_ = GridScroll();
  eng::Node* content = panels_[1]->Container();
  if (content == nullptr) return;
  content->RemoveChildByTag(kHighlightTag);
  const eng::Vec2 p = content->ConvertTouchToNodeSpace(t);
  for (eng::Node* cell : content->Children()) {
    if (cell->Tag() < 0 || cell->Tag() >= kExpressionCount || !cell->BoundingBox().Contains(p))
      continue;
    if (eng::Sprite* h = eng::Sprite::Create("Experssionbg.png")) {
      h->SetPosition(cell->Position());
      content->AddChild(h, 2, kHighlightTag);
    }
    break;
  }
}

void ChartLayer::GridMoved(eng::Touch* t) {
  // One page holds two rows; with more there is something to scroll.
  if (kExpressionCount <= 10) return;
  const float dy = t->Location().y - t->StartLocation().y;
  const float now = GridScroll();
  const bool up = t->Location().y > t->PreviousLocation().y;
  if ((up && now >= kGridMaxScroll) || (!up && now <= 0)) return;
  // The new place comes from the scroll at the start plus the whole drag, not from single steps:
  // starting at 200, a drag of 300 down gives -100, which is held at 0.
  SetGridScroll(std::clamp(grid_start_scroll_ + dy, 0.0f, kGridMaxScroll), 0);
}

void ChartLayer::GridEnded(eng::Touch* t, bool cancelled) {
  eng::Ref<eng::Node> keep(this);
  if (eng::Node* content = panels_[1]->Container()) content->RemoveChildByTag(kHighlightTag);
  if (cancelled) {
    SetGridScroll(0, 0.2f);
    return;
  }
  const float moved = std::fabs(t->Location().y - t->StartLocation().y);
  // Under 3 units is a click, up to 50 the grid glides to its top, and a longer drag leaves it
  // where GridMoved put it.
  if (moved < 3) {
    ClickPanel(t);
  } else if (moved <= 50) {
    SetGridScroll(0, 0.2f);
  }
}

// ---- keys ----

void ChartLayer::AddKeyChoices() {
  // Phrase rows: the list scrolls just enough to show the current row whole.
  if (eng::ScrollView* list = panels_[0]) {
    FocusChoice::Hooks rows;
    rows.count = kQuickPhraseCount;
    rows.box = [list](int row) {
      eng::Node* content = list->Container();
      const float h = content->ContentSize().height;
      return content->NodeToWorld().ApplyToRect(
          eng::Rect{0, h - kQuickRow * (row + 1), kPanelW, kQuickRow});
    };
    rows.pick = [this](int row) { SendQuickMsg(row); };
    rows.show = [list](int row) {
      const float h = list->Container()->ContentSize().height;
      const float top = h - kQuickRow * row, bottom = top - kQuickRow;
      // A row outside the panel is brought just to the nearer edge. With content 1100 high and the
      // offset at -760, row 7 spans 660 to 715; -760 + 660 is below 0, so the offset becomes -660
      // and the row stands on the lower edge.
      float y = list->ContentOffset().y;
      if (y + top > kPanelH) y = kPanelH - top;
      if (y + bottom < 0) y = -bottom;
      list->SetContentOffset({0, y});
    };
    list->AddChild(FocusChoice::create(std::move(rows)));
  }
  // Expression cells, five to a row: the grid moves by its pages of two rows.
  if (eng::ScrollView* grid = panels_[1]) {
    FocusChoice::Hooks cells;
    cells.count = kExpressionCount;
    cells.columns = 5;
    cells.box = [grid](int n) {
      eng::Node* cell = grid->Container()->GetChildByTag(n);
      // A cell whose picture could not be made has no node, so the box of the whole grid is used
      // instead.
      return cell != nullptr ? cell->WorldBoundingBox() : grid->WorldBoundingBox();
    };
    cells.pick = [this](int n) { SendExpresssionMsg(n); };
    cells.show = [this](int n) {
      // Ten cells make a page of two rows, 2 * 125 = 250 units. Cell 23 is on page 2 and scrolls
      // to 500; page 3 would ask for 750 and gets 680.
      SetGridScroll(std::min(250.0f * static_cast<float>(n / 10), kGridMaxScroll), 0.2f);
    };
    grid->AddChild(FocusChoice::create(std::move(cells)));
  }
}
