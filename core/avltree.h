// An intrusive AVL tree: the ordered structure under the hash tree. Balance
// factors are exact (height of the greater subtree minus that of the lesser
// one) because tree shapes are written to streams and rebuilt as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarq {

class TAVLTree;
class TAVLShapeBuilder;
class TAVLNode;

// Frees every node of a detached subtree without recursion.
void FreeAVLNodes(TAVLNode* root);

// The links of one node. Nodes are freed through this base, so derived nodes
// get their own destructors called.
class TAVLNode {
 public:
  TAVLNode() = default;
  TAVLNode(const TAVLNode&) = delete;
  TAVLNode& operator=(const TAVLNode&) = delete;
  virtual ~TAVLNode() = default;

  TAVLNode* Lesser() const { return link_[0]; }
  TAVLNode* Greater() const { return link_[1]; }
  // -1, 0 or +1.
  int Balance() const { return balance_; }

 private:
  friend class TAVLTree;
  friend class TAVLShapeBuilder;
  friend void FreeAVLNodes(TAVLNode* root);

  TAVLNode* link_[2] = {nullptr, nullptr};  // lesser, greater
  int8_t balance_ = 0;
};

// The tree owns its nodes. Comparisons are supplied per call: a search takes
// a callable cmp(node) returning <0, 0 or >0 as the thing sought is lesser
// than, equal to or greater than node.
//
// Removing a node with two children puts its in-order predecessor (the
// greatest node of its lesser subtree) in its place; shapes that were written
// out depend on this choice, so it must not change.
class TAVLTree {
 public:
  // No tree of fewer than 2^32 nodes is this high; shapes read from streams
  // are refused beyond it, so every walk fits in fixed stacks.
  static constexpr int kMaxHeight = 64;

  TAVLTree() = default;
  TAVLTree(const TAVLTree&) = delete;
  TAVLTree& operator=(const TAVLTree&) = delete;
  ~TAVLTree() { Clear(); }

  TAVLNode* Root() const { return root_; }
  size_t Count() const { return count_; }

  // Frees every node.
  void Clear();

  // Inserts node (which the tree then owns) unless a node comparing equal is
  // present; then nothing changes and the caller keeps node.
  template <class Cmp>
  bool Insert(TAVLNode* node, Cmp cmp);

  // The node comparing equal, or else the node make() returns, inserted
  // where the search ended: one descent for both.
  template <class Cmp, class Make>
  TAVLNode* FindOrInsert(Cmp cmp, Make make);

  template <class Cmp>
  TAVLNode* Find(Cmp cmp) const;

  // Unlinks the node comparing equal and hands it to the caller, links
  // cleared; nullptr when there is none.
  template <class Cmp>
  TAVLNode* Remove(Cmp cmp);

  TAVLNode* First() const { return Edge(0); }
  TAVLNode* Last() const { return Edge(1); }
  // The neighbours of the node that cmp locates (a node of this tree, or any
  // record in the same order); nullptr past either end.
  template <class Cmp>
  TAVLNode* Next(Cmp cmp) const { return Neighbour(cmp, 1); }
  template <class Cmp>
  TAVLNode* Previous(Cmp cmp) const { return Neighbour(cmp, 0); }

  // In-order walk; f(TAVLNode&) returns false to stop. False when stopped.
  template <class F>
  bool Walk(bool ascending, F&& f) const;

  // Every position in pre-order, lesser before greater: f(const TAVLNode*)
  // gets each node and nullptr for each empty position.
  template <class F>
  void WalkShape(F&& f) const;

  // Replaces the content with the shape the builder holds, which must be
  // complete, keep the exact balance factors and be strictly ordered by
  // cmpNodes(a, b); otherwise EFormatError is raised and the tree is left
  // as it was.
  template <class CmpNodes>
  void Adopt(TAVLShapeBuilder& builder, CmpNodes cmpNodes);

 private:
  TAVLNode* Edge(int side) const;
  template <class Cmp>
  TAVLNode* Neighbour(Cmp cmp, int side) const;
  void InsertAt(TAVLNode* node, TAVLNode** path, const uint8_t* sides, int depth);
  TAVLNode* RemoveAt(TAVLNode* node, TAVLNode** path, uint8_t* sides, int depth);
  void ReplaceChild(TAVLNode** path, const uint8_t* sides, int index, TAVLNode* child);
  static TAVLNode* Rebalance(TAVLNode* node, bool* shrank);
  void TakeShape(TAVLShapeBuilder& builder);
  [[noreturn]] static void BadShape(const char* why);

  friend class TAVLShapeBuilder;

  TAVLNode* root_ = nullptr;
  // No tree holds 2^32 nodes; the room left beside it serves the owner's
  // fields (see THashTree).
  uint32_t count_ = 0;
};

// Rebuilds a tree from its pre-order positions (the form WalkShape gives):
// each call fills the next position, lesser child before greater, with a node
// and its balance factor or with nothing. Nodes not yet adopted by a tree are
// freed with the builder. Raises EFormatError for a balance outside -1..+1, a
// position below kMaxHeight, or a position after the shape is complete.
class TAVLShapeBuilder {
 public:
  TAVLShapeBuilder() = default;
  TAVLShapeBuilder(const TAVLShapeBuilder&) = delete;
  TAVLShapeBuilder& operator=(const TAVLShapeBuilder&) = delete;
  ~TAVLShapeBuilder() { FreeAVLNodes(root_); }

  void AddNode(std::unique_ptr<TAVLNode> node, int balance);
  void AddEmpty();
  // True once every position of the shape has been given.
  bool Complete() const { return started_ && top_ == 0; }
  size_t Count() const { return count_; }

 private:
  friend class TAVLTree;
  void Place(TAVLNode* node);
  // The height of the subtree, or -1 when a balance factor is wrong.
  static int CheckedHeight(const TAVLNode* node);

  struct TPending {
    TAVLNode* node;
    uint8_t nextSide;  // the child position that comes next
    uint8_t depth;
  };
  TAVLNode* root_ = nullptr;
  size_t count_ = 0;
  bool started_ = false;
  TPending stack_[TAVLTree::kMaxHeight];
  int top_ = 0;
};

// ---------------------------------------------------------------------------

template <class Cmp, class Make>
TAVLNode* TAVLTree::FindOrInsert(Cmp cmp, Make make) {
  TAVLNode* path[kMaxHeight];
  uint8_t sides[kMaxHeight];
  int depth = 0;
  for (TAVLNode* cur = root_; cur != nullptr;) {
    const int c = cmp(*cur);
    if (c == 0) return cur;
    path[depth] = cur;
    sides[depth] = c > 0;
    ++depth;
    cur = cur->link_[c > 0];
  }
  TAVLNode* node = make();
  InsertAt(node, path, sides, depth);
  return node;
}

template <class Cmp>
bool TAVLTree::Insert(TAVLNode* node, Cmp cmp) {
  return FindOrInsert(cmp, [node] { return node; }) == node;
}

template <class Cmp>
TAVLNode* TAVLTree::Find(Cmp cmp) const {
  for (TAVLNode* cur = root_; cur != nullptr;) {
    const int c = cmp(*cur);
    if (c == 0) return cur;
    cur = cur->link_[c > 0];
  }
  return nullptr;
}

template <class Cmp>
TAVLNode* TAVLTree::Remove(Cmp cmp) {
  TAVLNode* path[kMaxHeight];
  uint8_t sides[kMaxHeight];
  int depth = 0;
  for (TAVLNode* cur = root_; cur != nullptr;) {
    const int c = cmp(*cur);
    if (c == 0) return RemoveAt(cur, path, sides, depth);
    path[depth] = cur;
    sides[depth] = c > 0;
    ++depth;
    cur = cur->link_[c > 0];
  }
  return nullptr;
}

template <class Cmp>
TAVLNode* TAVLTree::Neighbour(Cmp cmp, int side) const {
  // The nearest node on the given side is the last node passed on the way
  // down where the search turned the other way.
  TAVLNode* best = nullptr;
  for (TAVLNode* cur = root_; cur != nullptr;) {
    const int c = cmp(*cur);
    const bool beyond = side == 1 ? c < 0 : c > 0;
    if (beyond) {
      best = cur;
      cur = cur->link_[1 - side];
    } else {
      cur = cur->link_[side];
    }
  }
  return best;
}

template <class F>
bool TAVLTree::Walk(bool ascending, F&& f) const {
  TAVLNode* stack[kMaxHeight];
  int top = 0;
  const int first = ascending ? 0 : 1;
  TAVLNode* cur = root_;
  while (cur != nullptr || top > 0) {
    while (cur != nullptr) {
      stack[top++] = cur;
      cur = cur->link_[first];
    }
    cur = stack[--top];
    if (!f(*cur)) return false;
    cur = cur->link_[1 - first];
  }
  return true;
}

template <class F>
void TAVLTree::WalkShape(F&& f) const {
  const TAVLNode* stack[2 * kMaxHeight + 2];
  int top = 0;
  stack[top++] = root_;
  while (top > 0) {
    const TAVLNode* p = stack[--top];
    f(p);
    if (p != nullptr) {
      stack[top++] = p->link_[1];
      stack[top++] = p->link_[0];
    }
  }
}

template <class CmpNodes>
void TAVLTree::Adopt(TAVLShapeBuilder& builder, CmpNodes cmpNodes) {
  if (!builder.Complete()) BadShape("the shape ends early");
  if (TAVLShapeBuilder::CheckedHeight(builder.root_) < 0) BadShape("a balance factor is wrong");
  // Strict order, checked as the tree will be searched.
  const TAVLNode* prev = nullptr;
  TAVLNode* stack[kMaxHeight];
  int top = 0;
  TAVLNode* cur = builder.root_;
  while (cur != nullptr || top > 0) {
    while (cur != nullptr) {
      stack[top++] = cur;
      cur = cur->link_[0];
    }
    cur = stack[--top];
    if (prev != nullptr && !(cmpNodes(*prev, *cur) < 0)) BadShape("the nodes are out of order");
    prev = cur;
    cur = cur->link_[1];
  }
  TakeShape(builder);
}

}  // namespace tarq
