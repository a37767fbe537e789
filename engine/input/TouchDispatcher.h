#pragma once
// Targeted touch handlers. Began goes to the handlers in order (priority ascending,
// then most recently registered first) until a swallowing handler claims it; a
// handler that claimed a touch gets its moves, end and cancel. A handler node is
// retained while it is called.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Touch.h"

namespace eng {

class TouchDispatcher {
 public:
  // Registering again moves the node to its new place (latest among its priority).
  void Add(Node* node, int priority, bool swallow);
  void Remove(const Node* node);
  bool IsRegistered(const Node* node) const;
  std::size_t HandlerCount() const { return handlers_.size(); }
  // The registered nodes in the order a touch visits them.
  std::vector<Node*> Order() const;

  void Began(Touch* t);
  void Moved(Touch* t);
  void Ended(Touch* t);
  void Cancelled(Touch* t);
  // Cancels every claimed touch (the scene changes, a system box appears...).
  void CancelAll();
  void Clear();

 private:
  struct Handler {
    Node* node;
    int priority;
    bool swallow;
    uint64_t seq;
    bool removed = false;
  };
  enum class Phase { Moved, Ended, Cancelled };
  void Follow(Touch* t, Phase phase);
  std::vector<std::shared_ptr<Handler>> handlers_;  // sorted in visiting order
  std::map<int, std::vector<std::shared_ptr<Handler>>> claims_;
  std::map<int, Touch*> live_;
  uint64_t next_seq_ = 1;
};

// The back key: the most recently registered handler that is running and visible
// with its ancestors gets it, and only that one.
class BackKeyDispatcher {
 public:
  void Add(Node* node);
  void Remove(const Node* node);
  bool IsRegistered(const Node* node) const;
  // false when no handler took it.
  bool Dispatch();
  // The handler Dispatch would call now, or null.
  Node* Target() const;
  void Clear() { handlers_.clear(); }

 private:
  std::vector<Node*> handlers_;  // oldest first
};

}  // namespace eng
