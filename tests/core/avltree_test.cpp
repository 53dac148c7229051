/*
 * Tests an intrusive AVL tree whose nodes derive from TAVLNode and are located by comparators that
 * say whether a sought value lies before, at or after a node. The helpers own allocation: Insert
 * frees a refused duplicate, and Remove frees what the tree unlinks. liveNodes counts IntNode
 * objects, so the tests can check that Clear and refused shapes free every node. TreeShape and
 * Height check the exact structure and balance factors. TAVLShapeBuilder takes a pre-order stream
 * of nodes and empty positions; Adopt checks that stream, replaces the tree's contents, or throws
 * EFormatError and leaves the tree untouched.
 */
#include "core/avltree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// Rises in each IntNode constructor and falls in its destructor, so it counts the nodes that are
// still allocated.
int liveNodes = 0;

struct IntNode : TAVLNode {
  explicit IntNode(int v) : value(v) { ++liveNodes; }
  ~IntNode() override { --liveNodes; }
  int value;
};

int ValueOf(const TAVLNode& n) { return static_cast<const IntNode&>(n).value; }
auto ByValue(int v) {
  // Returns -1 when the sought value is smaller than the node, +1 when larger and 0 when equal;
  // for example, ByValue(25) against node 30 gives -1.
  return [v](const TAVLNode& n) { return v < ValueOf(n) ? -1 : (v > ValueOf(n) ? 1 : 0); };
}
int CompareNodes(const TAVLNode& a, const TAVLNode& b) {
  return ValueOf(a) < ValueOf(b) ? -1 : (ValueOf(a) > ValueOf(b) ? 1 : 0);
}

bool Insert(TAVLTree& tree, int v) {
  auto* node = new IntNode(v);
  // A duplicate is refused and left unlinked, so the caller still owns it and must free it.
  if (tree.Insert(node, ByValue(v))) return true;
  delete node;
  return false;
}

bool Remove(TAVLTree& tree, int v) {
  // Remove gives null when no node matches; deleting null does nothing, and the result reports
  // whether a node was found.
  TAVLNode* node = tree.Remove(ByValue(v));
  delete node;
  return node != nullptr;
}

// Pre-order: "value:balance" per node, "." per empty position.
std::string TreeShape(const TAVLTree& tree) {
  std::string out;
  tree.WalkShape([&](const TAVLNode* n) {
    if (!out.empty()) out += ' ';
    // For inserts {1, 2} this yields "1:1 . 2:0 . .": root 1 is greater-heavy, its lesser position
    // is empty, and 2 is a leaf.
    out += n ? std::to_string(ValueOf(*n)) + ":" + std::to_string(n->Balance()) : ".";
  });
  return out;
}

// Recomputes heights from scratch; -1 when a balance factor is not exact.
int Height(const TAVLNode* n) {
  if (n == nullptr) return 0;
  const int l = Height(n->Lesser());
  const int g = Height(n->Greater());
  // The balance factor is the greater height minus the lesser height; for {2, 1}, root 2 has l=1
  // and g=0, so its balance must be -1.
  if (l < 0 || g < 0 || g - l != n->Balance() || n->Balance() < -1 || n->Balance() > 1) return -1;
  return 1 + std::max(l, g);
}

std::vector<int> TreeValues(const TAVLTree& tree, bool ascending) {
  std::vector<int> out;
  tree.Walk(ascending, [&](TAVLNode& n) {
    out.push_back(ValueOf(n));
    // Returning true keeps the walk going.
    return true;
  });
  return out;
}

TEST(AVLTree, InsertionShapesKeepExactBalanceFactors) {
  struct Case {
    std::vector<int> inserts;
    std::string shape;
  };
  // Each row pins the whole shape, including every balance factor; {1, 3, 2} needs a double
  // rotation to bring 2 to the root.
  const Case cases[] = {
      {{1}, "1:0 . ."},
      {{1, 2}, "1:1 . 2:0 . ."},
      {{2, 1}, "2:-1 1:0 . . ."},
      {{1, 2, 3}, "2:0 1:0 . . 3:0 . ."},           // single rotation
      {{3, 2, 1}, "2:0 1:0 . . 3:0 . ."},
      {{1, 3, 2}, "2:0 1:0 . . 3:0 . ."},           // double rotation
      {{3, 1, 2}, "2:0 1:0 . . 3:0 . ."},
      {{5, 3, 8, 2, 4, 1}, "3:0 2:-1 1:0 . . . 5:0 4:0 . . 8:0 . ."},
      {{5, 2, 8, 1, 4, 3}, "4:0 2:0 1:0 . . 3:0 . . 5:1 . 8:0 . ."},
      {{5, 2, 8, 1, 3, 4}, "3:0 2:-1 1:0 . . . 5:0 4:0 . . 8:0 . ."},
  };
  for (const Case& c : cases) {
    TAVLTree tree;
    for (int v : c.inserts) ASSERT_TRUE(Insert(tree, v));
    EXPECT_EQ(TreeShape(tree), c.shape);
    EXPECT_EQ(tree.Count(), c.inserts.size());
  }
}

TEST(AVLTree, RemovalPutsThePredecessorInPlace) {
  struct Case {
    std::vector<int> inserts;
    int removed;
    std::string shape;
  };
  // The removed node's place goes to its predecessor, the greatest node of its lesser subtree;
  // removing 2 from {2, 1, 3} leaves 1 at the root, leaning greater.
  const Case cases[] = {
      {{2, 1, 3}, 2, "1:1 . 3:0 . ."},
      {{2, 1, 3}, 1, "2:1 . 3:0 . ."},
      {{2, 1, 3}, 3, "2:-1 1:0 . . ."},
      // The predecessor 4 sits deep in the lesser subtree; its own lesser
      // child 3 moves up in its place.
      {{5, 2, 8, 1, 4, 9, 3}, 5, "4:0 2:0 1:0 . . 3:0 . . 8:1 . 9:0 . ."},
      // Removal that needs a rotation whose taller child is even: the
      // subtree keeps its height and the rotation stops there.
      {{2, 1, 4, 3, 5}, 1, "4:-1 2:1 . 3:0 . . 5:0 . ."},
      // Single rotation on the way up.
      {{5, 2, 8, 1, 3, 7, 9, 4, 6}, 9, "5:-1 2:1 1:0 . . 3:1 . 4:0 . . 7:0 6:0 . . 8:0 . ."},
      // Double rotation: the taller child leans the other way.
      {{5, 2, 8, 1, 4, 7, 9, 3}, 1, "5:0 3:0 2:0 . . 4:0 . . 8:0 7:0 . . 9:0 . ."},
      // Predecessor with a lesser child, two levels down.
      {{5, 2, 8, 1, 4, 7, 9, 3, 6, 10, 11}, 8,
       "5:0 2:1 1:0 . . 4:-1 3:0 . . . 7:1 6:0 . . 10:0 9:0 . . 11:0 . ."},
  };
  for (const Case& c : cases) {
    TAVLTree tree;
    for (int v : c.inserts) ASSERT_TRUE(Insert(tree, v));
    ASSERT_TRUE(Remove(tree, c.removed));
    EXPECT_EQ(TreeShape(tree), c.shape) << "removing " << c.removed;
    EXPECT_GE(Height(tree.Root()), 0);
  }
}

TEST(AVLTree, RandomOperationsMatchASetAndStayBalanced) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> value(0, 2000);
  TAVLTree tree;
  std::set<int> model;
  for (int step = 0; step < 20000; ++step) {
    const int v = value(rng);
    // About one step in three removes; std::set must agree on whether each step changed the
    // contents.
    if (rng() % 3 == 0) {
      EXPECT_EQ(Remove(tree, v), model.erase(v) == 1);
    } else {
      EXPECT_EQ(Insert(tree, v), model.insert(v).second);
    }
    // Every 500 steps the balance factors and the in-order contents are checked in full.
    if (step % 500 == 0) {
      ASSERT_GE(Height(tree.Root()), 0) << "after step " << step;
      ASSERT_EQ(TreeValues(tree, true), std::vector<int>(model.begin(), model.end()));
    }
  }
  EXPECT_GE(Height(tree.Root()), 0);
  EXPECT_EQ(tree.Count(), model.size());
  std::vector<int> descending(model.rbegin(), model.rend());
  EXPECT_EQ(TreeValues(tree, false), descending);
  tree.Clear();
  EXPECT_EQ(liveNodes, 0);
  EXPECT_EQ(tree.Root(), nullptr);
}

TEST(AVLTree, NavigationAndStoppedWalks) {
  TAVLTree tree;
  EXPECT_EQ(tree.First(), nullptr);
  for (int v : {40, 10, 30, 20, 50}) Insert(tree, v);
  EXPECT_EQ(ValueOf(*tree.First()), 10);
  EXPECT_EQ(ValueOf(*tree.Last()), 50);
  EXPECT_EQ(ValueOf(*tree.Next(ByValue(30))), 40);
  EXPECT_EQ(ValueOf(*tree.Previous(ByValue(30))), 20);
  // Next finds the smallest node above the sought value even when no node holds that value; at
  // either end it gives null.
  EXPECT_EQ(ValueOf(*tree.Next(ByValue(25))), 30);  // a record between nodes
  EXPECT_EQ(tree.Next(ByValue(50)), nullptr);
  EXPECT_EQ(tree.Previous(ByValue(10)), nullptr);
  EXPECT_EQ(tree.Find(ByValue(35)), nullptr);

  std::vector<int> seen;
  // Walk gives false when the callback stops it; the descending walk sees 50 and 40, then stops.
  EXPECT_FALSE(tree.Walk(false, [&](TAVLNode& n) {
    seen.push_back(ValueOf(n));
    return seen.size() < 2;
  }));
  EXPECT_EQ(seen, (std::vector<int>{50, 40}));
}

// Feeds a tree's own pre-order shape to a builder, as a stream reader would.
void Rebuild(const TAVLTree& from, TAVLShapeBuilder& builder) {
  from.WalkShape([&](const TAVLNode* n) {
    if (n)
      builder.AddNode(std::make_unique<IntNode>(ValueOf(*n)), n->Balance());
    else
      builder.AddEmpty();
  });
}

TEST(AVLTree, ShapeRebuildsExactlyAndStaysUsable) {
  std::mt19937 rng(7);
  TAVLTree source;
  for (int i = 0; i < 1000; ++i) Insert(source, static_cast<int>(rng() % 5000));
  for (int i = 0; i < 300; ++i) Remove(source, static_cast<int>(rng() % 5000));

  TAVLShapeBuilder builder;
  Rebuild(source, builder);
  // The shape is complete once its last empty position closes every open subtree.
  EXPECT_TRUE(builder.Complete());
  TAVLTree copy;
  // The tree's existing node is replaced; the counts then agree, so it is no longer in the tree.
  Insert(copy, -1);  // replaced by the adopted shape
  copy.Adopt(builder, CompareNodes);
  EXPECT_EQ(TreeShape(copy), TreeShape(source));
  EXPECT_EQ(copy.Count(), source.Count());

  // The adopted tree takes further changes like any other.
  for (int i = 0; i < 500; ++i) Insert(copy, 5000 + i);
  EXPECT_GE(Height(copy.Root()), 0);

  TAVLShapeBuilder empty;
  empty.AddEmpty();
  // A shape made of a single empty position gives an empty tree.
  copy.Adopt(empty, CompareNodes);
  EXPECT_EQ(copy.Count(), 0u);
}

TEST(AVLTree, BadShapesAreRefusedAndFreed) {
  struct Step {
    int value;  // 0 = empty position
    int balance;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // In turn: a subtree left open, a root marked 0 that really leans lesser, a claimed chain too
  // tall for AVL, 3 placed on the lesser side of 2, and two equal values.
  const Case cases[] = {
      {"ends early", {{2, 0}, {1, 0}, {0, 0}}},
      {"wrong balance", {{2, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"unbalanced but claimed", {{1, 1}, {0, 0}, {2, 1}, {0, 0}, {3, 0}, {0, 0}, {0, 0}}},
      {"out of order", {{2, 0}, {3, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}}},
      {"equal nodes", {{2, 0}, {2, 0}, {0, 0}, {0, 0}, {3, 0}, {0, 0}, {0, 0}}},
  };
  TAVLTree tree;
  Insert(tree, 100);
  for (const Case& c : cases) {
    {
      TAVLShapeBuilder builder;
      for (const Step& s : c.steps) {
        if (s.value)
          builder.AddNode(std::make_unique<IntNode>(s.value), s.balance);
        else
          builder.AddEmpty();
      }
      // The builder's nodes are freed when it leaves this scope, so afterwards only the tree's
      // node 100 remains.
      EXPECT_THROW(tree.Adopt(builder, CompareNodes), EFormatError) << c.what;
    }
    EXPECT_EQ(TreeShape(tree), "100:0 . .") << c.what;
    EXPECT_EQ(liveNodes, 1) << c.what;
  }

  TAVLShapeBuilder builder;
  // A balance outside -1..1 is refused at once, and the node passed in is still freed.
  EXPECT_THROW(builder.AddNode(std::make_unique<IntNode>(1), 2), EFormatError);
  EXPECT_EQ(liveNodes, 1);
  builder.AddEmpty();
  EXPECT_THROW(builder.AddEmpty(), EFormatError);  // after the complete shape
}

TEST(AVLTree, BuilderRefusesShapesDeeperThanAnyTree) {
  // A chain along the greater links: each node's lesser position is empty.
  TAVLShapeBuilder builder;
  bool refused = false;
  int placed = 0;
  try {
    for (int i = 1; i < 1000; ++i) {
      // Each node leans greater, so the chain gets deeper by one per node; the builder refuses the
      // node that would go past kMaxHeight, so exactly kMaxHeight are placed.
      builder.AddNode(std::make_unique<IntNode>(i), 1);
      ++placed;
      builder.AddEmpty();
    }
  } catch (const EFormatError&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(placed, TAVLTree::kMaxHeight);
}

}  // namespace
}  // namespace tarq
