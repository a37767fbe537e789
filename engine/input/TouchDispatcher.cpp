/*
 * Keeps touch handlers sorted by visiting order and routes each touch by its id: Began offers it
 * down the list and records who claimed it, and Follow sends the later phases to those claimants.
 * The lists share one Handler object per registration, so marking it removed stops callbacks even
 * in a loop over a copied list. The back key goes to a single node, searched for from the newest.
 */
#include "engine/input/TouchDispatcher.h"

#include <algorithm>

namespace eng {

void TouchDispatcher::Add(Node* node, int priority, bool swallow) {
  Remove(node);
  auto h = std::make_shared<Handler>(Handler{node, priority, swallow, next_seq_++});
  // The new handler has the highest seq, so it goes before its equals: priority 0 added to -1, 0,
  // 5 lands at index 1.
  auto pos =
      std::find_if(handlers_.begin(), handlers_.end(), [&](const std::shared_ptr<Handler>& o) {
        return o->priority > priority || (o->priority == priority && o->seq < h->seq);
      });
  handlers_.insert(pos, std::move(h));
}

void TouchDispatcher::Remove(const Node* node) {
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if ((*it)->node == node) {
      (*it)->removed = true;
      handlers_.erase(it);
      break;
    }
  }
  for (auto& [id, list] : claims_)
    std::erase_if(list, [&](const std::shared_ptr<Handler>& h) { return h->node == node; });
}

bool TouchDispatcher::IsRegistered(const Node* node) const {
  return std::any_of(handlers_.begin(), handlers_.end(),
                     [&](const std::shared_ptr<Handler>& h) { return h->node == node; });
}

std::vector<Node*> TouchDispatcher::Order() const {
  std::vector<Node*> out;
  for (auto& h : handlers_) out.push_back(h->node);
  return out;
}

void TouchDispatcher::Began(Touch* t) {
  live_[t->Id()] = t;
  auto& claimed = claims_[t->Id()];
  claimed.clear();
  // A copy, because a callback may add or remove handlers; ones added now do not see this Began.
  std::vector<std::shared_ptr<Handler>> snapshot = handlers_;
  for (auto& h : snapshot) {
    if (h->removed) continue;
    Ref<Node> keep(h->node);
    bool claims = h->node->OnTouchBegan(t);
    if (!claims || h->removed) continue;
    // Looked up afresh, since a callback that runs Clear or CancelAll empties the map and leaves
    // `claimed` dangling.
    claims_[t->Id()].push_back(h);
    if (h->swallow) break;
  }
}

void TouchDispatcher::Follow(Touch* t, Phase phase) {
  auto it = claims_.find(t->Id());
  if (it == claims_.end()) return;
  std::vector<std::shared_ptr<Handler>> snapshot = it->second;
  // The touch is forgotten before the callbacks, so CancelAll called from one does not cancel it
  // again.
  if (phase != Phase::Moved) {
    claims_.erase(t->Id());
    live_.erase(t->Id());
  }
  for (auto& h : snapshot) {
    if (h->removed) continue;
    Ref<Node> keep(h->node);
    switch (phase) {
      case Phase::Moved:
        h->node->OnTouchMoved(t);
        break;
      case Phase::Ended:
        h->node->OnTouchEnded(t);
        break;
      case Phase::Cancelled:
        h->node->OnTouchCancelled(t);
        break;
    }
  }
}

void TouchDispatcher::Moved(Touch* t) {
  Follow(t, Phase::Moved);
}
void TouchDispatcher::Ended(Touch* t) {
  Follow(t, Phase::Ended);
}
void TouchDispatcher::Cancelled(Touch* t) {
  Follow(t, Phase::Cancelled);
}

void TouchDispatcher::CancelAll() {
  // Cancelled erases from live_, so the loop runs over a copy.
  auto live = live_;
  for (auto& [id, t] : live) Cancelled(t);
  claims_.clear();
  live_.clear();
}

void TouchDispatcher::Clear() {
  for (auto& h : handlers_) h->removed = true;
  handlers_.clear();
  claims_.clear();
  live_.clear();
}

void BackKeyDispatcher::Add(Node* node) {
  Remove(node);
  handlers_.push_back(node);
}

void BackKeyDispatcher::Remove(const Node* node) {
  std::erase(handlers_, node);
}

bool BackKeyDispatcher::IsRegistered(const Node* node) const {
  return std::find(handlers_.begin(), handlers_.end(), node) != handlers_.end();
}

Node* BackKeyDispatcher::Target() const {
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
    if ((*it)->IsRunning() && (*it)->IsVisibleInTree()) return *it;
  return nullptr;
}

bool BackKeyDispatcher::Dispatch() {
  Node* n = Target();
  if (n == nullptr) return false;
  Ref<Node> keep(n);
  n->OnBackKey();
  return true;
}

}  // namespace eng
