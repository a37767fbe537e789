/*
 * Builds the user information panel from a single reading of g_GlobalUnits. init places the panel
 * and its two buttons, then, if a user is logged on, adds the face and seven text lines through
 * one helper that also records the labels in lines_. Later balance changes do not reach an open
 * panel. Both buttons close the layer through cancelMenuItemCallback, the modify button after
 * opening the change dialog on the lobby.
 */
#include "Classes/lobby/UserInfoLayer.h"

#include <cinttypes>
#include <cstdio>

#include "Classes/lobby/AccountServices.h"
#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

namespace {
struct WealthLevel {
  int32_t threshold;
  const wchar_t* name;
};
// Thresholds must stay in rising order, because WealthLevelName keeps the last entry that fits.
constexpr WealthLevel kWealthLevels[22] = {
    {2000, L"11路"},           {4000, L"脚踏车"},      {8000, L"电动车"},
    {20000, L"摩托车"},        {40000, L"奇瑞QQ"},     {80000, L"桑塔纳"},
    {150000, L"现代"},         {300000, L"本田"},      {500000, L"别克"},
    {1000000, L"丰田尼桑"},    {2000000, L"凯迪拉克"}, {4000000, L"雷克萨斯"},
    {8000000, L"奥迪A6"},      {16000000, L"宝马"},    {32000000, L"奔驰"},
    {50000000, L"玛莎拉蒂"},   {80000000, L"莲花"},    {160000000, L"兰博基尼"},
    {320000000, L"法拉利"},    {640000000, L"迈巴赫"}, {900000000, L"宾利"},
    {1500000000, L"劳斯莱斯"},
};
}  // namespace

std::string UserInfoLayer::WealthLevelName(int32_t gold) {
  // Starting at 0 gives a balance below every threshold the first name. For 5000, entries 0 (2000)
  // and 1 (4000) fit and 8000 does not, so level ends at 1. For 1500000000 or more it ends at 21.
  size_t level = 0;
  for (size_t i = 0; i < std::size(kWealthLevels); ++i)
    if (kWealthLevels[i].threshold <= gold) level = i;
  return WStrToUTF8(kWealthLevels[level].name);
}

std::string UserInfoLayer::MemberLevelText(uint8_t member_order) {
  switch (member_order) {
    case 1:
      return WStrToUTF8(L"会员级别: 红钻");
    case 2:
      return WStrToUTF8(L"会员级别: 蓝钻");
    case 4:
      return WStrToUTF8(L"会员级别: 紫钻");
    default:
      return WStrToUTF8(L"会员级别: 非会员");
  }
}

UserInfoLayer* UserInfoLayer::create(eng::Node* listener) {
  // When init fails the autoreleased layer is left to the pool, so the caller gets null and has
  // nothing to free.
  auto* layer = eng::MakeAutoreleased<UserInfoLayer>();
  return layer->init(listener) ? layer : nullptr;
}

bool UserInfoLayer::init(eng::Node* listener) {
  InitBackdrop(0, true);
  const float px = ProX(), py = ProY();
  panel_ = eng::Sprite::Create("UserInfo.png");
  if (panel_ == nullptr) return false;
  panel_->SetPosition(480 * px, 320 * py);
  AddChild(panel_);

  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  panel_->AddChild(menu_);
  auto* back = eng::MenuItemImage::Create("btScoreReturn.png", "btScoreReturn.png",
                                          [this](eng::Node* s) { menubtReturn(s); });
  auto* modify = eng::MenuItemImage::Create("btModifyNor.png", "btModifySel.png",
                                            [this](eng::Node* s) { menubtModifyFace(s); });
  // A missing button picture makes init fail, and create then returns null.
  if (!back || !modify) return false;
  const eng::Size bs = back->ContentSize();
  // The half width added to 30 sets the left edge: at px = 1, a button 100 wide is centred at x
  // 80.
  back->SetPosition((bs.width / 2 + 30) * px, (615 - bs.height / 2) * px);
  modify->SetPosition(195 * px, 302 * px);
  menu_->AddChild(back);
  menu_->AddChild(modify);

  const CGlobalUnits& u = g_GlobalUnits;
  if (u.user_id != 0) {
    // Gender 1 picks the first face and any other value the second. A missing picture just leaves
    // the face out.
    if (eng::Sprite* face =
            eng::Sprite::Create(u.gender == 1 ? "UserCenterFace_1.png" : "UserCenterFace_2.png")) {
      face->SetPosition(195 * px, 406 * px);
      panel_->AddChild(face);
    }
    // One buffer serves several lines: each call to line takes the text as a std::string, so the
    // next snprintf can overwrite it. snprintf also cuts a text that is too long and still ends it
    // with a NUL.
    char text[160];
    auto line = [&](float y, eng::Size box, const std::string& s, eng::Color3 colour) {
      eng::Label* l =
          eng::Label::Create(s, "simhei", 27, box, eng::HAlign::Left, eng::VAlign::Bottom);
      l->SetAnchorPoint({0, 0});
      l->SetPosition(310 * px, y * px);
      l->SetColor(colour);
      panel_->AddChild(l);
      // Raw pointers for lines(); the labels live as children of the panel.
      lines_.push_back(l);
    };
    const eng::Color3 white{255, 255, 255};
    // The temporary strings behind these c_str() pointers last until the end of the whole call, so
    // no named copies are needed.
    std::snprintf(text, sizeof text, "%s%s (%s%" PRIu32 ")", WStrToUTF8(L"昵称: ").c_str(),
                  TextFieldUtf8(u.nickname).c_str(), WStrToUTF8(L"游戏ID: ").c_str(), u.game_id);
    // The lines step down by 56: 460, 404, 348, 292, 236, 180, 124. A new line has to fit this
    // spacing.
    line(460, {550, 55}, text, white);
    std::snprintf(text, sizeof text, "%s%" PRId32 "%s", WStrToUTF8(L"奖券: ").c_str(),
                  u.lottery_tickets, WStrToUTF8(L" 张").c_str());
    line(404, {350, 35}, text, white);
    std::snprintf(text, sizeof text, "%s%" PRId32, WStrToUTF8(L"魅力值: ").c_str(), u.charm);
    line(348, {350, 35}, text, kCharmColor);
    std::snprintf(text, sizeof text, "%s%" PRId32, WStrToUTF8(L"晶豆: ").c_str(), u.gold);
    line(292, {350, 35}, text, white);
    // Uses the same gold value as the balance line above, so the name and the number agree.
    std::snprintf(text, sizeof text, "%s%s", WStrToUTF8(L"财富等级: ").c_str(),
                  WealthLevelName(u.gold).c_str());
    line(236, {350, 35}, text, white);
    line(180, {350, 35}, MemberLevelText(u.member_order), white);
    std::snprintf(text, sizeof text, "%s%" PRId32, WStrToUTF8(L"保险箱存款: ").c_str(),
                  u.bank_deposit);
    line(124, {350, 35}, text, white);
  }
  AddForwarded(menu_);
  initDialog(listener, nullptr);
  return true;
}

void UserInfoLayer::menubtModifyFace(eng::Node* sender) {
  eng::Node* lobby = Parent();
  // Without a parent there is no lobby to open the change on, and the layer stays open.
  if (lobby == nullptr) return;
  // Keeps the layer alive until the cancel call returns, whatever the calls do to its place in the
  // tree.
  eng::Ref<eng::Node> keep(this);
  AccountServices::ShowModifyUserInfoLayer(lobby);
  cancelMenuItemCallback(sender);
}

void UserInfoLayer::menubtReturn(eng::Node* sender) {
  cancelMenuItemCallback(sender);
}
