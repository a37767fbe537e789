#pragma once
// The client's one rule for sockets and views, which may be deleted from inside their own
// callbacks (a socket closed from its read callback, a table view removed while it handles
// a record): close or detach them at once, and delete them at the frame loop's next fixed
// point, when no callback of theirs is running. Never `delete` them directly.
//
//   socket->CloseSocket(true);
//   DeleteLater(socket);
//   socket = nullptr;
//   RemoveLater(view_node);  // a node: stopped and hidden now, removed from its parent later
#include "engine/base/Object.h"
#include "engine/director/Director.h"
#include "engine/core/Node.h"

template <class T>
void DeleteLater(T* object) {
  if (object != nullptr) eng::Director::Shared().RunLater([object] { delete object; });
}

inline void RemoveLater(eng::Node* node) {
  if (node == nullptr) return;
  node->Cleanup();  // no timer or action of it runs meanwhile
  node->SetVisible(false);
  eng::Director::Shared().RunLater([keep = eng::Ref<eng::Node>(node)] {
    if (keep->Parent() != nullptr) keep->RemoveFromParent();
  });
}
