#include "Classes/ui/MessageBoxLook.h"

eng::MessageBoxStyle GameMessageBoxStyle() {
  eng::MessageBoxStyle s;
  s.panel = "SysMsgBoxbg.png";
  s.title_back = "SysMsgBoxTitle.png";
  s.button = "bt_OK.png";
  s.title_color = {255, 240, 200};
  s.text_color = {78, 36, 15};  // the message boxes' text colour
  s.ok_text = "确定";            // shown if the button picture cannot be loaded
  return s;
}
