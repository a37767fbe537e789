/*
 * Builds and searches the server list tree. Constructing an item links it under its parent, and
 * the searches then walk those child lists, telling the item classes apart by genre. Types and
 * kinds are looked up among direct children, while stations and servers share search_tree, which
 * can go to any depth.
 */
#include "Classes/shell/ListItem.h"

#include <utility>

CListItem::CListItem(CListItem* parent, enItemGenre genre)
    : parent_item_(parent), item_genre_(genre) {
  // Only the address is stored: the derived part, with its info record, is not constructed yet at
  // this point, so nothing here may read it.
  if (parent != nullptr) parent->child_items_.push_back(this);
}

CListItem* CListItem::EnumChildItem(std::size_t i) const {
  return i < child_items_.size() ? child_items_[i] : nullptr;
}

CListType* CListItem::SearchTypeItem(std::uint16_t type_id) const {
  for (CListItem* c : child_items_) {
    if (c->GetItemGenre() != ItemGenre_Type) continue;
    // Each derived constructor passes its own genre, which is what justifies the static_cast after
    // the genre test.
    auto* t = static_cast<CListType*>(c);
    if (t->GetItemInfo().type_id == type_id) return t;
  }
  return nullptr;
}

CListKind* CListItem::SearchKindItem(std::uint16_t kind_id) const {
  for (CListItem* c : child_items_) {
    if (c->GetItemGenre() != ItemGenre_Kind) continue;
    auto* k = static_cast<CListKind*>(c);
    if (k->GetItemInfo().kind_id == kind_id) return k;
  }
  return nullptr;
}

namespace {

// Direct children first, then depth-first through each child in order, exactly as a recursive
// search would go; the walk keeps its own stack because the server decides how deep stations
// nest, and a long chain must not run the call stack out.
template <typename Match>
CListItem* search_tree(const CListItem* root, bool recursive, Match match) {
  // With children A and B under the root, A1 under A, A2 under A1 and B1 under B, the nodes are
  // tested in the order A, B, A1, A2, B1.
  auto scan_children = [&](const CListItem* node) -> CListItem* {
    for (std::size_t i = 0; i < node->GetChildCount(); ++i) {
      CListItem* c = node->EnumChildItem(i);
      if (match(c)) return c;
    }
    return nullptr;
  };
  if (CListItem* hit = scan_children(root)) return hit;
  if (!recursive) return nullptr;
  // Each entry is a node on the current path and the index of its next child to visit.
  std::vector<std::pair<const CListItem*, std::size_t>> stack;
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->GetChildCount()) {
      stack.pop_back();
      continue;
    }
    // The index must advance before the emplace_back below, which may reallocate the stack and
    // leave the references node and next dangling.
    const CListItem* child = node->EnumChildItem(next++);
    if (child->GetChildCount() == 0) continue;
    if (CListItem* hit = scan_children(child)) return hit;
    stack.emplace_back(child, 0);
  }
  return nullptr;
}

}  // namespace

CListStation* CListItem::SearchStationItem(std::uint16_t kind_id, std::uint16_t station_id,
                                           bool recursive) const {
  // The matcher accepts only stations, so the downcast of a hit is valid, and null stays null.
  return static_cast<CListStation*>(search_tree(this, recursive, [&](const CListItem* c) {
    if (c->GetItemGenre() != ItemGenre_Station) return false;
    const auto& info = static_cast<const CListStation*>(c)->GetItemInfo();
    return info.kind_id == kind_id && info.station_id == station_id;
  }));
}

CListServer* CListItem::SearchServerItem(std::uint16_t kind_id, std::uint16_t server_id,
                                         bool recursive) const {
  return static_cast<CListServer*>(search_tree(this, recursive, [&](const CListItem* c) {
    if (c->GetItemGenre() != ItemGenre_Server) return false;
    const auto& info = static_cast<const CListServer*>(c)->GetItemInfo();
    return info.kind_id == kind_id && info.server_id == server_id;
  }));
}
