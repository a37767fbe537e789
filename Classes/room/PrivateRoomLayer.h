#pragma once
// The private-table window: a modal layer over the room (tag 108) with a search box, the
// buttons return / create / find / refresh and, once the server has sent a whole list, the
// list of tables. It exists from logon finished in the private-table room until the player
// is seated (the room removes it) or returns to the lobby.
#include "Classes/ui/VisualLayer.h"
#include "engine/ui/TextBox.h"

class CGameRoomScene;
class ListViewGameTableLayer;
namespace eng {
class Menu;
class Sprite;
}  // namespace eng

class PrivateRoomLayer : public VisualLayer, public eng::TextBoxDelegate {
 public:
  ENG_CREATABLE;
  // Tag and z-order of the list layer on the background.
  static constexpr int kTagListLayer = 5;
  static constexpr int kTagPopup = 6;

  // room is not owned; the window lives in the room's tree.
  static PrivateRoomLayer* create(CGameRoomScene* room);

  // A new list layer over the list as it stands (an older one goes first).
  void LoadGameTableList();
  // Removes the list layer, if there is one.
  void RemoveListLayer();
  void CallBackRush(eng::Node* sender);
  void CallBackFind(eng::Node* sender);
  void CallBackCreate(eng::Node* sender);
  void CallBackButtonX(eng::Node* sender);
  // As the return button: back to the lobby.
  void OnBackKey() override { CallBackButtonX(nullptr); }
  // A click on a row of the list; rows outside the list are ignored.
  void EnterTable(int row);

  ListViewGameTableLayer* GetListLayer() const { return list_layer_; }
  eng::TextBox* GetSearchBox() const { return search_box_; }
  eng::Sprite* GetBackground() const { return background_; }
  // The create or password popup that is open, if any.
  eng::Node* GetPopup() const;

 protected:
  PrivateRoomLayer() = default;
  bool init(CGameRoomScene* room);

 private:
  CGameRoomScene* room_ = nullptr;
  eng::TextBox* search_box_ = nullptr;
  eng::Sprite* background_ = nullptr;
  eng::Menu* menu_ = nullptr;
  ListViewGameTableLayer* list_layer_ = nullptr;  // a child of the background, or none
};
