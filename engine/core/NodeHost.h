#pragma once
// What nodes need from the frame loop that runs them: timers, actions, touch and
// back-key registration, text input and the window size. The director provides it,
// so core stays below the layers that implement these.
#include <cstddef>

#include "engine/base/Types.h"

namespace eng {

class Action;
class Node;
class Scheduler;
class TextInput;

class NodeHost {
 public:
  virtual ~NodeHost() = default;
  virtual Scheduler& Timers() = 0;

  virtual void AddAction(Action* action, Node* target, bool paused) = 0;
  virtual void RemoveAction(Action* action) = 0;
  virtual void RemoveActions(Node* target) = 0;
  virtual void RemoveActionByTag(int tag, Node* target) = 0;
  virtual Action* ActionByTag(int tag, const Node* target) = 0;
  virtual std::size_t ActionCount(const Node* target) = 0;
  virtual void PauseActions(Node* target) = 0;
  virtual void ResumeActions(Node* target) = 0;

  virtual void AddTouchHandler(Node* node, int priority, bool swallow) = 0;
  virtual void RemoveTouchHandler(Node* node) = 0;
  virtual void AddBackKeyHandler(Node* node) = 0;
  virtual void RemoveBackKeyHandler(Node* node) = 0;

  virtual TextInput& Text() = 0;
  // In points.
  virtual Size WinSize() const = 0;
};

// The process's host (the director, made on first use).
NodeHost& Host();
// Called once by the layer that provides the host.
void SetHostProvider(NodeHost& (*provider)());

}  // namespace eng
