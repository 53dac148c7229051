/*
 * Checks THashTree and its locking variant TMHashTree under threads. It covers keys worked out
 * from names by a stored rule over windows-1251 bytes, and node order by key and then by name. It
 * also covers getters with defaults, insertion and extraction that pass ownership through
 * unique_ptr, payload kinds, deep copies and snapshots. Rebuilding from a recorded shape and
 * reader/writer locking close it. NamesOf collects names through ForEach, which walks from the
 * greatest key down, or through ForEachAscending for the reverse, so most expected lists read in
 * descending key order.
 */
#include "core/hashtree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/exceptions.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

// Only the walk order shows in the result; the callback never clears proceed, so the walk visits
// each node.
std::vector<std::string> NamesOf(const THashTree& tree, bool ascending = false) {
  std::vector<std::string> names;
  auto collect = [&](THashNode& node, bool&) { names.push_back(node.GetName()); };
  if (ascending)
    tree.ForEachAscending(collect);
  else
    tree.ForEach(collect);
  return names;
}

TEST(HashTree, KeyOfFollowsTheStoredRule) {
  struct Case {
    const char* name;
    TKey key;
  };
  // Traced through the rule in the next test. "123" starts v at 1 and folds each digit: 11, 112,
  // 1123. "a12" folds 'a' as 97-48=49, giving 59, 591, 5912. "'a12" gets 10+39-48=1, which leaves
  // v at 1, so 'a' is folded as if it came first and the key is 5912 again. "" keeps v=1. In "ab"
  // the 'b' zeroes v, so the hash h is the key.
  const Case cases[] = {
      {"123", 1123u},       {"7", 17u},
      {"0", 10u},           {"a12", 5912u},
      {"'a12", 5912u},      {"", 1u},
      {"ab", 5508390u},     {"xbrli", 1575220232u},
      {"12345678901", 676529205u},
      // Computed over windows-1251 bytes, not UTF-8 ones.
      {"Я12", 18512u},      {"Дата", 1345487859u},
  };
  for (const Case& c : cases) EXPECT_EQ(THashTree::KeyOf(c.name), c.key) << c.name;
}

// Keys are stored, so a name's key is that of its windows-1251 bytes
// however it is worked out: every Cyrillic letter, the letters outside
// А..я, signs, characters without a windows-1251 form and broken UTF-8.
TEST(HashTree, KeyOfANameIsTheKeyOfItsWindows1251Bytes) {
  // v stays 1 only while nothing has been folded; once it is past 1, any non-digit zeroes it for
  // good, and a zero v means h is returned. The arithmetic is unsigned 32-bit, so long digit runs
  // wrap: "12345678901" folds to 112345678901, which minus 26 × 4294967296 is 676529205.
  const auto storedRule = [](std::string_view bytes) {
    uint32_t v = 1;
    uint32_t h = 5381;
    for (const unsigned char c : bytes) {
      if (v != 1 && (c < '0' || c > '9')) v = 0;
      if (v != 0) v = v * 10u + c - 48u;
      h = (h << 5) ^ h ^ c;
    }
    return v != 0 ? v : h;
  };
  // Letters of both cases, signs, digits before and after a letter, and byte strings that are not
  // well-formed UTF-8; whatever Utf8ToCp1251 makes of each is what KeyOf has to hash.
  std::vector<std::string> names = {
      "Контрагент 17", "ЁёЄєІіЇїЎўҐґ", "№ 5 — «да»", "1Я", "Я1", "€100", "a\xF0\x9F\x98\x80" "b",
      "\xD0", "x\xD0", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xFF\xFE", "12\xD0\x99" "1"};
  std::string alphabet;
  // The whole U+0400..U+045F block, so each Cyrillic code point there is tried, including those
  // with no windows-1251 byte.
  for (char32_t ch = U'\u0400'; ch <= U'\u045F'; ++ch) Utf8Append(alphabet, ch);
  names.push_back(alphabet);
  for (const std::string& name : names)
    EXPECT_EQ(THashTree::KeyOf(name), storedRule(Utf8ToCp1251(name))) << name;
}

TEST(HashTree, NodesOrderByKeyThenName) {
  THashTree tree;
  tree.FindOrAdd("2");   // key 12
  tree.FindOrAdd("10");  // key 110
  // ForEach goes from the greatest key down, so key 110 comes first, and position 0 names the same
  // node.
  EXPECT_EQ(NamesOf(tree), (std::vector<std::string>{"10", "2"}));
  EXPECT_EQ(tree.GetNodeAt(0)->GetName(), "10");
  EXPECT_EQ(NamesOf(tree, true), (std::vector<std::string>{"2", "10"}));

  // Equal keys fall back to the names' windows-1251 bytes: there "ё" (B8)
  // comes before "Я" (DF), the reverse of their UTF-8 order.
  THashTree cyrillic;
  const std::string ya = "Я000000000", yo = "ё345294336";
  // Needed for the name fallback: if these keys differed, key order alone would decide and the
  // expectation below would prove nothing about names.
  ASSERT_EQ(THashTree::KeyOf(ya), THashTree::KeyOf(yo));
  cyrillic.FindOrAdd(ya);
  cyrillic.FindOrAdd(yo);
  // The two share key 5912, which puts them before the Cyrillic pair; between them the apostrophe
  // byte sorts before 'a'.
  cyrillic.FindOrAdd("'a12");
  cyrillic.FindOrAdd("a12");
  EXPECT_EQ(NamesOf(cyrillic, true), (std::vector<std::string>{"'a12", "a12", yo, ya}));

  // Names without a windows-1251 form share one there ("a?") but stay apart.
  THashTree emoji;
  THashNode* smile = emoji.FindOrAdd("a\xF0\x9F\x98\x80");
  THashNode* grin = emoji.FindOrAdd("a\xF0\x9F\x98\x81");
  EXPECT_NE(smile, grin);
  EXPECT_EQ(emoji.Count(), 2);
  // The key is taken from the converted name, but FindNode still matches the stored name, so the
  // converted form itself finds nothing.
  EXPECT_EQ(smile->Key, THashTree::KeyOf("a?"));
  EXPECT_EQ(emoji.FindNode("a\xF0\x9F\x98\x81"), grin);
  EXPECT_EQ(emoji.FindNode("a?"), nullptr);
}

TEST(HashTree, KeyNodesShareTheOrderWithNamedNodes) {
  THashTree tree;
  // A key node gets an empty name; FindNode("") looks for key 1, so it misses until a key-1 node
  // exists.
  THashNode* five = tree.FindOrAddKey(5);
  EXPECT_EQ(five->GetName(), "");
  EXPECT_EQ(five->Key, 5u);
  EXPECT_EQ(tree.FindNode(""), nullptr);
  THashNode* one = tree.FindOrAddKey(1);
  EXPECT_EQ(tree.FindNode(""), one);  // the empty name's key is 1
  // Asking again for a key returns the node already there instead of adding a second one.
  EXPECT_EQ(tree.FindOrAddKey(5), five);
  tree.FindOrAdd("7");  // key 17
  // Positions run from the greatest key: 17, then 5, then 1.
  EXPECT_EQ(tree.GetKeyAt(0), 17u);
  EXPECT_EQ(tree.GetKeyAt(1), 5u);
  EXPECT_EQ(tree.GetKeyAt(2), 1u);
}

TEST(HashTree, AccessorsDefaultAndAdd) {
  THashTree tree;
  // Each getter here, on an absent name or key, returns an empty or zero default and adds nothing,
  // as the count of 0 shows.
  EXPECT_EQ(tree.GetValue("x"), "");
  EXPECT_EQ(tree.GetInt("x"), 0);
  EXPECT_FALSE(tree.GetBool("x"));
  EXPECT_EQ(tree.GetData("x"), nullptr);
  EXPECT_EQ(tree.GetObject("x"), nullptr);
  EXPECT_EQ(tree.GetKeyValue(3), "");
  EXPECT_EQ(tree.Count(), 0);

  int marker = 0;
  tree.SetValue("v", "значение");
  THashNode* counter = tree.SetInt("i", -4);
  // A true bool is stored as IntValue 1.
  EXPECT_EQ(tree.SetBool("b", true)->IntValue, 1);
  tree.SetData("d", &marker);
  tree.SetKeyValue(3, "three");
  EXPECT_EQ(tree.SetKeyInt(4, 44)->Key, 4u);
  EXPECT_EQ(tree.GetValue("v"), "значение");
  EXPECT_EQ(counter, tree.FindNode("i"));
  EXPECT_EQ(tree.GetInt("i"), -4);
  EXPECT_TRUE(tree.GetBool("b"));
  EXPECT_EQ(tree.GetData("d"), &marker);
  EXPECT_EQ(tree.GetKeyValue(3), "three");
  EXPECT_EQ(tree.GetKeyInt(4), 44);
  // Six nodes: v, i, b, d and the key nodes 3 and 4.
  EXPECT_EQ(tree.Count(), 6);

  // A new payload hands the old one back instead of dropping it.
  auto first = std::make_unique<TIntegerList>();
  TObject* firstRaw = first.get();
  // The first SetObject has no earlier payload to return; the second returns the replaced one,
  // which keeps its ownership with the caller.
  EXPECT_EQ(tree.SetObject("o", std::move(first)), nullptr);
  std::unique_ptr<TObject> old = tree.SetObject("o", std::make_unique<TIntegerList>());
  EXPECT_EQ(old.get(), firstRaw);
  EXPECT_NE(tree.GetObject("o"), firstRaw);
}

TEST(HashTree, PositionsAndTheirEnds) {
  THashTree tree;
  tree.SetKeyInt(5, 50);
  tree.SetKeyInt(7, 70);
  tree.FindOrAdd("a")->SetValue("A");
  const int count = tree.Count();
  // Positions outside 0..Count-1 give null, an empty string or zero on each accessor instead of
  // failing.
  EXPECT_EQ(tree.GetNodeAt(-1), nullptr);
  EXPECT_EQ(tree.GetNodeAt(count), nullptr);
  EXPECT_EQ(tree.GetNameAt(count), "");
  EXPECT_EQ(tree.GetValueAt(-1), "");
  EXPECT_EQ(tree.GetKeyAt(count), 0u);
  EXPECT_EQ(tree.GetIntAt(count), 0);
  // "a" hashes far above 7, so the key nodes follow it; each position reads
  // its own node's integer even though key nodes have no names.
  EXPECT_EQ(tree.GetValueAt(0), "A");
  EXPECT_EQ(tree.GetIntAt(1), 70);
  EXPECT_EQ(tree.GetIntAt(2), 50);
}

TEST(HashTree, InsertDeleteAndExtract) {
  THashTree tree;
  auto node = std::make_unique<THashNode>();
  node->SetName("123");
  // InsertNode takes the pointer by reference and empties it once the tree owns the node.
  EXPECT_TRUE(tree.InsertNode(node));
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(tree.FindNode("123")->Key, 1123u);

  auto twin = std::make_unique<THashNode>();
  twin->SetName("123");
  EXPECT_FALSE(tree.InsertNode(twin));
  ASSERT_NE(twin, nullptr);  // refused: still the caller's

  auto chosen = std::make_unique<THashNode>();
  chosen->SetName("row");
  chosen->Key = 77;  // a caller's own key is kept
  EXPECT_TRUE(tree.InsertNode(chosen));
  // FindNode looks up KeyOf("row"), not the stored 77, so this node is reachable only by position;
  // 77 is below 1123, hence position 1.
  EXPECT_EQ(tree.FindNode("row"), nullptr);
  EXPECT_EQ(tree.GetNodeAt(1)->Key, 77u);

  tree.SetValue("keep", "v");
  std::unique_ptr<THashNode> out = tree.Extract("keep");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetValue(), "v");
  // An extracted node comes back unlinked from its former neighbours.
  EXPECT_EQ(out->Lesser(), nullptr);
  EXPECT_EQ(out->Greater(), nullptr);
  EXPECT_EQ(tree.FindNode("keep"), nullptr);
  // Deleting a name that is gone reports false; DeleteKey and ExtractKey behave the same way by
  // key.
  EXPECT_FALSE(tree.Delete("keep"));
  EXPECT_TRUE(tree.Delete("123"));
  tree.SetKeyValue(9, "x");
  EXPECT_TRUE(tree.DeleteKey(9));
  EXPECT_EQ(tree.ExtractKey(9), nullptr);
  // Only "row" is left.
  EXPECT_EQ(tree.Count(), 1);

  // The key stays what it was when the node went in.
  THashNode* renamed = tree.FindOrAdd("old");
  renamed->SetName("new");
  EXPECT_EQ(renamed->Key, THashTree::KeyOf("old"));
}

TEST(HashTree, PayloadKindsAreFixedForLife) {
  THashTree tree;
  THashNode* node = tree.FindOrAdd("n");
  // GetStrings makes the list on its first call; HasStrings only reports, so checking first
  // creates nothing.
  EXPECT_FALSE(node->HasStrings());
  node->GetStrings()->Add("x");
  EXPECT_TRUE(node->HasStrings());
  // Once a node carries strings, the getters of the other kinds return null instead of replacing
  // the payload.
  EXPECT_EQ(node->GetInts(), nullptr);
  EXPECT_EQ(node->GetChildren(), nullptr);
  EXPECT_EQ(node->GetStrings()->Count(), 1);

  // Any string list counts as one, not only those the node made itself.
  THashNode* given = tree.FindOrAdd("g");
  given->SetPayload(std::make_unique<TNodeStrings>());
  EXPECT_TRUE(given->HasStrings());

  TMHashTree shared;
  // Child trees of a TMHashTree are TMHashTree again, at the second level too.
  THashTree* child = shared.FindOrAdd("c")->GetChildren();
  EXPECT_NE(dynamic_cast<TMHashTree*>(child), nullptr);
  EXPECT_NE(dynamic_cast<TMHashTree*>(child->FindOrAdd("d")->GetChildren()), nullptr);
}

TEST(HashTree, ChildTreeMadeOnceUnderRacingCallers) {
  // Fifty rounds widen the chance of a race, and the shared flag makes the eight first calls to
  // GetChildren overlap.
  for (int round = 0; round < 50; ++round) {
    TMHashTree tree;
    THashNode* node = tree.FindOrAdd("lazy");
    std::atomic<bool> go{false};
    std::vector<THashTree*> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        seen[t] = node->GetChildren();
        seen[t]->SetInt(std::to_string(t), t);
      });
    }
    go = true;
    for (auto& th : threads) th.join();
    // All eight callers must get one and the same child tree.
    for (THashTree* s : seen) ASSERT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0]->Count(), 8);  // nobody's inserts went into a lost tree
  }
}

TEST(HashTree, AssignCopiesDeeplyIntoItsOwnNodes) {
  THashTree source;
  source.Tag = 7;
  source.SetValue("plain", "p");
  source.SetKeyInt(42, 4200);
  THashNode* parent = source.FindOrAdd("parent");
  TStringList* strings = parent->GetChildren()->FindOrAdd("leaf")->GetStrings();
  for (const char* s : {"one", "two", "three"}) strings->Add(s);
  TIntegerList* ints = source.FindOrAdd("ints")->GetInts();
  ints->push_back(3);
  ints->push_back(-1);

  TMHashTree copy;
  copy.Tag = 1;
  copy.SetValue("gone", "x");
  // Assign replaces the target's nodes but keeps the target's own Tag, and the copied nodes take
  // the target's node type.
  copy.Assign(&source);
  EXPECT_EQ(copy.Tag, 1);
  EXPECT_EQ(copy.FindNode("gone"), nullptr);
  EXPECT_EQ(copy.GetText(), source.GetText());
  EXPECT_EQ(copy.GetKeyInt(42), 4200);
  EXPECT_NE(dynamic_cast<TMHashNode*>(copy.FindNode("plain")), nullptr);

  THashTree* copiedChild = copy.FindNode("parent")->GetChildren();
  // The child tree is a new object, so the changes to the copy that follow must leave the source
  // as it was.
  ASSERT_NE(copiedChild, parent->GetChildren());
  TStringList* copiedStrings = copiedChild->FindNode("leaf")->GetStrings();
  ASSERT_EQ(copiedStrings->Count(), 3);
  EXPECT_EQ(copiedStrings->Strings(2), "three");
  copiedStrings->Add("four");
  copiedChild->SetValue("extra", "e");
  copy.FindNode("ints")->GetInts()->push_back(9);
  EXPECT_EQ(strings->Count(), 3);
  EXPECT_EQ(parent->GetChildren()->Count(), 1);
  EXPECT_EQ(*source.FindNode("ints")->GetInts(), (std::vector<int32_t>{3, -1}));

  // Copying a tree onto itself keeps it; a null source empties.
  const std::string before = source.GetText();
  // Copying onto itself must not clear before copying, or the source would come back empty; the
  // four nodes are plain, 42, parent and ints.
  source.Assign(&source);
  EXPECT_EQ(source.GetText(), before);
  EXPECT_EQ(source.Count(), 4);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

TEST(HashTree, CrossAssignOfTwoSharedTreesDoesNotDeadlock) {
  // Shared with the copying threads, which are left behind if they hang.
  struct State {
    TMHashTree a, b;
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
  };
  // The state sits in a shared_ptr that each detached thread holds, so a hung thread keeps the
  // trees alive after the test returns.
  auto state = std::make_shared<State>();
  for (int i = 0; i < 200; ++i) {
    state->a.SetInt("a" + std::to_string(i), i);
    state->b.SetInt("b" + std::to_string(i), i);
  }
  auto copier = [state](TMHashTree* to, TMHashTree* from) {
    std::thread([state, to, from] {
      while (!state->go) std::this_thread::yield();
      // Each thread copies the other tree into its own 300 times, so copies in both directions
      // overlap.
      for (int i = 0; i < 300; ++i) to->Assign(from);
      ++state->finished;
    }).detach();
  };
  copier(&state->a, &state->b);
  copier(&state->b, &state->a);
  state->go = true;
  // A bounded wait, so a deadlock fails the test instead of hanging it.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (state->finished < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(state->finished, 2) << "the two copies deadlocked";
  // Each tree ends with 200 nodes, the other tree's count.
  EXPECT_EQ(state->a.Count(), 200);
  EXPECT_EQ(state->b.Count(), 200);
}

TEST(HashTree, WalksSnapshotsAndLeaves) {
  THashTree tree;
  for (const char* name : {"3", "1", "2"}) tree.SetValue(name, std::string("v") + name);
  tree.FindOrAdd("0")->GetChildren()->SetValue("x", "deep");
  // Keys 13, 12, 11 and 10 give this order; "0" carries a child tree and no value, so it shows as
  // "0=".
  EXPECT_EQ(tree.GetNames(), "3\t2\t1\t0");
  EXPECT_EQ(tree.GetText(), "3=v3\t2=v2\t1=v1\t0=");

  int calls = 0;
  // The first call leaves proceed true (1 < 2) and the second sets it false, which stops the walk
  // and makes ForEach return false.
  EXPECT_FALSE(tree.ForEach([&](THashNode&, bool& proceed) { proceed = ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(tree.ForEach([](THashNode&, bool&) {}));

  THashNodesList leaves;
  // "3", "2" and "1" count as leaves; "0" gives way to its child "x", which comes last.
  tree.AddLeavesTo(leaves);
  ASSERT_EQ(leaves.size(), 4u);
  EXPECT_EQ(leaves[3]->GetValue(), "deep");

  THashNodesList all;
  tree.AddNodesTo(all);
  EXPECT_EQ(all.size(), 4u);

  // A snapshot lets the walk change the tree it walks.
  IHashNodes nodes = tree.GetNodes();
  ASSERT_EQ(nodes->Count(), 4);
  for (int i = 0; i < nodes->Count(); ++i)
    if (nodes->GetItem(i)->GetName() != "0") tree.Delete(nodes->GetItem(i)->GetName());
  EXPECT_EQ(tree.GetNames(), "0");

  THashNode* first = tree.First();
  // With a single node left, there is nothing before or after it.
  EXPECT_EQ(tree.Next(*first), nullptr);
  EXPECT_EQ(tree.Previous(*first), nullptr);
}

TEST(HashTree, ShapeRebuildKeepsKeysBalancesAndOrderChecks) {
  THashTree source;
  std::mt19937 rng(3);
  // Random, partly repeated names (SetInt then overwrites) build an irregular tree whose shape is
  // worth comparing.
  for (int i = 0; i < 1000; ++i) source.SetInt("n" + std::to_string(rng() % 3000), i);
  source.FindOrAdd("12");  // a numeric key

  // Pre-order with "." for each empty link, plus each node's key and balance, so equal strings
  // mean equal shapes.
  auto shapeOf = [](const THashTree& tree) {
    std::string out;
    tree.WalkShape([&](const THashNode* n) {
      out += n ? n->GetName() + "/" + std::to_string(n->Key) + "/" + std::to_string(n->Balance()) : ".";
      out += ' ';
    });
    return out;
  };
  TAVLShapeBuilder builder;
  // Records the source in pre-order, copying each node along with its balance, for AdoptShape to
  // rebuild from.
  source.WalkShape([&](const THashNode* n) {
    if (!n) return builder.AddEmpty();
    auto copy = std::make_unique<THashNode>();
    copy->Assign(n);
    builder.AddNode(std::move(copy), n->Balance());
  });
  THashTree rebuilt;
  rebuilt.AdoptShape(builder);
  EXPECT_EQ(shapeOf(rebuilt), shapeOf(source));
  EXPECT_EQ(rebuilt.Count(), source.Count());
  EXPECT_EQ(rebuilt.GetInt(source.GetNameAt(10)), source.GetIntAt(10));
  // The stored key of "12", 1·10+1=11 then 112, survives the rebuild.
  EXPECT_EQ(rebuilt.FindNode("12")->Key, 112u);

  // Two nodes whose stored keys put them out of order are refused.
  TAVLShapeBuilder bad;
  auto lesser = std::make_unique<THashNode>();
  lesser->SetName("a");
  lesser->Key = 9;
  auto root = std::make_unique<THashNode>();
  root->SetName("b");
  root->Key = 5;
  // In pre-order: root "b" with key 5, its lesser "a" with key 9 (above its parent, so out of
  // order), a's two empty links, then b's empty greater link.
  bad.AddNode(std::move(root), -1);
  bad.AddNode(std::move(lesser), 0);
  bad.AddEmpty();
  bad.AddEmpty();
  bad.AddEmpty();
  EXPECT_THROW(rebuilt.AdoptShape(bad), EFormatError);
  // A refused shape leaves the target tree as it was.
  EXPECT_EQ(rebuilt.Count(), source.Count());
}

// A reader parked inside ForEach holds the tree's read lock.
struct ParkedReader {
  // The constructor returns only once the thread is inside the callback, so the read lock is held
  // when the caller goes on.
  explicit ParkedReader(const THashTree& tree)
      : thread([this, &tree] {
          tree.ForEach([this](THashNode&, bool& proceed) {
            inside = true;
            while (!release) std::this_thread::sleep_for(1ms);
            proceed = false;
          });
        }) {
    while (!inside) std::this_thread::sleep_for(1ms);
  }
  // Releasing and joining in the destructor lets a test free the lock with reset().
  ~ParkedReader() {
    release = true;
    if (thread.joinable()) thread.join();
  }
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::thread thread;
};

TEST(MHashTree, WriterWaitsForBothReaders) {
  TMHashTree tree;
  tree.SetInt("x", 1);
  auto first = std::make_unique<ParkedReader>(tree);
  auto second = std::make_unique<ParkedReader>(tree);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    tree.SetInt("y", 2);
    written = true;
  });
  std::this_thread::sleep_for(50ms);
  // The sleeps give the writer time to finish if it were not blocked; it has to wait while either
  // reader is parked.
  EXPECT_FALSE(written);
  first.reset();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(written);
  second.reset();
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(tree.Count(), 2);
}

TEST(MHashTree, ConcurrentChangesKeepTheTreeSound) {
  TMHashTree tree;
  constexpr int kThreads = 6, kNames = 400;
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      for (int i = 0; i < 20000; ++i) {
        const std::string name = "n" + std::to_string(rng() % kNames);
        // Each step is a random delete, insert, lookup or partial ascending walk on one of 400
        // names.
        switch (rng() % 4) {
          case 0: tree.Delete(name); break;
          case 1: tree.FindOrAdd(name); break;
          case 2: tree.FindNode(name); break;
          default: {
            std::string last;
            tree.ForEachAscending([&](THashNode& n, bool& proceed) {
              // Each node must compare strictly above the one before it, so a broken order or a
              // duplicate both count as bad.
              if (!last.empty() && THashTree::CompareKey({last, THashTree::KeyOf(last)}, n) >= 0) ++bad;
              last = n.GetName();
              // About one walk in eight stops early, so walks end at varied points.
              proceed = rng() % 8 != 0;
            });
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, 0);
  int walked = 0;
  tree.ForEach([&](THashNode&, bool&) { ++walked; });
  // After all threads end, a full walk must reach exactly Count nodes, and no more than there are
  // distinct names.
  EXPECT_EQ(walked, tree.Count());
  EXPECT_LE(walked, kNames);
}

}  // namespace
}  // namespace tarq
