/*
 * Builds the lists of picture and sound names that the asset tests hold against assets/. Single
 * names are written out, and numbered families are expanded through Format from a printf pattern
 * and an inclusive range. The button pairs sit in a table of their own, so that a test can compare
 * the two pictures of a button, and PictureNames appends both halves of each pair to its result.
 * Every call builds a fresh vector, so no state is shared and the calls can come in any order.
 */
#include "Manifest.h"

#include <cstdio>

namespace mj::assets_test {
namespace {

// Fills one number into a pattern: "RoomItem_%d.png" with 3 gives "RoomItem_3.png". The pattern
// reaches snprintf as a variable, so it must hold exactly one int conversion. snprintf cuts the
// result to 63 characters plus the terminator; the longest name built this way,
// "expression/face_40.png", has 22.
std::string Format(const char* fmt, int a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

// For families with two numbers: the first %d takes a and the second b, so "card_%d_%d.png" with 4
// and 7 gives "card_4_7.png". Swapped arguments would still compile but name a different file.
std::string Format(const char* fmt, int a, int b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

// The normal picture comes first in each entry, and callers unpack the pair by position. The names
// follow no single rule: some have an underscore before Nor and some do not, btAdd.png has no Nor
// at all, and the close button is numbered 0 and 1. Both names therefore have to be spelt out for
// a new button.
std::vector<std::pair<std::string, std::string>> ButtonPairs() {
  return {
      // login
      {"btNotice_Nor.png", "btNotice_Sel.png"},
      {"btLogin_Nor.png", "btLogin_Sel.png"},
      {"btYkLoginNor.png", "btYkLoginSel.png"},
      {"btSingle_Nor.png", "btSingle_Sel.png"},
      {"btForgetPass_Nor.png", "btForgetPass_Sel.png"},
      // registration and account changes
      {"btReturn_Nor.png", "btReturn_Sel.png"},
      {"btRegister_Nor.png", "btRegister_Sel.png"},
      {"btCheckName_Nor.png", "btCheckName_Sel.png"},
      {"btModifyNor.png", "btModifySel.png"},
      {"btModifyOkNor.png", "btModifyOkSel.png"},
      {"btModifyCloseNor.png", "btModifyCloseSel.png"},
      // lobby
      {"btAdd.png", "btAddSel.png"},
      {"btPHBNor.png", "btPHBSel.png"},
      {"btQuickStart_Nor.png", "btQuickStart_Sel.png"},
      {"btBankNor.png", "btBankSel.png"},
      {"btShop_Nor.png", "btShop_Sel.png"},
      {"btQuestion_Nor.png", "btQuestion_Sel.png"},
      {"btGuanWangCZNor.png", "btGuanWangCZSel.png"},
      // bank, rank list, popups
      {"bt_closed_0.png", "bt_closed_1.png"},
      {"btBankOKNor.png", "btBankOKSel.png"},
      {"btBankOutNor.png", "btBankOutSel.png"},
      {"btBankInNor.png", "btBankInSel.png"},
      // private tables and matches
      {"btCreateNor.png", "btCreateSel.png"},
      {"btFindNor.png", "btFindSel.png"},
      {"btRushNor.png", "btRushSel.png"},
      {"btCreateOkNor.png", "btCreateOkSel.png"},
      {"btReturnMatchNor.png", "btReturnMatchSel.png"},
      {"btSigupMatchNor.png", "btSigupMatchSel.png"},
      {"btQuitMatchNor.png", "btQuitMatchSel.png"},
      // table
      {"btMenu_Nor.png", "btMenu_Sel.png"},
      {"btQuitGame_Nor.png", "btQuitGame_Sel.png"},
      {"btChart_Nor.png", "btChart_Sel.png"},
      {"btTrustee_Nor.png", "btTrustee_Sel.png"},
      {"btChangeTable_Nor.png", "btChangeTable_Sel.png"},
      {"btSetting_Nor.png", "btSetting_Sel.png"},
      {"btStartGame_Nor.png", "btStartGame_Sel.png"},
      {"btCancelTuoGuan_Nor.png", "btCancelTuoGuan_Sel.png"},
      {"btSetScoreNor.png", "btSetScoreSel.png"},
      {"btSendGiftbgEndNor.png", "btSendGiftbgEndSel.png"},
      // chat
      {"btSend_Nor.png", "btSend_Sel.png"},
      {"btCommonLang_Nor.png", "btCommonLang_Sel.png"},
      {"btExpression_Nor.png", "btExpression_Sel.png"},
      {"btChartRecord_Nor.png", "btChartRecord_Sel.png"},
  };
}

// A button with two pictures belongs in ButtonPairs alone. Listed here as well, its name would
// come back twice and its file would be checked twice by callers that walk this vector directly.
std::vector<std::string> PictureNames() {
  std::vector<std::string> names = {
      // loading overlay
      "loadbg.png",
      "loadMidbg.png",
      "loadtop.png",
      "loading_part1.png",
      "loading_part2.png",
      "loadpoint.png",
      "loadingbar.png",
      // login, message box, registration
      "bg.png",
      "logo.png",
      "flower.png",
      "logindlg.png",
      "gou.png",
      "NoticeMsgBg.png",
      "EditBoxbg.png",
      "EditBoxDarkbg.png",
      "dalogbg.png",
      "SysMsgBoxbg.png",
      "SysMsgBoxTitle.png",
      "bt_OK.png",
      "bt_Cancel.png",
      "registerbg.png",
      // lobby and room list
      "RoomListBk.png",
      "UserInfobg.png",
      "UserScoreInfobg.png",
      "UserFace_1.png",
      "UserFace_2.png",
      "wan.png",
      "ScoreNum.png",
      "matchname.png",
      "PrivateRoomName.png",
      "onlinefont.png",
      "onlineNum.png",
      "BallEnable.png",
      "BallSel.png",
      "SelectRoom.png",
      // bank, rank list, user information, account changes, shop
      "bankbg.png",
      "game04.png",
      "ranknum.png",
      "rankfont.png",
      "icon20.png",
      "icon21.png",
      "icon22.png",
      "text_bg21.png",
      "email_0.png",
      "UserInfo.png",
      "btScoreReturn.png",
      "UserCenterFace_1.png",
      "UserCenterFace_2.png",
      "tipmodifybg.png",
      "ModifyBg.png",
      "ShopBg.png",
      // room, private tables, matches
      "Defaultlandscape.png",
      "privateroombg.png",
      "TableListbg.png",
      "lock.png",
      "btReturnLobby.png",
      "popcreatebg.png",
      "scollbar.png",
      // table
      "Tablebg.png",
      "ClockBg.png",
      "ClockFrame.png",
      "Timer_num.png",
      "GameSetBg.png",
      "Actionbg.png",
      "ActionBar.png",
      "Chi.png",
      "Peng.png",
      "Gang.png",
      "Hu.png",
      "btChi.png",
      "btPeng.png",
      "btGang.png",
      "btHu.png",
      "btGuo.png",
      "btCancle.png",
      "TuoGuanBg.png",
      "handcardbg.png",
      "cardv_w.png",
      "cardh_w.png",
      "cardV_0_0.png",
      "cardH_0_0.png",
      "UserMah_0.png",
      "UserMah_1.png",
      "PlayingMah_Back.png",
      "Facebg_H.png",
      "Facebg_V.png",
      "READY.png",
      "BankerFlag.png",
      "TableTipUserInfo.png",
      "UserScoreNum.png",
      "sz_ani.png",
      "ScoreNum2.png",
      // result window
      "ScoreWindowbg.png",
      "ScoreNum3.png",
      // settings and base score
      "Settingbg.png",
      "btSettingItem.png",
      "setscoebg.png",
      // tasks and gift
      "JiangQuanBg.png",
      "btJiangQuanbg.png",
      "TaskJiangNum.png",
      "SendGift.png",
      "SendTimeNum.png",
      // chat
      "ChartBg.png",
      "CharMsgbg.png",
      "Experssionbg.png",
      "CharMsgL.png",
      "CharMsgR.png",
  };
  // Takes over both halves of every pair, so adding a button to ButtonPairs is enough to make the
  // tests expect its two files.
  for (const auto& [normal, pressed] : ButtonPairs()) {
    names.push_back(normal);
    names.push_back(pressed);
  }
  // The ranges from here on include both ends, and some families start at 0 while others start at
  // 1. A wrong end shows up in the manifest tests as a missing file or as a file that no screen
  // names.
  for (int sort_id = 1; sort_id <= 9; ++sort_id) names.push_back(Format("%d.png", sort_id));
  for (int i = 0; i <= 3; ++i) names.push_back(Format("RoomItem_%d.png", i));
  for (int i = 0; i <= 3; ++i) names.push_back(Format("Direction_%d.png", i));
  for (int i = 1; i <= 5; ++i) names.push_back(Format("load_card_%d.png", i));
  for (int i = 1; i <= 5; ++i) names.push_back(Format("loadfont%d.png", i));
  for (int i = 1; i <= 6; ++i) names.push_back(Format("sz_%d.png", i));
  for (int i = 0; i <= 8; ++i) names.push_back(Format("ScoreViewFont_%d.png", i));
  // Two tables of ten give 20 names, task_1_1.png to task_2_10.png.
  for (int table = 1; table <= 2; ++table)
    for (int i = 1; i <= 10; ++i) names.push_back(Format("task_%d_%d.png", table, i));
  // Suits 1 to 3 have nine ranks and suit 4 has seven, so this adds 3 * 9 + 7 = 34 faces, the last
  // being card_4_7.png.
  for (int suit = 1; suit <= 4; ++suit)
    for (int rank = 1; rank <= (suit == 4 ? 7 : 9); ++rank)
      names.push_back(Format("card_%d_%d.png", suit, rank));
  // The high-contrast set, the same kinds.
  for (int suit = 1; suit <= 4; ++suit)
    for (int rank = 1; rank <= (suit == 4 ? 7 : 9); ++rank)
      names.push_back(Format("card_hc_%d_%d.png", suit, rank));
  // These files lie in a subfolder, and the folder is part of the name.
  for (int i = 1; i <= 40; ++i) names.push_back(Format("expression/face_%d.png", i));
  return names;
}

// Returns 82 names: the background music, 38 numbered voices in each of the two folders, and five
// announcer words.
std::vector<std::string> SoundNames() {
  std::vector<std::string> names = {"background.mp3"};
  // Claims 10, 20, 30, 40 and the tile voices suit*10 + rank: every number from 10 to 47.
  for (const char* folder : {"boy", "girl"}) {
    // The range has no gaps because each claim number falls just before a suit's tiles: 10 is a
    // claim, 11 to 19 are suit 1, 20 is the next claim, and so on up to 47 for suit 4, rank 7.
    for (int n = 10; n <= 47; ++n) names.push_back(std::string(folder) + Format("/%d.mp3", n));
  }
  // The announcer's words: who claimed, a draw, the hand read aloud.
  for (const char* word : {"shangjia", "xiajia", "duijia", "mopai", "shoupai"})
    names.push_back(std::string("announcer/") + word + ".mp3");
  return names;
}

}  // namespace mj::assets_test
