/*
 * Builds the private-table window and connects its buttons, search box and table list to the room.
 * Refresh and return go straight to the room, create opens a popup, and find narrows the shared
 * list and shows it again. The list layer is replaced rather than updated: it is removed before a
 * search changes the records, then built anew over the result. A row click comes back through
 * EnterTable, which either asks the room for a seat or opens the password popup.
 */
#include "Classes/room/PrivateRoomLayer.h"

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/ListViewGameTableLayer.h"
#include "Classes/room/PrivateTableList.h"
#include "Classes/room/PrivateTablePopups.h"
#include "Classes/room/PrivateTables.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SystemMessageBox.h"

namespace {

constexpr float kH = CGlobalScreen::kDesignHeight;

// Returns null and adds nothing when the item cannot be created; init ignores the result, so the
// window still opens without that button. Positions are given in design points and scaled here.
eng::MenuItem* AddButton(eng::Menu* menu, const char* normal, const char* selected, float x,
                         float y, eng::MenuItem::Callback cb) {
  eng::MenuItem* item = eng::MenuItemImage::Create(normal, selected, std::move(cb));
  if (item == nullptr) return nullptr;
  const float prox = CGlobalScreen::getProportionX(0) > 0 ? CGlobalScreen::getProportionX(0) : 1;
  item->SetPosition(x * prox, y * prox);
  menu->AddChild(item);
  return item;
}

}  // namespace

PrivateRoomLayer* PrivateRoomLayer::create(CGameRoomScene* room) {
  auto* layer = eng::MakeAutoreleased<PrivateRoomLayer>();
  return layer->init(room) ? layer : nullptr;
}

bool PrivateRoomLayer::init(CGameRoomScene* room) {
  room_ = room;
  if (!VisualLayer::init(room, nullptr)) return false;
  SetContentSize({CGlobalScreen::kDesignWidth, CGlobalScreen::kDesignHeight});
  const eng::Size px = eng::Director::Shared().WinSizeInPixels();
  const CGlobalScreen::Layout layout =
      CGlobalScreen::LayoutFor(static_cast<int>(px.width), static_cast<int>(px.height));
  // The content keeps its design size and the whole window is scaled to the real screen, using the
  // factors worked out from the pixel size.
  SetScale(layout.scale_x, layout.scale_y);

  background_ = eng::Sprite::Create("privateroombg.png");
  if (background_ == nullptr) return false;
  background_->SetPosition(CGlobalScreen::kDesignWidth / 2, kH / 2);
  AddChild(background_);
  const float prox = CGlobalScreen::getProportionX(0) > 0 ? CGlobalScreen::getProportionX(0) : 1;

  search_box_ = eng::TextBox::Create({400, 45}, "EditBoxbg.png");
  if (search_box_ == nullptr) return false;
  search_box_->SetPosition(265 * prox, (kH - 156) * prox);
  search_box_->SetFont("simhei", 32);
  search_box_->SetFontColor({0, 0, 0});
  search_box_->SetPlaceholder("");
  search_box_->SetMaxLength(16);
  search_box_->SetDelegate(this);
  background_->AddChild(search_box_);

  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  AddButton(menu_, "btReturnLobby.png", "btReturnLobby.png", 50, kH - 45,
            [this](eng::Node* n) { CallBackButtonX(n); });
  AddButton(menu_, "btCreateNor.png", "btCreateSel.png", 820, kH - 160,
            [this](eng::Node* n) { CallBackCreate(n); });
  AddButton(menu_, "btFindNor.png", "btFindSel.png", 495, kH - 156,
            [this](eng::Node* n) { CallBackFind(n); });
  AddButton(menu_, "btRushNor.png", "btRushSel.png", 595, kH - 156,
            [this](eng::Node* n) { CallBackRush(n); });
  background_->AddChild(menu_, 4);

  AddTouchForward(menu_);
  AddTouchForward(search_box_);
  return true;
}

// The popup is looked up by tag instead of being remembered, so no pointer goes stale when it
// closes itself. Create and password popups share the tag, which lets one test cover both.
eng::Node* PrivateRoomLayer::GetPopup() const { return GetChildByTag(kTagPopup); }

void PrivateRoomLayer::LoadGameTableList() {
  // The old layer goes first, so at most one list layer hangs on the background. If the new one
  // cannot be created, list_layer_ stays null.
  RemoveListLayer();
  ListViewGameTableLayer* layer = ListViewGameTableLayer::create();
  if (layer == nullptr) return;
  const float proy = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  layer->SetPosition(0, 38 * proy);
  // Order 3 keeps the list below the button menu, which was added at 4.
  background_->AddChild(layer, 3, kTagListLayer);
  list_layer_ = layer;
}

void PrivateRoomLayer::RemoveListLayer() {
  if (list_layer_ == nullptr) return;
  list_layer_->RemoveFromParent();
  // The parent may have held the last reference, so the pointer must not be used after the
  // removal. Clearing it also makes a second call harmless.
  list_layer_ = nullptr;
}

void PrivateRoomLayer::CallBackRush(eng::Node*) {
  if (room_ != nullptr) SendRequestCreateTableList(*room_);
}

void PrivateRoomLayer::CallBackFind(eng::Node*) {
  const std::string text = search_box_->Text();
  if (text.empty()) {
    eng::ShowMessageBox("请输入需要查找的房间ID或房间名称!", "提示");
    return;
  }
  // ApplySearch deletes the current records and builds a new list, while a live list layer reads
  // them by row. The layer therefore has to be gone before the search and can return only after
  // it.
  RemoveListLayer();
  // The search replaces the list itself, so a second search looks only through what the first one
  // kept, plus rows received since.
  privtab::ApplySearch(text);
  LoadGameTableList();
}

void PrivateRoomLayer::CallBackCreate(eng::Node*) {
  // One popup at a time: a second press while one is open does nothing.
  if (GetPopup() != nullptr) return;
  if (PopCreateLayer* popup = PopCreateLayer::create(room_)) {
    popup->SetPosition(0, 0);
    AddChild(popup, 10, kTagPopup);
  }
}

void PrivateRoomLayer::CallBackButtonX(eng::Node*) {
  if (room_ != nullptr) room_->CloseGameClient();
}

void PrivateRoomLayer::EnterTable(int row) {
  const auto& tables = privtab::List();
  // The negative test must come first, because a negative row cast to an unsigned size would turn
  // into a huge number.
  if (row < 0 || static_cast<std::size_t>(row) >= tables.size()) return;
  // A list loaded while a popup is open still sees touches first; the popup wins.
  if (GetPopup() != nullptr || room_ == nullptr) return;
  const CMD_GR_CreateTableInfo& table = *tables[static_cast<std::size_t>(row)];
  // A number that does not fit the seat request's 16 bits would seat the player elsewhere.
  if (table.table_id >= INVALID_TABLE) {
    ENG_LOGW("private tables: table %u cannot be asked for", static_cast<unsigned>(table.table_id));
    return;
  }
  // The check above makes this cast lossless. Without it, table 70000 would become 70000 - 65536 =
  // 4464.
  const auto table_id = static_cast<std::uint16_t>(table.table_id);
  // For a table with a password nothing is sent yet. The popup receives the converted name and the
  // 16-bit id and takes over from here.
  if (table.has_password != 0) {
    EnterPassLayer* popup = EnterPassLayer::create(room_);
    if (popup == nullptr) return;
    popup->SetPosition(0, 0);
    popup->SetTableName(a2u(table.table_name));
    popup->SetTableId(table_id);
    AddChild(popup, 10, kTagPopup);
    return;
  }
  // An open table is requested at once, with no particular chair and an empty password.
  room_->SendSitDownPacket(table_id, INVALID_CHAIR, "");
}
