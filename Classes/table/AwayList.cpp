/*
 * Turns an AwayLog into a popup: AddSide writes the client's own entries and then the server's
 * into lines_, each side under a heading, and init sizes the panel from the number of lines and
 * lays them out from the top down. The entries are copied into text while the popup is built, so
 * the log is not needed afterwards.
 */
#include "Classes/table/AwayList.h"

#include <algorithm>
#include <cstdio>

#include "Classes/shell/CGlobalScreen.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Label.h"

namespace {

constexpr eng::Color3 kTitleColor{255, 226, 120};
constexpr eng::Color3 kLineColor{255, 255, 255};
constexpr float kLineHeight = 30;
constexpr float kWidth = 440;

float Px() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1.0f;
}

// The lines of one side of the log, under their heading; the oldest folded into one line.
void AddSide(const AwayLog& log, bool server, std::size_t room, std::vector<std::string>& out) {
  std::vector<std::string> lines;
  for (const AwayLog::Entry& e : log.Entries())
    if (e.from_server == server) lines.push_back(AwayLog::Line(e));
  // room counts the heading too, so with less than 2 there would be a heading and nothing under
  // it.
  if (lines.empty() || room < 2) return;
  out.push_back(server ? "断线期间服务器代打:" : "托管与超时代打:");
  --room;
  if (lines.size() > room) {
    char text[48];
    // The folding line takes a place itself, hence the + 1. With 14 lines and 10 places left, 14 -
    // 10 + 1 = 5 are folded, and the folding line plus the 9 latest fill the 10.
    const std::size_t skipped = lines.size() - room + 1;
    std::snprintf(text, sizeof text, "……更早的 %zu 步", skipped);
    out.push_back(text);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(skipped));
  }
  out.insert(out.end(), lines.begin(), lines.end());
}

}  // namespace

AwayList* AwayList::create(const AwayLog& log) {
  if (log.Empty()) return nullptr;
  auto* l = eng::MakeAutoreleased<AwayList>();
  return l->init(log) ? l : nullptr;
}

bool AwayList::init(const AwayLog& log) {
  if (!InitPopup()) return false;
  const bool both = std::any_of(log.Entries().begin(), log.Entries().end(),
                                [](const AwayLog::Entry& e) { return e.from_server; }) &&
                    std::any_of(log.Entries().begin(), log.Entries().end(),
                                [](const AwayLog::Entry& e) { return !e.from_server; });
  // The extra 1 is for the heading. With both sides present each gets 10 / 2 + 1 = 6, a heading
  // and 5 lines; a single side gets 11, a heading and 10 lines.
  const std::size_t room = both ? kMaxLines / 2 + 1 : kMaxLines + 1;
  AddSide(log, false, room, lines_);
  AddSide(log, true, room, lines_);
  const float px = Px();
  // 70 units hold the title and 40 the closing hint; three lines make 70 + 90 + 40 = 200. The
  // panel carries the scale, so its children are placed in unscaled units.
  const float h = 70 + kLineHeight * static_cast<float>(lines_.size()) + 40;
  // The table dims behind the list, so the list reads whatever lies under it.
  AddChild(eng::LayerColor::Create({0, 0, 0, 110}, 960 * px, 640 * px), -1);
  eng::LayerColor* panel = eng::LayerColor::Create({16, 24, 32, 235}, kWidth, h);
  panel->SetScale(px);
  panel->SetPosition(480 * px - kWidth * px / 2, 320 * px - h * px / 2);
  AddChild(panel, 0);
  if (auto* title = eng::Label::Create("您不在时的出牌", "simhei", 26)) {
    title->SetColor(kTitleColor);
    title->SetPosition(kWidth / 2, h - 32);
    panel->AddChild(title);
  }
  float y = h - 70;
  for (const std::string& line : lines_) {
    // Headings are known only by their final ASCII colon. A heading reworded without it would be
    // drawn as an entry, and an entry ending in one as a heading.
    const bool heading = !line.empty() && line.back() == ':';
    if (auto* l = eng::Label::Create(line, "simhei", heading ? 20 : 22, {kWidth - 60, kLineHeight},
                                     eng::HAlign::Left, eng::VAlign::Center)) {
      l->SetColor(heading ? kTitleColor : kLineColor);
      l->SetAnchorPoint({0, 1});
      l->SetPosition(heading ? 24 : 44, y);
      panel->AddChild(l);
    }
    y -= kLineHeight;
  }
  if (auto* hint = eng::Label::Create("点击任意处关闭", "simhei", 16)) {
    hint->SetColor({170, 170, 170});
    hint->SetPosition(kWidth / 2, 18);
    panel->AddChild(hint);
  }
  SetBackKeyEnabled(true);
  return true;
}

void AwayList::OnPopupTouchBegan(eng::Touch*) {
  Close();
}
