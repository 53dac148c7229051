#include "core/avltree.h"

#include <string>

#include "platform/exceptions.h"

namespace tarq {

void FreeAVLNodes(TAVLNode* root) {
  // Rotating every lesser child up turns the tree into a chain along the
  // greater links, which is then freed front to back: no stack at all.
  TAVLNode* cur = root;
  while (cur != nullptr) {
    TAVLNode* lesser = cur->link_[0];
    if (lesser != nullptr) {
      cur->link_[0] = lesser->link_[1];
      lesser->link_[1] = cur;
      cur = lesser;
    } else {
      TAVLNode* next = cur->link_[1];
      delete cur;
      cur = next;
    }
  }
}

void TAVLTree::Clear() {
  TAVLNode* root = root_;
  root_ = nullptr;
  count_ = 0;
  FreeAVLNodes(root);
}

TAVLNode* TAVLTree::Edge(int side) const {
  TAVLNode* cur = root_;
  if (cur == nullptr) return nullptr;
  while (cur->link_[side] != nullptr) cur = cur->link_[side];
  return cur;
}

void TAVLTree::ReplaceChild(TAVLNode** path, const uint8_t* sides, int index, TAVLNode* child) {
  if (index < 0)
    root_ = child;
  else
    path[index]->link_[sides[index]] = child;
}

// Restores the balance of a node whose factor has reached -2 or +2 by a
// single or double rotation towards its taller side; returns the new root of
// the subtree. *shrank tells whether the subtree ended lower than it was
// before the rotation (always so after an insertion).
TAVLNode* TAVLTree::Rebalance(TAVLNode* p, bool* shrank) {
  const int e = p->balance_ > 0 ? 1 : 0;  // the taller side
  const int8_t s = e ? 1 : -1;
  TAVLNode* c = p->link_[e];
  if (c->balance_ == -s) {
    TAVLNode* g = c->link_[1 - e];
    c->link_[1 - e] = g->link_[e];
    p->link_[e] = g->link_[1 - e];
    g->link_[e] = c;
    g->link_[1 - e] = p;
    if (g->balance_ == s) {
      p->balance_ = static_cast<int8_t>(-s);
      c->balance_ = 0;
    } else if (g->balance_ == -s) {
      p->balance_ = 0;
      c->balance_ = s;
    } else {
      p->balance_ = 0;
      c->balance_ = 0;
    }
    g->balance_ = 0;
    *shrank = true;
    return g;
  }
  p->link_[e] = c->link_[1 - e];
  c->link_[1 - e] = p;
  if (c->balance_ == 0) {
    // Only a removal leaves the taller child even.
    p->balance_ = s;
    c->balance_ = static_cast<int8_t>(-s);
    *shrank = false;
  } else {
    p->balance_ = 0;
    c->balance_ = 0;
    *shrank = true;
  }
  return c;
}

void TAVLTree::InsertAt(TAVLNode* node, TAVLNode** path, const uint8_t* sides, int depth) {
  node->link_[0] = node->link_[1] = nullptr;
  node->balance_ = 0;
  ReplaceChild(path, sides, depth - 1, node);
  ++count_;
  for (int i = depth - 1; i >= 0; --i) {
    TAVLNode* p = path[i];
    p->balance_ = static_cast<int8_t>(p->balance_ + (sides[i] ? 1 : -1));
    if (p->balance_ == 0) return;              // the subtree kept its height
    if (p->balance_ == 1 || p->balance_ == -1) continue;  // it grew by one
    bool shrank;
    ReplaceChild(path, sides, i - 1, Rebalance(p, &shrank));
    return;
  }
}

TAVLNode* TAVLTree::RemoveAt(TAVLNode* x, TAVLNode** path, uint8_t* sides, int depth) {
  const int xIndex = depth;
  if (x->link_[0] != nullptr && x->link_[1] != nullptr) {
    // The in-order predecessor y takes x's place, links and balance; the
    // height is then lost where y stood.
    path[depth] = x;
    sides[depth] = 0;
    ++depth;
    TAVLNode* y = x->link_[0];
    while (y->link_[1] != nullptr) {
      path[depth] = y;
      sides[depth] = 1;
      ++depth;
      y = y->link_[1];
    }
    path[depth - 1]->link_[sides[depth - 1]] = y->link_[0];
    y->link_[0] = x->link_[0];
    y->link_[1] = x->link_[1];
    y->balance_ = x->balance_;
    path[xIndex] = y;
    ReplaceChild(path, sides, xIndex - 1, y);
  } else {
    ReplaceChild(path, sides, depth - 1, x->link_[0] != nullptr ? x->link_[0] : x->link_[1]);
  }
  for (int i = depth - 1; i >= 0; --i) {
    TAVLNode* p = path[i];
    p->balance_ = static_cast<int8_t>(p->balance_ + (sides[i] ? -1 : 1));
    if (p->balance_ == 1 || p->balance_ == -1) break;  // the subtree kept its height
    if (p->balance_ == 0) continue;                     // it shrank by one
    bool shrank;
    ReplaceChild(path, sides, i - 1, Rebalance(p, &shrank));
    if (!shrank) break;
  }
  x->link_[0] = x->link_[1] = nullptr;
  x->balance_ = 0;
  --count_;
  return x;
}

void TAVLTree::BadShape(const char* why) {
  throw EFormatError(std::string("Invalid tree shape: ") + why);
}

void TAVLTree::TakeShape(TAVLShapeBuilder& builder) {
  Clear();
  root_ = builder.root_;
  count_ = static_cast<uint32_t>(builder.count_);
  builder.root_ = nullptr;
  builder.count_ = 0;
}

void TAVLShapeBuilder::AddNode(std::unique_ptr<TAVLNode> node, int balance) {
  if (balance < -1 || balance > 1) TAVLTree::BadShape("a balance factor is out of range");
  if (node == nullptr) {
    AddEmpty();
    return;
  }
  node->link_[0] = node->link_[1] = nullptr;
  node->balance_ = static_cast<int8_t>(balance);
  Place(node.get());
  node.release();
  ++count_;
}

void TAVLShapeBuilder::AddEmpty() { Place(nullptr); }

void TAVLShapeBuilder::Place(TAVLNode* node) {
  if (Complete()) TAVLTree::BadShape("positions follow the complete shape");
  int depth = 0;
  if (!started_) {
    started_ = true;
    root_ = node;
  } else {
    TPending& parent = stack_[top_ - 1];
    const int side = parent.nextSide;
    depth = parent.depth + 1;
    if (node != nullptr && depth >= TAVLTree::kMaxHeight) TAVLTree::BadShape("the tree is too deep");
    parent.node->link_[side] = node;
    if (side == 0)
      parent.nextSide = 1;
    else
      --top_;
  }
  if (node != nullptr) stack_[top_++] = TPending{node, 0, static_cast<uint8_t>(depth)};
}

int TAVLShapeBuilder::CheckedHeight(const TAVLNode* node) {
  // Depth is bounded by kMaxHeight, so recursion is safe here.
  if (node == nullptr) return 0;
  const int lesser = CheckedHeight(node->link_[0]);
  if (lesser < 0) return -1;
  const int greater = CheckedHeight(node->link_[1]);
  if (greater < 0 || greater - lesser != node->balance_) return -1;
  return 1 + (lesser > greater ? lesser : greater);
}

}  // namespace tarq
