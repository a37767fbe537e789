#pragma once
// Steps the running actions of every node once per frame. A target and its
// actions are retained while they are stepped, so a call-back may remove the
// target or stop the action.
#include <memory>
#include <vector>

#include "engine/actions/Action.h"

namespace eng {

class ActionManager {
 public:
  void Add(Action* action, Node* target, bool paused);
  void Remove(Action* action);
  void RemoveAll(const Node* target);
  void RemoveByTag(int tag, const Node* target);
  Action* GetByTag(int tag, const Node* target) const;
  std::size_t Count(const Node* target) const;
  void Pause(const Node* target);
  void Resume(const Node* target);

  void Update(float dt);
  void Clear();

 private:
  struct Entry {
    Node* target;
    std::vector<Action*> actions;  // retained
    bool paused;
  };
  Entry* Find(const Node* target) const;
  void RemoveAt(Entry* e, std::size_t i);
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace eng
