#pragma once
// Changes the account name with a new password and the gender (opened from the tip).
#include "Classes/lobby/ModifyDialogBase.h"

class ModifyLayer : public CModifyDialogBase {
 public:
  ENG_CREATABLE;
  static ModifyLayer* create(eng::Node* listener);

 protected:
  ModifyLayer() = default;
};
