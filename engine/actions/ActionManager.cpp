/*
 * Keeps one entry per node with its running actions and steps them once per Update. Actions can
 * run code that adds, removes or pauses others, so the loops work on retained snapshots and look
 * the entry up again after each such call. Each listed action holds one reference, taken in Add
 * and given back in RemoveAt, through which removals pass.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/core/Node.h"

namespace eng {

// Entries sit behind unique_ptr, so the returned pointer survives growth of entries_ but not the
// erasing of that entry.
ActionManager::Entry* ActionManager::Find(const Node* target) const {
  for (auto& e : entries_)
    if (e->target == target) return e.get();
  return nullptr;
}

void ActionManager::Add(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  Entry* e = Find(target);
  if (!e) {
    // paused counts only for a new entry; a node that already has one keeps its state.
    entries_.push_back(std::make_unique<Entry>(Entry{target, {}, paused}));
    e = entries_.back().get();
  }
  action->Retain();
  e->actions.push_back(action);
  // Comes last, when the action is already listed and retained, so code run by the start can find
  // and remove it.
  action->StartWithTarget(target);
}

void ActionManager::RemoveAt(Entry* e, std::size_t i) {
  Action* a = e->actions[i];
  // Unlisted before Stop(), so code run from there cannot remove it a second time. Release() may
  // destroy the action and has to be last.
  e->actions.erase(e->actions.begin() + static_cast<std::ptrdiff_t>(i));
  a->Stop();
  a->Release();
}

void ActionManager::Remove(Action* action) {
  for (auto& e : entries_) {
    auto it = std::find(e->actions.begin(), e->actions.end(), action);
    if (it != e->actions.end()) {
      RemoveAt(e.get(), static_cast<std::size_t>(it - e->actions.begin()));
      return;
    }
  }
}

void ActionManager::RemoveAll(const Node* target) {
  Entry* e = Find(target);
  if (!e) return;
  while (!e->actions.empty()) {
    RemoveAt(e, e->actions.size() - 1);
    e = Find(target);  // Stop() may have run code that removed the entry
    if (!e) return;
  }
  // Drop the entry too: a later node at the same address must not inherit it.
  std::erase_if(entries_, [&](const std::unique_ptr<Entry>& x) { return x->target == target; });
}

void ActionManager::RemoveByTag(int tag, const Node* target) {
  Entry* e = Find(target);
  if (!e) return;
  for (std::size_t i = 0; i < e->actions.size(); ++i) {
    if (e->actions[i]->Tag() == tag) {
      RemoveAt(e, i);
      return;
    }
  }
}

Action* ActionManager::GetByTag(int tag, const Node* target) const {
  Entry* e = Find(target);
  if (!e) return nullptr;
  for (Action* a : e->actions)
    if (a->Tag() == tag) return a;
  return nullptr;
}

std::size_t ActionManager::Count(const Node* target) const {
  Entry* e = Find(target);
  return e ? e->actions.size() : 0;
}

void ActionManager::Pause(const Node* target) {
  if (Entry* e = Find(target)) e->paused = true;
}

void ActionManager::Resume(const Node* target) {
  if (Entry* e = Find(target)) e->paused = false;
}

void ActionManager::Update(float dt) {
  std::vector<Ref<Node>> targets;
  targets.reserve(entries_.size());
  for (auto& e : entries_)
    if (!e->paused && !e->actions.empty()) targets.emplace_back(e->target);
  for (auto& target : targets) {
    Entry* e = Find(target.get());
    if (!e || e->paused) continue;
    // Actions added to this node while the snapshot runs wait for a later update.
    std::vector<Ref<Action>> snapshot(e->actions.begin(), e->actions.end());
    for (auto& a : snapshot) {
      e = Find(target.get());
      if (!e || e->paused) break;
      // An earlier action of the snapshot may have removed this one.
      if (std::find(e->actions.begin(), e->actions.end(), a.get()) == e->actions.end()) continue;
      a->Step(dt);
      e = Find(target.get());
      if (!e) break;
      if (a->IsDone()) {
        auto it = std::find(e->actions.begin(), e->actions.end(), a.get());
        if (it != e->actions.end()) RemoveAt(e, static_cast<std::size_t>(it - e->actions.begin()));
      }
    }
  }
  // Paused entries go too once empty, and their pause with them.
  std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->actions.empty(); });
}

void ActionManager::Clear() {
  for (auto& e : entries_)
    while (!e->actions.empty()) RemoveAt(e.get(), e->actions.size() - 1);
  entries_.clear();
}

}  // namespace eng
