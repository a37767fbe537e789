#pragma once
// The two popups of the private-table window, both children of the window at (0, 0):
//   PopCreateLayer  a table name and an optional password; OK sends the create request.
//   EnterPassLayer  the password of a locked table; OK sends the seat request.
// Both close on their close button, on the back key and on a touch that begins outside
// their background; a touch inside goes to their menu and text boxes. What is typed is
// never logged.
#include <cstdint>
#include <string>

#include "Classes/ui/VisualLayer.h"
#include "engine/ui/TextBox.h"

class CGameRoomScene;
namespace eng {
class Label;
class Menu;
class Sprite;
}  // namespace eng

// Background, close and OK buttons shared by both popups.
class PrivateTablePopup : public VisualLayer, public eng::TextBoxDelegate {
 public:
  ENG_CREATABLE;
  eng::Sprite* GetBackground() const { return background_; }
  void CallBackButtonClose(eng::Node* sender) { cancelMenuItemCallback(sender); }
  virtual void CallBackButtonOK(eng::Node* sender) = 0;
  void OnBackKey() override { cancelMenuItemCallback(nullptr); }
  void OnTouchEnded(eng::Touch* t) override;
  void OnTouchCancelled(eng::Touch* t) override;

 protected:
  PrivateTablePopup() = default;
  bool InitFrame(CGameRoomScene* room);
  // Lighter than the dark box, a step below the typed white.
  static constexpr eng::Color3 kPlaceholderColor{214, 200, 176};
  // A 280 x 40 box on "EditBoxDarkbg.png" at a design point of the background.
  eng::TextBox* AddTextBox(float x, float y, const char* placeholder, bool hidden);
  void OnPopupTouchBegan(eng::Touch* t) override;
  // Closes once the touch ends: a popup gone during its touch's "began" would let that
  // touch through to whatever lies below.
  void CloseAfterTouch();

  CGameRoomScene* room_ = nullptr;  // not owned; the popup lives in the room's tree
  eng::Sprite* background_ = nullptr;
  eng::Menu* menu_ = nullptr;
  bool close_after_touch_ = false;
};

class PopCreateLayer : public PrivateTablePopup {
 public:
  ENG_CREATABLE;
  static PopCreateLayer* create(CGameRoomScene* room);
  void CallBackButtonOK(eng::Node* sender) override;
  eng::TextBox* GetNameBox() const { return name_box_; }
  eng::TextBox* GetPasswordBox() const { return password_box_; }

 protected:
  PopCreateLayer() = default;
  bool init(CGameRoomScene* room);

 private:
  eng::TextBox* name_box_ = nullptr;
  eng::TextBox* password_box_ = nullptr;
};

class EnterPassLayer : public PrivateTablePopup {
 public:
  ENG_CREATABLE;
  static constexpr std::uint16_t kNoTable = 0xFFFF;
  static EnterPassLayer* create(CGameRoomScene* room);
  void CallBackButtonOK(eng::Node* sender) override;
  void SetTableName(const std::string& utf8_name);
  void SetTableId(std::uint16_t table_id) { table_id_ = table_id; }
  std::uint16_t GetTableId() const { return table_id_; }
  eng::Label* GetNameLabel() const { return name_label_; }
  eng::TextBox* GetPasswordBox() const { return password_box_; }

 protected:
  EnterPassLayer() = default;
  bool init(CGameRoomScene* room);

 private:
  eng::Label* name_label_ = nullptr;
  eng::TextBox* password_box_ = nullptr;
  std::uint16_t table_id_ = kNoTable;
};
