#pragma once
// Changes the nickname with a new password and the gender (opened from the user
// information). Not built while nobody is logged on.
#include "Classes/lobby/ModifyDialogBase.h"

class ModifyUserInfoLayer : public CModifyDialogBase {
 public:
  ENG_CREATABLE;
  // Null when nobody is logged on.
  static ModifyUserInfoLayer* create(eng::Node* listener);

 protected:
  ModifyUserInfoLayer() = default;
};
