// The dialogs on their own: the bank's amount and password checks and the record it sends,
// the rank list's own rank, rows and marker, the wealth and member levels, the modify
// dialogs' checks and gender options, the tip shown once, the shop's payment page, and a
// screenshot of each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/lobby/ListViewGameRankLayer.h"
#include "Classes/lobby/ModifyLayer.h"
#include "Classes/lobby/ModifyUserInfoLayer.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/lobby/UserInfoLayer.h"
#include "Classes/net/MD5Encrypt.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"
#include "platform/WebViewImpl.h"
#include "tests/common/DrawnPixels.h"
#include "tests/lobby/LobbyFixture.h"

namespace tooltest {
namespace {

using Dialogs = LobbyFixture;

// ---- bank ------------------------------------------------------------------------------------
TEST_F(Dialogs, BankRefusesAmountsItCannotSend) {
  // Each row gives a typed amount and the tip label text it must lead to.
  struct Case {
    std::string amount;
    std::string tip;  // empty: nothing said, nothing sent
  };
  // The amount must be plain ASCII digits and fit a signed 32-bit integer. 2147483648 is one above
  // that limit, and 4294967396 is 2^32 + 100, which would turn into a valid 100 if it were cut to
  // 32 bits. Full-width digits are refused as well. Zero in either spelling parses but does
  // nothing.
  const std::vector<Case> cases = {
      {"", "请输入正确的数额!"},          {"-5", "请输入正确的数额!"},
      {"1.5", "请输入正确的数额!"},       {"1 0", "请输入正确的数额!"},
      {"+7", "请输入正确的数额!"},        {"１２", "请输入正确的数额!"},
      {"2147483648", "请输入正确的数额!"}, {"4294967396", "请输入正确的数额!"},
      {"9999999999999999", "请输入正确的数额!"},
      {"0", ""},                          {"0000", ""},
  };
  BankLayer* bank = AccountServices::menuBank(lobby_);
  ASSERT_NE(bank, nullptr);
  // Deposit mode needs no password, so the amount check alone decides what each row says.
  bank->CallBackButtonIn(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    // The marker text shows whether OK wrote to the label. For a zero amount it must still read
    // "before" afterwards.
    bank->tipLabel()->SetString("before");
    bank->amountBox()->SetText(c.amount);
    bank->CallBackButtonOK(nullptr);
    EXPECT_EQ(bank->tipLabel()->String(), c.tip.empty() ? "before" : c.tip);
  }
  // Refusals appear in the bank's own tip label, so no message box opens, and neither a connection
  // nor a socket may exist after all the rows.
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_FALSE(peer_.HasPendingConnection());
  EXPECT_EQ(g_GlobalUnits.tool_socket, nullptr);
  // The largest amount that still parses, one below the first refused value in the table.
  int32_t amount = 0;
  EXPECT_EQ(BankLayer::ParseAmount("2147483647", &amount), BankLayer::AmountCheck::kOk);
  EXPECT_EQ(amount, 2147483647);
}

TEST_F(Dialogs, BankOpensWithTheBalancesAndSwitchesModes) {
  // A negative balance must keep its sign in the label, and the deposit is close to the 32-bit
  // limit, so neither may be clipped or reformatted.
  g_GlobalUnits.gold = -5;
  g_GlobalUnits.bank_deposit = 2000000000;
  BankLayer* bank = AccountServices::menuBank(lobby_);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(lobby_->GetChildByTag(16), bank);
  EXPECT_EQ(bank->scoreLabel()->String(), "-5");
  EXPECT_EQ(bank->bankLabel()->String(), "2000000000");
  // Mode 1 is withdrawing and mode 0 depositing. The dialog opens for withdrawing, which is why
  // the first tip is about the password.
  EXPECT_EQ(bank->mode(), 1);
  EXPECT_EQ(bank->tipLabel()->String(), "保险箱密码为登陆密码!");
  // The selected item is the one for the mode not in force: depositItem while withdrawing,
  // withdrawItem while depositing.
  EXPECT_TRUE(bank->depositItem()->IsSelected());
  EXPECT_FALSE(bank->withdrawItem()->IsSelected());
  h_.Screenshot(h_.TempDir() + "/bank_withdraw.png");
  bank->CallBackButtonIn(nullptr);
  EXPECT_EQ(bank->mode(), 0);
  EXPECT_EQ(bank->tipLabel()->String(), "存入时不需要输入密码!");
  EXPECT_FALSE(bank->depositItem()->IsSelected());
  EXPECT_TRUE(bank->withdrawItem()->IsSelected());
  h_.Step();
  h_.Screenshot(h_.TempDir() + "/bank_deposit.png");
  bank->CallBackButtonOut(nullptr);
  EXPECT_EQ(bank->mode(), 1);
  EXPECT_EQ(bank->tipLabel()->String(), "保险箱密码为登陆密码!");

  // The amount has to be valid here, because the password is what this step wants refused. The
  // refusal must come before any connection is made.
  bank->amountBox()->SetText("100");
  bank->CallBackButtonOK(nullptr);  // withdrawal without a password
  EXPECT_EQ(bank->tipLabel()->String(), "请输入密码!");
  EXPECT_FALSE(peer_.HasPendingConnection());

  // Nobody logged on: the balances stay empty.
  g_GlobalUnits.user_id = 0;
  // The first bank is still open under the lobby, so the new one is checked through the returned
  // pointer and not looked up by tag.
  BankLayer* empty = AccountServices::menuBank(lobby_);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->scoreLabel()->String(), "");
}

TEST_F(Dialogs, BankSendsDepositsWithoutAndWithdrawalsWithTheDigest) {
  // Both directions use one 52-byte record: the mode in byte 0, the user id at 4, the amount at 12
  // and, from 16 on, 36 bytes that hold the password digest for a withdrawal.
  BankLayer* bank = AccountServices::menuBank(lobby_);
  bank->CallBackButtonIn(nullptr);
  bank->amountBox()->SetText("100");
  bank->CallBackButtonOK(nullptr);
  // NextRequest accepts a new connection and reads one packet from it, so each request here has to
  // arrive on a connection of its own.
  auto deposit = NextRequest();
  ASSERT_TRUE(deposit);
  EXPECT_EQ(deposit->main, 4);
  EXPECT_EQ(deposit->sub, 165);
  ASSERT_EQ(deposit->payload.size(), 52u);
  EXPECT_EQ(deposit->payload[0], 0);
  EXPECT_EQ(Get32(deposit->payload, 4), kMe);
  EXPECT_EQ(Get32(deposit->payload, 8), 17u);
  EXPECT_EQ(Get32(deposit->payload, 12), 100u);
  // A deposit leaves the whole digest area zero: 52 - 16 = 36 bytes.
  EXPECT_EQ(Bytes(deposit->payload.begin() + 16, deposit->payload.end()), Bytes(36, 0));
  EXPECT_EQ(lobby_->GetChildByTag(16), bank);  // open until the reply

  bank->CallBackButtonOut(nullptr);
  // The leading zero must be read as decimal, giving 100. An octal reading would give 64.
  bank->amountBox()->SetText("0100");
  bank->passwordBox()->SetText("secret1");
  bank->CallBackButtonOK(nullptr);
  auto withdraw = NextRequest();
  ASSERT_TRUE(withdraw);
  ASSERT_EQ(withdraw->payload.size(), 52u);
  EXPECT_EQ(withdraw->payload[0], 1);
  EXPECT_EQ(Get32(withdraw->payload, 12), 100u);
  // An MD5 digest in hex is 32 characters, and the 33rd byte is the terminator. The comparison
  // covers all 33, so the record must carry the terminator too.
  char digest[33];
  CMD5Encrypt::EncryptData("secret1", digest);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&withdraw->payload[16]), 33), std::string(digest, 33));
}

TEST_F(Dialogs, BankClosesOnItsButtonTheBackKeyAndATouchOutside) {
  BankLayer* bank = AccountServices::menuBank(lobby_);
  ASSERT_NE(bank, nullptr);
  // The panel is 580 x 370 around (480, 320), so it spans 190 to 770 across and 135 to 505 up.
  // This tap is at its centre, and (100, 100) lies outside on both axes.
  h_.TapDesign({480, 320});  // on the panel: stays
  EXPECT_EQ(lobby_->GetChildByTag(16), bank);
  h_.TapDesign({100, 100});  // outside the panel
  EXPECT_EQ(lobby_->GetChildByTag(16), nullptr);
  // Each way of closing needs a freshly opened dialog, and the frame after opening lets it enter
  // the scene before input arrives.
  AccountServices::menuBank(lobby_);
  h_.Step();
  EXPECT_TRUE(h_.PressBack());
  h_.Step();
  EXPECT_EQ(lobby_->GetChildByTag(16), nullptr);
  // The tap that follows lands at (735, 465), still inside the panel, so only the button can close
  // the dialog and not the rule for touches outside.
  AccountServices::menuBank(lobby_);
  h_.Step();
  // The close button: panel (480, 320) of 580 x 370, button at (545, 330) on it.
  h_.TapDesign({480 - 290 + 545, 320 - 185 + 330});
  h_.Step();
  EXPECT_EQ(lobby_->GetChildByTag(16), nullptr);
}

// ---- rank list -------------------------------------------------------------------------------
TEST_F(Dialogs, OwnRankAndTheBeyondMark) {
  struct Case {
    int rank;
    const char* shown;
    bool mark;
  };
  // Ranks 1 to 199 are shown as they are. From 200 up, and for zero or negative ranks, the label
  // stays at "200" and the mark appears, so 199 and 200 are the boundary pair.
  const Case cases[] = {{1, "1", false}, {199, "199", false}, {200, "200", true},
                        {0, "200", true}, {-3, "200", true},  {2147483647, "200", true}};
  GameRankLayer* rank = GameRankLayer::create(lobby_);
  ASSERT_NE(rank, nullptr);
  lobby_->AddChild(rank, 1, 15);
  // The rank label stays hidden until SetMeRank supplies a value, so nothing is shown before the
  // server's answer.
  EXPECT_FALSE(rank->ownRankLabel()->IsVisible());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    rank->SetMeRank(c.rank);
    EXPECT_TRUE(rank->ownRankLabel()->IsVisible());
    EXPECT_EQ(rank->ownRankLabel()->String(), c.shown);
    EXPECT_EQ(rank->beyondMark()->IsVisible(), c.mark);
  }
}

// Replaces the global rank list with n rows whose scores fall by 100 from 10000, so row index 3
// holds 9700. With gb_nick given every row gets that name, otherwise they are player1, player2 and
// so on. The fixture's TearDown clears the list again.
void StoreRows(int n, const std::string& gb_nick = "") {
  ClearRankList();
  for (int i = 0; i < n; ++i) {
    auto* row = new CMD_GR_UserRankInfo;
    row->item_id = static_cast<uint32_t>(i);
    const std::string nick = gb_nick.empty() ? "player" + std::to_string(i + 1) : gb_nick;
    // The name field is 32 bytes wide, and longer names are cut there. A name of exactly 32 bytes
    // leaves no room for a terminator.
    std::memcpy(row->nickname, nick.data(), std::min<size_t>(nick.size(), 32));
    row->score = 10000 - i * 100;
    g_GlobalUnits.rank_list.push_back(row);
  }
}

// Texts of the labels in a cell, in order.
std::vector<std::string> CellTexts(ListViewCell* cell) {
  // Looks at direct children only and skips anything that is not a label, so a medal picture does
  // not count as a text. The result follows child order, which the row comparisons depend on.
  std::vector<std::string> out;
  for (eng::Node* n : cell->Children())
    if (auto* l = dynamic_cast<eng::Label*>(n)) out.push_back(l->String());
  return out;
}

TEST_F(Dialogs, RankRowsShowMedalsPositionsNamesAndValues) {
  StoreRows(12);
  // Filling the field to its last byte means the row must stop reading at 32 characters and not
  // run on into the fields behind it.
  std::memcpy(g_GlobalUnits.rank_list[3]->nickname, std::string(32, 'Z').data(), 32);  // no NUL
  g_GlobalUnits.rank_list[4]->score = -7;
  GameRankLayer* rank = GameRankLayer::create(lobby_);
  lobby_->AddChild(rank, 1, 15);
  rank->SetMeRank(5);
  rank->LoadGameRankList();
  // The list gets time to build its cells before cellAtRow is asked for them.
  h_.Advance(0.1);
  ListView* list = rank->listLayer()->list();
  ASSERT_EQ(list->totalRows(), 12);
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    ListViewCell* cell = list->cellAtRow(r);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(CellTexts(cell).size(), 2u);  // a medal instead of the position
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(cell->normalImage(), "text_bg21.png");
  }
  // Below the medals the first text is the row index plus one, then the name and the value.
  EXPECT_EQ(CellTexts(list->cellAtRow(3)), (std::vector<std::string>{"4", std::string(32, 'Z'), "9700"}));
  EXPECT_EQ(CellTexts(list->cellAtRow(4)), (std::vector<std::string>{"5", "player5", "-7"}));
  // 12 rows: the marker travels one list height.
  EXPECT_EQ(rank->listLayer()->scrollRange(), static_cast<int>(list->ContentSize().height));
  // With more rows than fit, the marker must be visible, and its height is kept below to compare
  // with the scrolled state.
  EXPECT_TRUE(rank->listLayer()->indicator()->IsVisible());
  h_.Screenshot(h_.TempDir() + "/rank_top.png");
  const float marker_top = rank->listLayer()->indicator()->PositionY();
  // Scroll down the list slowly, then look again.
  const eng::Vec2 centre = list->ConvertToWorldSpace({255, 124});
  // The drag starts 100 units below the centre of the list and ends 100 above it. The y axis
  // points up, so this pushes the content up and brings later rows into view.
  h_.TouchDown({centre.x, centre.y - 100});
  // Ten moves of 20 units, 0.3 s apart, make a 200-unit drag over three seconds.
  for (int i = 1; i <= 10; ++i) {
    h_.TouchMove({centre.x, centre.y - 100 + i * 20.0f});
    h_.Advance(0.3);
  }
  h_.TouchUp({centre.x, centre.y + 100});
  // Time for any remaining motion to end before positions are read.
  h_.Advance(1.0);
  EXPECT_GT(list->firstRow(), 2);
  // A smaller y is lower on the screen, so the marker has followed the list downwards.
  EXPECT_LT(rank->listLayer()->indicator()->PositionY(), marker_top);
  h_.Screenshot(h_.TempDir() + "/rank_scrolled.png");
}

TEST_F(Dialogs, SevenRowsKeepTheMarkerAtTheTop) {
  StoreRows(7);
  GameRankLayer* rank = GameRankLayer::create(lobby_);
  lobby_->AddChild(rank, 1, 15);
  rank->LoadGameRankList();
  h_.Advance(0.1);
  ListViewGameRankLayer* rows = rank->listLayer();
  // Seven rows give a range of exactly 0, so there is nothing for the marker to travel.
  EXPECT_EQ(rows->scrollRange(), 0);
  const float top = rows->indicator()->PositionY();
  // The content is moved by hand and the update called directly, so the check does not depend on
  // touch handling. Even with the content displaced by 60, a zero range must leave the marker
  // where it was.
  rows->list()->contentLayer()->SetPosition(0, 60);
  rows->UpdateIndicator();
  EXPECT_FLOAT_EQ(rows->indicator()->PositionY(), top);
  // An end record with no rows: an empty list.
  StoreRows(0);
  // Loading again on the same dialog has to drop the seven rows already shown.
  rank->LoadGameRankList();
  h_.Advance(0.1);
  EXPECT_EQ(rank->listLayer()->list()->totalRows(), 0);
  // The range is not clamped: with no rows it is minus one list height, and callers must be ready
  // for a negative value.
  EXPECT_EQ(rank->listLayer()->scrollRange(), static_cast<int>(-rank->listLayer()->list()->ContentSize().height));
}

TEST_F(Dialogs, ADialogFreezesTheLobbyBelowIt) {
  int lobby_hits = 0;
  eng::Menu* menu = eng::Menu::Create();
  auto* item = eng::MenuItem::Create([&](eng::Node*) { ++lobby_hits; });
  item->SetContentSize({200, 200});
  item->SetPosition(480, 250);  // under the rank panel's empty middle
  menu->AddChild(item);
  lobby_->AddChild(menu);
  // This tap without a dialog proves the item can be hit at all. Without it, an unchanged count
  // later would prove nothing.
  h_.TapDesign({480, 250});
  ASSERT_EQ(lobby_hits, 1);
  for (const auto& open : std::vector<std::function<eng::Node*()>>{
           [&] { return AccountServices::menuGamePhb(lobby_); },
           [&] { return AccountServices::menuBank(lobby_); },
           [&] { return AccountServices::menuUserInfoCenter(lobby_); },
           [&] { return AccountServices::menuUserInfoModify(lobby_); }}) {
    // The reference keeps the dialog alive, so Parent can still be read even if the tap had closed
    // it.
    eng::Ref<eng::Node> dialog(open());
    ASSERT_TRUE(dialog);
    h_.Step();
    // The same point as before must now neither reach the lobby's item nor close the dialog.
    h_.TapDesign({480, 250});
    EXPECT_EQ(lobby_hits, 1);
    EXPECT_EQ(dialog->Parent(), lobby_);
    // Each dialog is removed before the next opens, so the following tap is blocked by that dialog
    // alone.
    dialog->RemoveFromParent();
  }
}

// ---- user information ------------------------------------------------------------------------
TEST(WealthLevel, LastThresholdAtOrBelowTheBalance) {
  struct Case {
    int32_t gold;
    const char* level;
  };
  // 3999 and 4000 sit on either side of a threshold. Balances below the first threshold, including
  // negative ones down to INT32_MIN, fall back to the lowest name, and the highest name has no
  // upper limit.
  const Case cases[] = {{1999, "11路"},       {2000, "11路"},        {3999, "11路"},
                        {4000, "脚踏车"},      {-1, "11路"},          {INT32_MIN, "11路"},
                        {899999999, "迈巴赫"}, {1500000000, "劳斯莱斯"}, {INT32_MAX, "劳斯莱斯"}};
  for (const Case& c : cases) EXPECT_EQ(UserInfoLayer::WealthLevelName(c.gold), c.level) << c.gold;
}

TEST(MemberLevel, KnownOrdersAndTheRest) {
  EXPECT_EQ(UserInfoLayer::MemberLevelText(1), "会员级别: 红钻");
  EXPECT_EQ(UserInfoLayer::MemberLevelText(2), "会员级别: 蓝钻");
  EXPECT_EQ(UserInfoLayer::MemberLevelText(4), "会员级别: 紫钻");
  // 3 and 5 show that the orders are compared as whole values and not as bits: 3 is not a mix of 1
  // and 2.
  for (uint8_t other : {0, 3, 5, 255}) EXPECT_EQ(UserInfoLayer::MemberLevelText(other), "会员级别: 非会员");
}

TEST_F(Dialogs, UserInfoShowsTheUserOnceAndNothingWithoutOne) {
  g_GlobalUnits.member_order = 2;
  g_GlobalUnits.game_id = 4000000000u;  // above INT32_MAX: printed unsigned
  // The back key takes the dialog out of the tree, and this reference is what lets Parent be read
  // afterwards.
  eng::Ref<UserInfoLayer> info(AccountServices::menuUserInfoCenter(lobby_));
  ASSERT_TRUE(info);
  std::vector<std::string> texts;
  for (eng::Label* l : info->lines()) texts.push_back(l->String());
  EXPECT_EQ(texts, (std::vector<std::string>{"昵称: 小明 (游戏ID: 4000000000)", "奖券: 7 张", "魅力值: -5",
                                             "晶豆: 12345", "财富等级: 电动车", "会员级别: 蓝钻",
                                             "保险箱存款: 600"}));
  // Index 2 is the charm line, which has its own colour, while the nickname line is plain white.
  EXPECT_EQ(info->lines()[2]->Color(), UserInfoLayer::kCharmColor);
  EXPECT_EQ(info->lines()[0]->Color(), (eng::Color3{255, 255, 255}));
  h_.Step();
  h_.Screenshot(h_.TempDir() + "/userinfo.png");
  EXPECT_TRUE(h_.PressBack());
  h_.Step();
  EXPECT_EQ(info->Parent(), nullptr);

  // With no user the dialog still opens, but builds none of its text lines.
  g_GlobalUnits.user_id = 0;
  UserInfoLayer* nobody = AccountServices::menuUserInfoCenter(lobby_);
  ASSERT_NE(nobody, nullptr);
  EXPECT_TRUE(nobody->lines().empty());
  // The panel and its menu only.
  ASSERT_EQ(nobody->ChildCount(), 1u);
  EXPECT_EQ(nobody->Children()[0]->ChildCount(), 1u);
}

TEST_F(Dialogs, UserInfoModifyOpensTheNicknameChangeFilledIn) {
  g_GlobalUnits.gender = 2;
  eng::Ref<UserInfoLayer> info(AccountServices::menuUserInfoCenter(lobby_));
  // The button closes this dialog and opens the nickname change under tag 101.
  info->menubtModifyFace(nullptr);
  h_.Step();
  EXPECT_EQ(info->Parent(), nullptr);
  // Tag 101 is shared with the account change dialog, so the cast is needed to tell which of the
  // two was opened.
  auto* modify = dynamic_cast<ModifyUserInfoLayer*>(lobby_->GetChildByTag(101));
  ASSERT_NE(modify, nullptr);
  EXPECT_EQ(modify->nameBox()->Text(), "小明");
  EXPECT_FALSE(modify->genderOne());
  EXPECT_TRUE(modify->genderTwo());
  EXPECT_FALSE(modify->genderOneMark()->IsVisible());
  EXPECT_TRUE(modify->genderTwoMark()->IsVisible());
  h_.Screenshot(h_.TempDir() + "/modify_nickname.png");
  // Unlike the information dialog, this one refuses to be created without a user, so its callers
  // must expect null.
  g_GlobalUnits.user_id = 0;
  EXPECT_EQ(ModifyUserInfoLayer::create(lobby_), nullptr);
}

// ---- account changes -------------------------------------------------------------------------
TEST_F(Dialogs, ModifyChecksComeInTheirOrder) {
  struct Case {
    std::string name, password;
    bool logged_on;
    std::string check_box, change_box;  // empty: the request goes out
  };
  // The rows fix the order of the checks: empty fields, then the account's form, then the
  // password's form, and the logon last. That is why "abcde" with nobody logged on complains about
  // the password and not about the logon. The 17-letter texts are one over the limit.
  const std::vector<Case> cases = {
      {"", "", true, "帐号不能为空", "帐号与密码不能为空"},
      {"abcd", "", true, "", "帐号与密码不能为空"},
      {"abc", "abcdef", true, "帐号需为4-16个字母数字组成", "帐号需为4-16个字母数字组成"},
      {"中", "abcdef", true, "帐号需为4-16个字母数字组成", "帐号需为4-16个字母数字组成"},
      {"abcdefghijklmnopq", "abcdef", true, "帐号需为4-16个字母数字组成", "帐号需为4-16个字母数字组成"},
      {"abcd", "abcde", false, "", "密码需为6-16个字母或数字组成"},
      {"abcd", "abcdefghijklmnopq", true, "", "密码需为6-16个字母或数字组成"},
      {"abcd", "abcdef", false, "", "请先登录！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.password);
    g_GlobalUnits.user_id = c.logged_on ? kMe : 0;
    ModifyLayer* modify = ModifyLayer::create(lobby_);
    ASSERT_NE(modify, nullptr);
    lobby_->AddChild(modify, 1, 101);
    // The boxes cut typing at 16 characters; set longer texts the way a paste would.
    modify->nameBox()->SetMaxLength(0);
    modify->passwordBox()->SetMaxLength(0);
    modify->nameBox()->SetText(c.name);
    modify->passwordBox()->SetText(c.password);
    // Message boxes pile up over the whole test, so each row counts from the number already there.
    const size_t before = Boxes();
    // An empty check_box means the account check would pass and send a request, so it is skipped
    // to keep the final no-connection check meaningful.
    if (!c.check_box.empty()) {
      modify->RequestCheckAccounts(nullptr);
      ASSERT_EQ(Boxes(), before + 1);
      EXPECT_EQ(LastBox(), c.check_box);
      EXPECT_EQ(h_.MessageBoxes().back().title, "提示");
    }
    modify->RequestRegister(nullptr);
    ASSERT_EQ(Boxes(), before + (c.check_box.empty() ? 1 : 2));
    EXPECT_EQ(LastBox(), c.change_box);
    modify->RemoveFromParent();
  }
  EXPECT_FALSE(peer_.HasPendingConnection());
}

TEST_F(Dialogs, TwoChineseCharactersPassTheNicknameCheck) {
  ModifyUserInfoLayer* modify = AccountServices::ShowModifyUserInfoLayer(lobby_);
  // Two Chinese characters take four bytes in GB2312, which meets the minimum of four. Length is
  // therefore counted in encoded bytes and not in characters.
  modify->nameBox()->SetText("二字");
  modify->RequestCheckAccounts(nullptr);
  auto check = NextRequest();
  ASSERT_TRUE(check);
  ASSERT_EQ(check->payload.size(), 33u);
  EXPECT_EQ(check->payload[0], 0);
  // The name starts at byte 1, and building the string stops at the first zero byte, so the GB2312
  // text must be terminated inside the record.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&check->payload[1])), u2a("二字"));
}

TEST_F(Dialogs, ANicknameWithoutAGb2312FormIsRefusedForItsCharacters) {
  ModifyUserInfoLayer* modify = AccountServices::ShowModifyUserInfoLayer(lobby_);
  ASSERT_NE(modify, nullptr);
  // A valid password, so the change request can only be refused because of the name.
  modify->passwordBox()->SetText("abcdef");
  // Emoji have no GB2312 form; the name would otherwise travel empty.
  for (const char* name : {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                           "ab\xF0\x9F\x98\x80"
                           "cd"}) {
    // The second name is written as two joined literals because c and d are hex digits and would
    // otherwise be read as part of the \x80 escape. It mixes usable letters with an emoji, so one
    // bad character is enough to refuse the name.
    SCOPED_TRACE(name);
    modify->nameBox()->SetText(name);
    const size_t before = Boxes();
    modify->RequestCheckAccounts(nullptr);
    modify->RequestRegister(nullptr);
    ASSERT_EQ(Boxes(), before + 2);
    // The check and the change request each open a box with the same text. The first is read by
    // index and the second as the last one.
    EXPECT_EQ(h_.MessageBoxes()[before].text, "昵称含有不能使用的字符!");
    EXPECT_EQ(LastBox(), "昵称含有不能使用的字符!");
  }
  EXPECT_FALSE(peer_.HasPendingConnection());
}

TEST_F(Dialogs, GenderOptionsMoveTheCheckMark) {
  ModifyLayer* modify = AccountServices::menuUserInfoModify(lobby_);
  ASSERT_NE(modify, nullptr);
  h_.Step();
  EXPECT_TRUE(modify->genderOne());
  EXPECT_TRUE(modify->genderOneMark()->IsVisible());
  EXPECT_FALSE(modify->genderTwoMark()->IsVisible());
  h_.Screenshot(h_.TempDir() + "/modify_account.png");
  // The option areas are in the dialog's own coordinates, so their centres are converted to world
  // space before tapping.
  auto tap_area = [&](eng::Rect r) { h_.Tap(modify->ConvertToWorldSpace({r.MidX(), r.MidY()})); };
  tap_area(modify->genderOneArea());  // already selected: nothing changes
  EXPECT_TRUE(modify->genderOne());
  EXPECT_FALSE(modify->genderTwo());
  tap_area(modify->genderTwoArea());
  EXPECT_FALSE(modify->genderOne());
  EXPECT_TRUE(modify->genderTwo());
  EXPECT_FALSE(modify->genderOneMark()->IsVisible());
  EXPECT_TRUE(modify->genderTwoMark()->IsVisible());
  tap_area(modify->genderOneArea());
  EXPECT_TRUE(modify->genderOne());
  // A touch outside does not close a modify dialog; the back key closes it as its quit
  // button does.
  h_.Tap({2, 2});
  EXPECT_EQ(lobby_->GetChildByTag(101), modify);
  modify->passwordBox()->SetText("abcdef");
  modify->nameBox()->SetText("abcd");
  g_GlobalUnits.gender = 1;
  modify->RequestRegister(nullptr);
  auto change = NextRequest();
  ASSERT_TRUE(change);
  // The gender travels as a 32-bit value at offset 76, and the first option is sent as 1.
  EXPECT_EQ(Get32(change->payload, 76), 1u);
  EXPECT_TRUE(h_.PressBack());
  EXPECT_EQ(lobby_->GetChildByTag(101), nullptr);
}

// ---- the modify tip --------------------------------------------------------------------------
TEST_F(Dialogs, TheTipShowsOnceWithTheAccountAndAMaskedPassword) {
  g_GlobalUnits.show_modify_tip = true;
  // Opening the tip uses up the flag, so a second call returns null until something sets it again.
  eng::Ref<TipModifyLayer> tip(AccountServices::ShowTipModifyIfAsked(lobby_));
  ASSERT_TRUE(tip);
  EXPECT_FALSE(g_GlobalUnits.show_modify_tip);
  EXPECT_EQ(AccountServices::ShowTipModifyIfAsked(lobby_), nullptr);
  EXPECT_EQ(tip->accountLabel()->String(), "guest1234");
  // The fixture's password has 16 characters, and each becomes one asterisk.
  EXPECT_EQ(tip->passwordLabel()->String(), std::string(16, '*'));
  // Masking counts characters and not bytes: two Chinese characters and two letters give four
  // asterisks, although they take eight bytes in UTF-8.
  EXPECT_EQ(TipModifyLayer::Masked("密码ab"), "****");
  h_.Step();
  h_.Screenshot(h_.TempDir() + "/modify_tip.png");
  // OK closes the tip and opens the account change dialog in its place.
  tip->menubtOk(nullptr);
  h_.Step();
  EXPECT_EQ(tip->Parent(), nullptr);
  EXPECT_NE(dynamic_cast<ModifyLayer*>(lobby_->GetChildByTag(101)), nullptr);
}

// ---- shop ------------------------------------------------------------------------------------
class RecordingWebView : public WebViewImpl {
 public:
  std::vector<std::string> opened;
  // The prefix keeps the two ways of opening a page apart in the record, so the plain addresses
  // expected below prove that opendURL was used.
  void openWebURL(const char* url) override { opened.push_back(std::string("web:") + url); }
  void opendURL(const char* url) override { opened.push_back(url); }
};

TEST_F(Dialogs, ShopOpensThePaymentPageEachTimeAndTheBackKeyOnlyCloses) {
  RecordingWebView web;
  // The recorder is a local object behind a global pointer, so the pointer is reset at the end
  // before the object goes away.
  SetCurrentWebViewImpl(&web);
  GameShopLayer::SetPaymentUrl("http://127.0.0.1/pay/");
  eng::Ref<GameShopLayer> shop(AccountServices::menuShop(lobby_));
  ASSERT_TRUE(shop);
  h_.Step();
  h_.Screenshot(h_.TempDir() + "/shop.png");
  // Two taps must open the page twice and leave the shop in place. The count is read again after
  // the back key to show that closing opens nothing.
  h_.TapDesign({480, 320});
  h_.TapDesign({480, 320});
  EXPECT_EQ(web.opened, (std::vector<std::string>{"http://127.0.0.1/pay/", "http://127.0.0.1/pay/"}));
  EXPECT_EQ(shop->Parent(), lobby_);
  EXPECT_TRUE(h_.PressBack());
  h_.Step();
  EXPECT_EQ(shop->Parent(), nullptr);
  EXPECT_EQ(web.opened.size(), 2u);
  SetCurrentWebViewImpl(nullptr);
}

// ---- legibility -------------------------------------------------------------------------------
// Every text a dialog draws (labels, and what its boxes show: the placeholder, then typed
// text) against what is drawn behind it.
void CollectLabels(eng::Node* n, std::vector<eng::Label*>* out) {
  // Empty and hidden labels draw nothing to measure, so they are left out. The visibility test
  // includes the ancestors, since a hidden parent hides its labels too.
  if (auto* l = dynamic_cast<eng::Label*>(n); l && !l->String().empty() && l->IsVisibleInTree())
    out->push_back(l);
  for (eng::Node* c : n->Children()) CollectLabels(c, out);
}

void CollectBoxes(eng::Node* n, std::vector<eng::TextBox*>* out) {
  if (auto* b = dynamic_cast<eng::TextBox*>(n)) out->push_back(b);
  for (eng::Node* c : n->Children()) CollectBoxes(c, out);
}

TEST_F(Dialogs, EveryTextReadsOnWhatIsBehindIt) {
  struct Screen {
    const char* name;
    std::function<eng::Node*()> open;
  };
  const Screen screens[] = {
      {"bank", [&] { return AccountServices::menuBank(lobby_); }},
      {"userinfo", [&] { return AccountServices::menuUserInfoCenter(lobby_); }},
      {"modify", [&] { return AccountServices::menuUserInfoModify(lobby_); }},
      {"modify_nickname", [&] { return AccountServices::ShowModifyUserInfoLayer(lobby_); }},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    eng::Node* dialog = s.open();
    ASSERT_NE(dialog, nullptr);
    h_.Step();
    std::vector<eng::TextBox*> boxes;
    CollectBoxes(dialog, &boxes);
    // Empty text makes the boxes show their placeholders, and the second pass shows typed
    // characters, so both are measured.
    for (const char* typed : {"", "1234ab"}) {
      for (eng::TextBox* b : boxes) b->SetText(typed);
      h_.Step();
      // The labels are collected again on each pass, because changing the box text changes which
      // labels are visible and not empty.
      std::vector<eng::Label*> labels;
      CollectLabels(dialog, &labels);
      ASSERT_FALSE(labels.empty());
      for (eng::Label* l : labels)
        EXPECT_GE(drawn::TextContrast(h_, l), 4.5) << "\"" << l->String() << "\"";
    }
    dialog->RemoveFromParent();
  }
}

// Every dialog at 1280 x 720, for looking at.
class Dialogs720 : public LobbyFixture {
 protected:
  // The lobby is scaled by 1280 / 960 across and 720 / 640 up, about 1.33 and 1.125, so this size
  // also shows the dialogs under uneven scaling.
  Dialogs720() : LobbyFixture(1280, 720) {}
};

TEST_F(Dialogs720, EachDialogFillsTheWindow) {
  struct Shot {
    const char* name;
    std::function<eng::Node*()> open;
  };
  const Shot shots[] = {
      {"bank", [&] { return AccountServices::menuBank(lobby_); }},
      {"rank", [&] {
         GameRankLayer* r = AccountServices::menuGamePhb(lobby_);
         // The rows must be in the global list before LoadGameRankList reads it.
         StoreRows(12);
         r->SetMeRank(3);
         r->LoadGameRankList();
         return static_cast<eng::Node*>(r);
       }},
      {"userinfo", [&] { return AccountServices::menuUserInfoCenter(lobby_); }},
      {"tip", [&] {
         // Without the flag the call returns null and the check on the dialog below would fail.
         g_GlobalUnits.show_modify_tip = true;
         return AccountServices::ShowTipModifyIfAsked(lobby_);
       }},
      {"modify", [&] { return AccountServices::menuUserInfoModify(lobby_); }},
      {"modify_nickname", [&] { return AccountServices::ShowModifyUserInfoLayer(lobby_); }},
      {"shop", [&] { return AccountServices::menuShop(lobby_); }},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    eng::Node* dialog = s.open();
    ASSERT_NE(dialog, nullptr);
    h_.Advance(0.1);
    // The backdrop covers the whole window.
    const eng::Rect box = dialog->WorldBoundingBox();
    EXPECT_LE(box.MinX(), 0.5f);
    EXPECT_LE(box.MinY(), 0.5f);
    EXPECT_GE(box.MaxX(), 1279.5f);
    EXPECT_GE(box.MaxY(), 719.5f);
    h_.Screenshot(h_.TempDir() + "/" + s.name + "_720.png");
    dialog->RemoveFromParent();
  }
}

}  // namespace
}  // namespace tooltest
