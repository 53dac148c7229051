/*
 * Tests the byte form of hash trees. Saving and loading must give back the same bytes, nodes,
 * keys, balances, payloads and tree shape. A position is a flag byte; a node position goes on with
 * its balance byte, its record, payload kind and data, then its lesser and greater positions. The
 * tree's 32-bit tag follows the positions. Payloads may be integer lists, string lists, child
 * trees, or objects of classes registered by name; other payload objects are not written. Bad
 * shapes, bad counts, cut-off records and flipped bytes must raise EFormatError or EStreamError,
 * and the sentinel helpers check that the tree is left as it was.
 */
#include "core/hashstream.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <tuple>
#include <vector>

#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {
namespace {

// Returns exactly the bytes written, from the start of the memory stream up to its size.
std::string Save(const THashTree& tree) {
  TMemoryStream stream;
  tree.SaveToStream(stream);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Loads from a fresh stream. The position check afterwards makes every successful load also prove
// that the loader used up the whole record.
void Load(THashTree& tree, std::string_view bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  tree.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size()) << "the tree stream was not read to its end";
}

// What loading raised: "format: ...", "stream: ..." or "none".
std::string LoadError(THashTree& tree, std::string_view bytes) {
  // Only the two stream error classes are caught here; any other exception escapes and fails the
  // test.
  try {
    Load(tree, bytes);
  } catch (const EFormatError& e) {
    return "format: " + e.Message();
  } catch (const EStreamError& e) {
    return "stream: " + e.Message();
  }
  return "none";
}

// Hand-made stream bytes.
struct Bytes {
  // The bytes built so far. Each method appends and returns *this, so calls chain.
  std::string b;
  Bytes& u8(int v) {
    b += static_cast<char>(v);
    return *this;
  }
  // Writes the low 32 bits little-endian, so -5 goes out as its two's complement and INT32_MAX as
  // 0x7FFFFFFF.
  Bytes& i32(int64_t v) {
    char x[4];
    PutLE32(x, static_cast<uint32_t>(v));
    b.append(x, 4);
    return *this;
  }
  // A text is its 32-bit byte length followed by the bytes, with no terminator.
  Bytes& str(std::string_view s) {
    i32(static_cast<int64_t>(s.size()));
    b += s;
    return *this;
  }
  Bytes& add(const Bytes& more) {
    b += more.b;
    return *this;
  }
  // A node position's head and record up to (not including) its payload kind.
  Bytes& node(std::string_view name, int balance = 0, int64_t key = -1) {
    // A negative key means the key is computed from the name. The empty value text and zero
    // integer follow the name, and callers append the payload kind, any payload data and the child
    // positions.
    return u8(1).u8(balance & 0xFF).i32(key < 0 ? THashTree::KeyOf(name) : key).str(name).str("").i32(0);
  }
  // A node without payload or children.
  Bytes& leaf(std::string_view name) { return node(name).i32(hpNone).u8(0).u8(0); }
};

// A payload that writes its own form.
class TNote : public TObject, public IHashStreamable {
 public:
  TNote() = default;
  TNote(std::string text, int32_t number) : Text(std::move(text)), Number(number) {}
  // Reads the fields in the order SaveToStream writes them, so a round trip lines up field by
  // field.
  void LoadFromStream(TStream& stream) override {
    Text = ReadNodeString(stream);
    Number = ReadLE<int32_t>(stream);
  }
  void SaveToStream(TStream& stream) const override {
    WriteNodeString(Text, stream);
    WriteLE<int32_t>(stream, Number);
  }
  std::string Text;
  int32_t Number = 0;
};

// A streamable class nobody registered.
class TStray : public TObject, public IHashStreamable {
 public:
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) const override {}
};

// Any other payload is owned but not carried.
class TOpaque : public TObject {};

// A node class with a field of its own after the base record, and the tree
// that makes it (as the dimensions of a context do).
class TExtraNode : public THashNode {
 public:
  // The base record comes first and the extra text after it, so LoadFromStream must read them in
  // the same order.
  void SaveToStream(TStream& stream) const override {
    THashNode::SaveToStream(stream);
    WriteNodeString(Extra, stream);
  }
  void LoadFromStream(TStream& stream) override {
    THashNode::LoadFromStream(stream);
    Extra = ReadNodeString(stream);
  }
  std::string Extra;
};

class TExtraTree : public THashTree {
 public:
  // Every node this tree makes is a TExtraNode whose Data points back at the tree; the const_cast
  // is needed because CreateNode is const.
  std::unique_ptr<THashNode> CreateNode() const override {
    auto node = std::make_unique<TExtraNode>();
    node->Data = const_cast<TExtraTree*>(this);
    return node;
  }
};

class HashStreamTest : public ::testing::Test {
 protected:
  // TNote is registered before each test and removed after it, so no test depends on another's
  // registration.
  void SetUp() override { RegisterHashStreamable<TNote>("TNote"); }
  void TearDown() override { UnregisterHashStreamable("TNote"); }

  // Every payload kind, nested and empty child trees, key nodes, numeric and
  // Cyrillic names.
  static void Fill(THashTree& tree) {
    tree.Tag = -5;
    tree.SetValue("plain", "значение");
    tree.SetInt("123", 42);  // numeric key 1123
    tree.SetValue("Я12", "cp1251 digits key");
    tree.SetValue("ё", "");
    TIntegerList* ints = tree.FindOrAdd("ints")->GetInts();
    ints->assign({1, -2, INT32_MAX, INT32_MIN});
    TStringList* strings = tree.FindOrAdd("strings")->GetStrings();
    strings->Add("x");
    strings->Add("");
    strings->Add("Привет, мир");
    THashTree* child = tree.FindOrAdd("Сумма")->GetChildren();
    child->Tag = 3;
    TStringList* members = child->FindOrAdd("members")->GetStrings();
    for (const char* m : {"x:A", "x:B", "x:C"}) members->Add(m);
    THashTree* grandchild = child->FindOrAdd("deeper")->GetChildren();
    grandchild->SetValue("leaf", "1");
    grandchild->FindOrAdd("ints")->GetInts()->push_back(7);
    // A child tree with no nodes must still come back as a child tree.
    tree.FindOrAdd("empty")->GetChildren();
    tree.FindOrAdd("note")->SetPayload(std::make_unique<TNote>("заметка", -9));
    // The opaque payload is owned by the node but has no byte form, so it is expected to load back
    // as no payload.
    tree.FindOrAdd("opaque")->SetPayload(std::make_unique<TOpaque>());
    // Nodes addressed by number instead of by name.
    tree.SetKeyValue(5, "key five");
    tree.SetKeyInt(7, -1);
  }

  // A sentinel that a failed load must leave in place.
  static void FillSentinel(THashTree& tree) {
    // Clearing first lets one tree be reused across cases, always starting from a single "keep"
    // node and tag 99.
    tree.Clear();
    tree.Tag = 99;
    tree.SetValue("keep", "me");
  }
  static void ExpectSentinel(const THashTree& tree, const std::string& why) {
    EXPECT_EQ(tree.Count(), 1) << why;
    EXPECT_EQ(tree.GetValue("keep"), "me") << why;
    EXPECT_EQ(tree.Tag, 99) << why;
  }
};

TEST_F(HashStreamTest, SmallTreesHaveTheFixedBytes) {
  THashTree empty;
  empty.Tag = 7;
  // An empty tree is a 0 flag for the missing root, then tag 7 as four little-endian bytes.
  EXPECT_EQ(Save(empty), std::string("\x00\x07\x00\x00\x00", 5));

  THashTree one;
  one.FindOrAdd("a");
  const std::string expected(
      "\x01\x00"           // node, balance 0
      "\x3B\x00\x00\x00"   // key of "a": 59
      "\x01\x00\x00\x00" "a"  // name
      "\x00\x00\x00\x00"   // empty value
      "\x00\x00\x00\x00"   // integer
      "\x00\x00\x00\x00"   // payload kind: none
      "\x00\x00"           // lesser, greater
      "\x00\x00\x00\x00",  // tag
      29);
  EXPECT_EQ(Save(one), expected);

  THashTree loaded;
  // Loading the hand-written bytes must give the single node back with its stored key.
  Load(loaded, expected);
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Root()->GetName(), "a");
  EXPECT_EQ(loaded.Root()->Key, 59u);
}

TEST_F(HashStreamTest, RoundTripKeepsEveryPayloadKindAndTheBytes) {
  THashTree tree;
  Fill(tree);
  const std::string bytes = Save(tree);

  THashTree loaded;
  // The load must replace the sentinel's contents, so "keep" is expected to be gone afterwards.
  FillSentinel(loaded);
  Load(loaded, bytes);
  EXPECT_EQ(Save(loaded), bytes);

  EXPECT_EQ(loaded.Count(), tree.Count());
  EXPECT_EQ(loaded.Tag, -5);
  EXPECT_EQ(loaded.FindNode("keep"), nullptr);
  EXPECT_EQ(loaded.GetValue("plain"), "значение");
  ASSERT_NE(loaded.FindNode("123"), nullptr);
  EXPECT_EQ(loaded.FindNode("123")->Key, 1123u);
  EXPECT_EQ(loaded.GetInt("123"), 42);
  EXPECT_EQ(loaded.FindNode("Я12")->Key, THashTree::KeyOf("Я12"));
  EXPECT_EQ(loaded.GetValue("Я12"), "cp1251 digits key");
  EXPECT_NE(loaded.FindNode("ё"), nullptr);
  EXPECT_EQ(*loaded.FindNode("ints")->GetInts(), (std::vector<int32_t>{1, -2, INT32_MAX, INT32_MIN}));
  const TStringList* strings = loaded.FindNode("strings")->GetStrings();
  ASSERT_EQ(strings->Count(), 3);
  EXPECT_EQ(strings->Strings(0), "x");
  EXPECT_EQ(strings->Strings(1), "");
  EXPECT_EQ(strings->Strings(2), "Привет, мир");

  THashTree* child = loaded.FindNode("Сумма")->GetChildren();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Tag, 3);
  const TStringList* members = child->FindNode("members")->GetStrings();
  ASSERT_EQ(members->Count(), 3);
  EXPECT_EQ(members->Strings(0), "x:A");
  EXPECT_EQ(members->Strings(2), "x:C");
  THashTree* grandchild = child->FindNode("deeper")->GetChildren();
  EXPECT_EQ(grandchild->GetValue("leaf"), "1");
  EXPECT_EQ(*grandchild->FindNode("ints")->GetInts(), std::vector<int32_t>{7});

  THashTree* empty = loaded.FindNode("empty")->GetChildren();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Count(), 0);

  auto* note = dynamic_cast<TNote*>(loaded.FindNode("note")->Payload());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Text, "заметка");
  EXPECT_EQ(note->Number, -9);

  // No bytes were written for the opaque payload, so the loaded node has none.
  EXPECT_EQ(loaded.FindNode("opaque")->Payload(), nullptr);
  EXPECT_EQ(loaded.GetKeyValue(5), "key five");
  EXPECT_EQ(loaded.GetKeyInt(7), -1);
}

TEST_F(HashStreamTest, SharedTreesStreamAlikeAndLoadSharedChildren) {
  THashTree plain;
  TMHashTree shared;
  Fill(plain);
  Fill(shared);
  const std::string bytes = Save(shared);
  // A shared tree and a plain tree with the same content write identical bytes.
  EXPECT_EQ(bytes, Save(plain));

  TMHashTree loaded;
  Load(loaded, bytes);
  EXPECT_EQ(Save(loaded), bytes);
  // Child trees are made by the node class, so a shared tree's are shared.
  EXPECT_NE(dynamic_cast<TMHashTree*>(loaded.FindNode("Сумма")->Payload()), nullptr);
  EXPECT_NE(dynamic_cast<TMHashNode*>(loaded.FindNode("plain")), nullptr);
}

TEST_F(HashStreamTest, NodeClassesAddTheirOwnFieldsAfterTheRecord) {
  TExtraTree tree;
  for (const char* name : {"b", "a", "c"}) {
    auto* node = static_cast<TExtraNode*>(tree.FindOrAdd(name));
    node->Extra = std::string("extra ") + name;
  }
  const std::string bytes = Save(tree);
  // Three positions of 2 + record (key 4, name 5, value 4, integer 4, kind 4)
  // + extra text 11, four empty positions, the tag.
  EXPECT_EQ(bytes.size(), 3u * (2 + 4 + 5 + 4 + 4 + 4 + 11) + 4 + 4);

  TExtraTree loaded;
  Load(loaded, bytes);
  EXPECT_EQ(Save(loaded), bytes);
  auto* b = dynamic_cast<TExtraNode*>(loaded.FindNode("b"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Extra, "extra b");
  // Loaded nodes were made by the loading tree's CreateNode, so their Data points at that tree.
  EXPECT_EQ(b->Data, &loaded);
}

TEST_F(HashStreamTest, LargeTreesKeepShapeKeysAndBalances) {
  THashTree tree;
  tree.Tag = 1000;
  // Every third name is all digits, so numeric and letter keys mix. Deleting every fourth name
  // removes 325 of the 1300 and leaves 975 in an uneven shape.
  for (int i = 0; i < 1300; ++i) tree.SetInt(i % 3 == 0 ? std::to_string(i) : "n" + std::to_string(i), i);
  for (int i = 0; i < 1300; i += 4) tree.Delete(i % 3 == 0 ? std::to_string(i) : "n" + std::to_string(i));
  ASSERT_EQ(tree.Count(), 975);
  const std::string bytes = Save(tree);

  THashTree loaded;
  Load(loaded, bytes);
  using Position = std::tuple<bool, TKey, std::string, int>;
  // Lists every position in walk order, empty ones included, so equal lists mean equal shapes and
  // balances.
  auto shape = [](const THashTree& t) {
    std::vector<Position> positions;
    t.WalkShape([&](const THashNode* n) {
      positions.emplace_back(n != nullptr, n ? n->Key : 0, n ? n->GetName() : "", n ? n->Balance() : 0);
    });
    return positions;
  };
  EXPECT_EQ(shape(loaded), shape(tree));
  EXPECT_EQ(loaded.Tag, 1000);
  // 999 is divisible by 3, so its name is all digits and it keys to 1999.
  EXPECT_EQ(loaded.FindNode("999")->Key, 1999u);

  // The balance factors read back are the real ones: both trees go on
  // changing into the same shapes.
  for (THashTree* t : {&tree, &loaded}) {
    for (int i = 2000; i < 2200; ++i) t->SetInt("m" + std::to_string(i), i);
    for (int i = 1; i < 1300; i += 3) t->Delete(i % 3 == 0 ? std::to_string(i) : "n" + std::to_string(i));
  }
  EXPECT_EQ(Save(loaded), Save(tree));
}

TEST_F(HashStreamTest, LongTextsAreWrittenWhole) {
  THashTree tree;
  std::string longValue;
  while (longValue.size() <= 100000) longValue += "длинный текст ";
  tree.SetValue("a", longValue);
  tree.SetValue("b", "after");
  tree.FindOrAdd("c")->GetStrings()->Add(longValue);

  THashTree loaded;
  Load(loaded, Save(tree));
  EXPECT_EQ(loaded.GetValue("a"), longValue);
  EXPECT_EQ(loaded.GetValue("b"), "after");
  EXPECT_EQ(loaded.FindNode("c")->GetStrings()->Strings(0), longValue);
}

TEST_F(HashStreamTest, KeysAreReadAsStored) {
  // "b" would key to 60; the stream's 7 stands.
  const std::string bytes = Bytes().node("b", 0, 7).i32(hpNone).u8(0).u8(0).i32(0).b;
  THashTree loaded;
  Load(loaded, bytes);
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Root()->Key, 7u);
  EXPECT_EQ(loaded.Root()->GetName(), "b");
  // Saving writes the stored key back rather than one computed from the name.
  EXPECT_EQ(Save(loaded), bytes);
}

TEST_F(HashStreamTest, UnregisteredStreamablesAreNotWritten) {
  THashTree tree;
  tree.FindOrAdd("x")->SetPayload(std::make_unique<TStray>());
  TMemoryStream stream;
  // A streamable payload whose class was never registered cannot be saved.
  EXPECT_THROW(tree.SaveToStream(stream), EStreamError);

  // Once its class is gone, a note can be neither written nor read back.
  THashTree notes;
  notes.FindOrAdd("n")->SetPayload(std::make_unique<TNote>("t", 1));
  const std::string bytes = Save(notes);
  UnregisterHashStreamable("TNote");
  EXPECT_THROW(notes.SaveToStream(stream), EStreamError);
  THashTree loaded;
  EXPECT_EQ(LoadError(loaded, bytes), "format: Hash tree stream: no payload class is registered as \"TNote\"");
}

TEST_F(HashStreamTest, BadStreamsRaiseAndLeaveTheTreeAsItWas) {
  // Each level is a node "c" whose payload is the next tree, and the innermost tree is empty. Each
  // level is then closed with its two empty child positions and its tree's tag.
  auto nested = [](int levels) {
    Bytes b;
    for (int i = 0; i < levels; ++i) b.node("c").i32(hpChildTree);
    b.u8(0).i32(0);  // the innermost tree is empty
    for (int i = 0; i < levels; ++i) b.u8(0).u8(0).i32(0);
    return b;
  };
  // A chain of nodes, each with balance 1 and an empty lesser side, where each node is the greater
  // child of the one before. It ends in one empty position with no tag, so the depth limit has to
  // stop the load first.
  auto chain = [](int length) {
    Bytes b;
    for (int i = 0; i < length; ++i) b.node(std::to_string(i + 10), 1).i32(hpNone).u8(0);
    return b.u8(0);
  };
  // Each case names the fault, the bytes, and the exact error text expected, or "none" where the
  // load must succeed.
  const struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"no bytes", Bytes(), "format: Record ends early"},
      {"no tag", Bytes().u8(0), "format: Record ends early"},
      {"short tag", Bytes().u8(0).u8(7).u8(0), "format: Record ends early"},
      {"position flag 2", Bytes().u8(2).i32(0),
       "format: Hash tree stream: a tree position is marked 2 instead of 0 or 1"},
      {"missing children", Bytes().node("a").i32(hpNone),
       "format: Record ends early"},
      {"balance 2", Bytes().node("a", 2).i32(hpNone).u8(0).u8(0).i32(0),
       "format: Invalid tree shape: a balance factor is out of range"},
      {"balance that the shape denies", Bytes().node("a", 1).i32(hpNone).u8(0).u8(0).i32(0),
       "format: Invalid tree shape: a balance factor is wrong"},
      {"lesser child greater than its parent", Bytes().node("b", -1).i32(hpNone).leaf("c").u8(0).i32(0),
       "format: Invalid tree shape: the nodes are out of order"},
      {"the same node twice", Bytes().node("a", 1).i32(hpNone).u8(0).leaf("a").i32(0),
       "format: Invalid tree shape: the nodes are out of order"},
      {"shape deeper than any tree", chain(70), "format: Invalid tree shape: the tree is too deep"},
      {"unknown payload kind", Bytes().node("a").i32(9).u8(0).u8(0).i32(0),
       "format: Hash tree stream: unknown payload kind 9"},
      {"negative integer count", Bytes().node("a").i32(hpIntegers).i32(-1).u8(0).u8(0).i32(0),
       "format: Bad count of integers: -1"},
      {"integer count past the end", Bytes().node("a").i32(hpIntegers).i32(INT32_MAX).i32(1).u8(0).u8(0).i32(0),
       "format: Bad count of integers: 2147483647"},
      {"string count past the end", Bytes().node("a").i32(hpStrings).i32(3).str("x").u8(0).u8(0).i32(0),
       "format: Bad count of strings: 3"},
      {"negative name length", Bytes().u8(1).u8(0).i32(59).i32(-5),
       "format: tarqReader: negative text length -5"},
      {"name longer than the stream", Bytes().u8(1).u8(0).i32(59).i32(1000).str("a"),
       "format: tarqReader: text length 1000 exceeds the 5 bytes left"},
      {"unregistered payload class", Bytes().node("a").i32(hpStreamable).str("TNobody").u8(0).u8(0).i32(0),
       "format: Hash tree stream: no payload class is registered as \"TNobody\""},
      {"child tree without its tag", Bytes().node("a").i32(hpChildTree).u8(0),
       "format: Record ends early"},
      {"31 child trees in one another", nested(31), "none"},
      {"32 child trees in one another", nested(32), "format: Hash tree stream: trees nest more than 32 deep"},
  };
  for (const Case& c : cases) {
    THashTree tree;
    FillSentinel(tree);
    EXPECT_EQ(LoadError(tree, c.bytes.b), c.error) << c.what;
    // A successful load replaces the sentinel, so the sentinel is checked only for cases that
    // fail.
    if (std::string(c.error) != "none") ExpectSentinel(tree, c.what);
  }
}

TEST_F(HashStreamTest, EveryTruncationAndByteFlipIsCaught) {
  THashTree source;
  Fill(source);
  const std::string bytes = Save(source);
  THashTree tree;

  // Every proper prefix of a valid record must fail, from zero bytes up to one byte short.
  for (size_t length = 0; length < bytes.size(); ++length) {
    FillSentinel(tree);
    const std::string error = LoadError(tree, std::string_view(bytes).substr(0, length));
    EXPECT_NE(error, "none") << "prefix of " << length << " bytes";
    ExpectSentinel(tree, "prefix of " + std::to_string(length) + " bytes");
  }

  // A changed byte either still reads as some well-formed tree or raises
  // without touching the tree; it never crashes, hangs or half-loads.
  int raised = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Three flips per byte: the lowest bit, the highest bit, and all eight bits.
    for (int flip : {0x01, 0x80, 0xFF}) {
      std::string damaged = bytes;
      damaged[i] = static_cast<char>(damaged[i] ^ flip);
      FillSentinel(tree);
      TMemoryStream stream;
      stream.WriteBuffer(damaged.data(), static_cast<int64_t>(damaged.size()));
      stream.SetPosition(0);
      try {
        // A load that succeeds is accepted here; only raises are counted and checked against the
        // sentinel.
        tree.LoadFromStream(stream);
      } catch (const EFormatError&) {
        ExpectSentinel(tree, "byte " + std::to_string(i));
        ++raised;
      } catch (const EStreamError&) {
        ExpectSentinel(tree, "byte " + std::to_string(i));
        ++raised;
      }
    }
  }
  // At least one flip must raise, so the loop cannot pass only because no damage was caught.
  EXPECT_GT(raised, 0);
}

TEST_F(HashStreamTest, TooDeepNestingIsNotWritten) {
  THashTree tree;
  THashTree* level = &tree;
  // The root plus kMaxTreeNesting - 1 child levels still saves; one more level below must make the
  // second save raise.
  for (int i = 1; i < kMaxTreeNesting; ++i) level = level->FindOrAdd("c")->GetChildren();
  TMemoryStream stream;
  tree.SaveToStream(stream);
  level->FindOrAdd("c")->GetChildren();
  EXPECT_THROW(tree.SaveToStream(stream), EStreamError);
}

}  // namespace
}  // namespace tarq
