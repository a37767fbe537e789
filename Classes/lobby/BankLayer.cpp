/*
 * Lets the user move an amount between the carried balance and the bank through one request to the
 * tool server. init builds the panel and starts in withdraw mode; the two mode buttons change
 * mode_, the button pictures and the tip together. OK validates the amount, asks for a password
 * only in withdraw mode, then encodes a request and sends it through the session found on the
 * parent node. The dialog does not work out new balances itself; they come in through
 * SetUserScoreInfo.
 */
#include "Classes/lobby/BankLayer.h"

#include <cinttypes>
#include <cstdio>

#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/lobby/ToolServerSession.h"
#include "Classes/net/MD5Encrypt.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

BankLayer* BankLayer::create(eng::Node* listener) {
  auto* layer = eng::MakeAutoreleased<BankLayer>();
  return layer->init(listener) ? layer : nullptr;
}

bool BankLayer::init(eng::Node* listener) {
  InitBackdrop(100, true);
  const float px = ProX(), py = ProY();
  panel_ = eng::Sprite::Create("bankbg.png");
  if (panel_ == nullptr) return false;
  panel_->SetPosition(480 * px, 320 * py);
  AddChild(panel_);

  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  panel_->AddChild(menu_, 4);
  auto* close = eng::MenuItemImage::Create("bt_closed_0.png", "bt_closed_1.png",
                                           [this](eng::Node* s) { CallBackButtonX(s); });
  auto* ok = eng::MenuItemImage::Create("btBankOKNor.png", "btBankOKSel.png",
                                        [this](eng::Node* s) { CallBackButtonOK(s); });
  withdraw_item_ = eng::MenuItemImage::Create("btBankOutNor.png", "btBankOutSel.png", "btBankOutSel.png",
                                              [this](eng::Node* s) { CallBackButtonOut(s); });
  deposit_item_ = eng::MenuItemImage::Create("btBankInNor.png", "btBankInSel.png", "btBankInSel.png",
                                             [this](eng::Node* s) { CallBackButtonIn(s); });
  // The four items are checked together before the first is placed, so the code below can use them
  // without null checks.
  if (!close || !ok || !withdraw_item_ || !deposit_item_) return false;
  close->SetPosition(545 * px, 330 * px);
  ok->SetPosition(475 * px, 95 * px);
  withdraw_item_->SetPosition(135 * px, 290 * px);
  deposit_item_->SetPosition(260 * px, 290 * px);
  for (eng::MenuItem* item : {static_cast<eng::MenuItem*>(close), static_cast<eng::MenuItem*>(ok),
                              static_cast<eng::MenuItem*>(withdraw_item_),
                              static_cast<eng::MenuItem*>(deposit_item_)})
    menu_->AddChild(item);
  // The same state CallBackButtonOut sets, so pictures, mode_ and the first tip agree from the
  // start; change them together.
  deposit_item_->Selected();
  withdraw_item_->Unselected();
  mode_ = 1;

  // Both boxes come from this builder, so the 16-character limit holds for the amount and the
  // password alike.
  auto make_box = [&](float y, const wchar_t* placeholder) -> eng::TextBox* {
    // White text needs the dark tone of the box picture.
    eng::TextBox* box = eng::TextBox::Create({190, 30}, "EditBoxDarkbg.png");
    if (box == nullptr) return nullptr;
    box->SetPosition(265 * px, y * px);
    box->SetFont("simhei", 24);
    box->SetPlaceholderFont("simhei", 24);
    box->SetFontColor({255, 255, 255});
    box->SetPlaceholderColor({255, 255, 255});
    box->SetPlaceholder(WStrToUTF8(placeholder));
    box->SetMaxLength(16);
    box->SetDelegate(this);
    panel_->AddChild(box);
    return box;
  };
  amount_box_ = make_box(142, L"请输入数额");
  password_box_ = make_box(96, L"请输入密码");
  if (!amount_box_ || !password_box_) return false;
  amount_box_->SetReturnType(eng::ReturnKeyType::Done);
  password_box_->SetPasswordMode(true);
  password_box_->SetInputMode(eng::InputMode::SingleLine);

  auto make_label = [&](float y) {
    eng::Label* l = eng::Label::Create("", "simhei", 24, {190, 30}, eng::HAlign::Left, eng::VAlign::Center);
    l->SetPosition(280 * px, y * px);
    l->SetColor({255, 255, 255});
    panel_->AddChild(l);
    return l;
  };
  score_label_ = make_label(237);
  bank_label_ = make_label(190);
  tip_label_ = eng::Label::Create(WStrToUTF8(L"保险箱密码为登陆密码!"), "simhei", 24, {470, 36},
                                  eng::HAlign::Center, eng::VAlign::Center);
  tip_label_->SetPosition(280 * px, 50 * px);
  tip_label_->SetColor({74, 74, 74});
  panel_->AddChild(tip_label_);

  AddForwarded(menu_);
  AddForwarded(amount_box_);
  AddForwarded(password_box_);
  initDialog(listener, nullptr);
  return true;
}

// The buffer fits any 64-bit value: the longest, the negative minimum, takes 20 characters plus
// the terminator. Call it only after a successful init, since the labels are used unchecked.
void BankLayer::SetUserScoreInfo(int64_t score, int64_t bank_score) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, score);
  score_label_->SetString(text);
  std::snprintf(text, sizeof text, "%" PRId64, bank_score);
  bank_label_->SetString(text);
}

// Withdraw mode: from here on OK insists on a password and sends its digest.
void BankLayer::CallBackButtonOut(eng::Node*) {
  deposit_item_->Selected();
  withdraw_item_->Unselected();
  mode_ = 1;
  tip_label_->SetString(WStrToUTF8(L"保险箱密码为登陆密码!"));
}

// Deposit mode: OK ignores whatever is left in the password box and computes no digest.
void BankLayer::CallBackButtonIn(eng::Node*) {
  deposit_item_->Unselected();
  withdraw_item_->Selected();
  mode_ = 0;
  tip_label_->SetString(WStrToUTF8(L"存入时不需要输入密码!"));
}

void BankLayer::CallBackButtonX(eng::Node* sender) { cancelMenuItemCallback(sender); }

// Reads the digits left to right and writes *amount only for kOk. Signs, spaces and separators
// give kWrong. Leading zeros do not matter, so "007" gives 7, while "000" gives kZero.
BankLayer::AmountCheck BankLayer::ParseAmount(const std::string& text, int32_t* amount) {
  if (text.empty()) return AmountCheck::kWrong;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return AmountCheck::kWrong;
    // The wire field is 32 bits: larger amounts are refused, never cut to their low bits.
    value = value * 10 + (c - '0');
    // Testing after each digit also keeps the 64-bit value from overflowing on long input. For
    // 2147483648 the value is 214748364 after nine digits and 2147483648 after the tenth, one
    // above the limit, so it is refused.
    if (value > kMaxAmount) return AmountCheck::kWrong;
  }
  if (value == 0) return AmountCheck::kZero;
  *amount = static_cast<int32_t>(value);
  return AmountCheck::kOk;
}

void BankLayer::CallBackButtonOK(eng::Node*) {
  const std::string amount_text = amount_box_->Text();
  const std::string password = password_box_->Text();
  int32_t amount = 0;
  switch (ParseAmount(amount_text, &amount)) {
    case AmountCheck::kWrong:
      tip_label_->SetString(WStrToUTF8(L"请输入正确的数额!"));
      return;
    case AmountCheck::kZero:
      // A zero amount ends quietly: nothing is sent and the tip keeps its text.
      return;
    case AmountCheck::kOk:
      break;
  }
  if (mode_ == 1 && password.empty()) {
    tip_label_->SetString(WStrToUTF8(L"请输入密码!"));
    return;
  }
  CMD_GR_BankOperate request;
  request.mode = mode_;
  request.user_id = g_GlobalUnits.user_id;
  request.kind_id = kToolKindId;
  request.amount = amount;
  if (mode_ == 1) CMD5Encrypt::EncryptData(password.c_str(), request.password_md5);
  const auto bytes = request.Encode();
  // The dialog is added as a child of the lobby, so Parent() is the node to ask for the session.
  // Without a session nothing is sent and the dialog stays open.
  if (CToolServerSession* session = CToolServerSession::Of(Parent()))
    session->SendRequest(SUB_GR_BANK_OPERATE, bytes.data(), static_cast<uint16_t>(bytes.size()));
}
