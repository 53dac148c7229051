/*
 * Implements the hash tree: an AVL tree whose nodes are found by a 32-bit key computed from a name
 * together with the name, or by key alone with an empty name. Each node holds a name, a value, an
 * integer, a data pointer and at most one owned payload in an atomic pointer. That payload is made
 * on first use as an integer list, a string list or a child tree. Lookups take the tree's read
 * hold and changes take its write hold. Name and key members all funnel through FindRec,
 * FindOrAddRec or ExtractRec. CreateNode and CreateChildTree let subclasses choose the classes
 * that insertion, copying and loading build.
 */
#include "core/hashtree.h"

#include <algorithm>

#include "platform/codepage.h"

namespace tarq {

namespace {

// Returned by reference when no node matches, so the getters can hand back a reference that stays
// valid.
const std::string emptyText;

// ASCII bytes are the same in windows-1251, so a pure ASCII name is hashed as it stands.
bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Over windows-1251 bytes; all arithmetic wraps at 32 bits. The first byte
// is never tested for being a digit, which is part of the stored keys.
class TKeyMaker {
 public:
  // v_ starts at 1, which marks the first byte and also adds a leading 1. "7" gives 1*10+55-48 =
  // 17 and "12" gives 112. "a" passes as the first byte to give 59, and any later non-digit sets
  // v_ to 0. A name whose v_ ends non-zero is keyed by v_, any other by h_, and an empty name keys
  // to 1.
  void Add(unsigned char c) {
    if (v_ != 1 && (c < '0' || c > '9')) v_ = 0;
    if (v_ != 0) v_ = v_ * 10u + c - 48u;
    h_ = (h_ << 5) ^ h_ ^ c;
  }
  TKey Key() const { return v_ != 0 ? v_ : h_; }

 private:
  uint32_t v_ = 1;
  uint32_t h_ = 5381;
};

TKey KeyOfBytes(std::string_view bytes) {
  TKeyMaker key;
  for (unsigned char c : bytes) key.Add(c);
  return key.Key();
}

// KeyOfBytes of the windows-1251 form of UTF-8 text (Utf8ToCp1251), taken
// character by character: names are hashed at every look-up, and a copy of
// each would cost more than the hash.
TKey KeyOfUtf8(std::string_view text) {
  TKeyMaker key;
  size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      key.Add(c);
      ++pos;
      continue;
    }
    const char32_t ch = Utf8Next(text, pos);
    // А..я are C0..FF in windows-1251; the rest are looked up.
    const int byte = ch >= U'\u0410' && ch <= U'\u044F' ? static_cast<int>(ch - U'\u0410') + 0xC0
                                                         : UnicodeToCodePage(cp1251, ch);
    key.Add(byte < 0 ? static_cast<unsigned char>('?') : static_cast<unsigned char>(byte));
  }
  return key.Key();
}

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

// ---------------------------------------------------------------------------
// THashNode

THashNode::~THashNode() { delete payload_.load(std::memory_order_acquire); }

std::unique_ptr<TObject> THashNode::SetPayload(std::unique_ptr<TObject> payload) {
  // The old payload goes back to the caller. The exchange is atomic, so two concurrent setters
  // each receive a different previous object and neither is lost.
  return std::unique_ptr<TObject>(payload_.exchange(payload.release(), std::memory_order_acq_rel));
}

// Two threads may both find the node empty; the first exchange wins and the
// loser's object is dropped, so both callers see the same payload.
template <class T>
T* THashNode::LazyPayload() {
  TObject* current = payload_.load(std::memory_order_acquire);
  if (current == nullptr) {
    std::unique_ptr<TObject> fresh;
    // A child tree comes from CreateChildTree, so the node's class chooses the tree's class.
    if constexpr (std::is_same_v<T, THashTree>)
      fresh = CreateChildTree();
    else
      fresh = std::make_unique<T>();
    // When the exchange fails, current is loaded with the winning object and fresh frees the
    // unused one at scope end.
    if (payload_.compare_exchange_strong(current, fresh.get(), std::memory_order_acq_rel,
                                         std::memory_order_acquire))
      current = fresh.release();
  }
  // A payload of another kind gives nullptr: GetInts on a node that holds strings returns nullptr
  // and leaves the strings in place.
  return dynamic_cast<T*>(current);
}

TIntegerList* THashNode::GetInts() { return LazyPayload<TIntegerList>(); }

// An empty node gets a TNodeStrings, but any TStringList already there is returned as it is.
TStringList* THashNode::GetStrings() {
  TObject* current = Payload();
  if (current == nullptr) return LazyPayload<TNodeStrings>();
  return dynamic_cast<TStringList*>(current);
}

THashTree* THashNode::GetChildren() { return LazyPayload<THashTree>(); }

// These only test the payload and never create one.
bool THashNode::HasInts() const { return dynamic_cast<TIntegerList*>(Payload()) != nullptr; }
bool THashNode::HasStrings() const { return dynamic_cast<TStringList*>(Payload()) != nullptr; }
bool THashNode::HasChildren() const { return dynamic_cast<THashTree*>(Payload()) != nullptr; }

std::unique_ptr<THashTree> THashNode::CreateChildTree() const {
  return std::make_unique<THashTree>();
}

// Data, and any payload other than a child tree, string list or integer list, is not copied, and a
// source with no payload leaves this node's payload alone. Each copy goes into this node's own
// payload of that kind, made on demand by the getter. If this node holds a payload of another
// kind, the getter returns nullptr and that part is skipped.
void THashNode::Assign(const THashNode* source) {
  if (source == nullptr || source == this) return;
  Name = source->Name;
  Key = source->Key;
  Value = source->Value;
  IntValue = source->IntValue;
  TObject* payload = source->Payload();
  if (auto* children = dynamic_cast<const THashTree*>(payload)) {
    if (THashTree* mine = GetChildren()) mine->Assign(children);
  } else if (auto* strings = dynamic_cast<const TStringList*>(payload)) {
    if (TStringList* mine = GetStrings()) {
      mine->Clear();
      for (int i = 0; i < strings->Count(); ++i) mine->Add(strings->Strings(i));
    }
  } else if (auto* ints = dynamic_cast<const TIntegerList*>(payload)) {
    if (TIntegerList* mine = GetInts()) mine->assign(ints->begin(), ints->end());
  }
}

std::unique_ptr<THashTree> TMHashNode::CreateChildTree() const {
  return std::make_unique<TMHashTree>();
}

// ---------------------------------------------------------------------------
// Keys and order

TKey THashTree::KeyOf(std::string_view name) {
  // Both paths give the key of the name's windows-1251 bytes; the ASCII scan only avoids decoding.
  if (IsAscii(name)) return KeyOfBytes(name);
  return KeyOfUtf8(name);
}

// Orders names by their windows-1251 forms compared as unsigned bytes, with UTF-8 byte order
// deciding between different names whose forms are equal. "ab" against "abc" stops at i = 2, the
// end of a, and 'c' is ASCII, so the result is -1 without any conversion.
int THashTree::CompareNames(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return 0;
  // Equal bytes up to an ASCII byte (or the end) on both sides convert to
  // equal windows-1251 bytes, so the first difference decides.
  const bool asciiA = i == a.size() || static_cast<unsigned char>(a[i]) < 0x80;
  const bool asciiB = i == b.size() || static_cast<unsigned char>(b[i]) < 0x80;
  if (asciiA && asciiB) {
    if (i == a.size()) return -1;
    if (i == b.size()) return 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  // The names are converted only when a non-ASCII byte is where they first differ.
  const int ansi = Sign(Utf8ToCp1251(a).compare(Utf8ToCp1251(b)));
  return ansi != 0 ? ansi : Sign(a.compare(b));
}

// ---------------------------------------------------------------------------
// THashTree

THashTree::~THashTree() = default;

std::unique_ptr<THashNode> THashTree::CreateNode() const { return std::make_unique<THashNode>(); }

THashNode* THashTree::FindRec(const TFindRec& rec) const {
  // The node stays owned by the tree, and the returned pointer is valid only while the node
  // remains in it.
  TReadHold<const THashTree> hold(*this);
  return static_cast<THashNode*>(
      tree_.Find([&](const TAVLNode& n) { return CompareKey(rec, static_cast<const THashNode&>(n)); }));
}

THashNode* THashTree::FindOrAddRec(const TFindRec& rec) {
  // With guarded_ set, a node that already exists is found under the read hold alone; otherwise
  // the write hold is taken at once.
  if (guarded_) {
    if (THashNode* found = FindRec(rec)) return found;
  }
  // Under the write lock the search is repeated: another thread may have
  // added the node since the lookup.
  TWriteHold<const THashTree> hold(*this);
  return static_cast<THashNode*>(tree_.FindOrInsert(
      [&](const TAVLNode& n) { return CompareKey(rec, static_cast<const THashNode&>(n)); },
      [&] {
        std::unique_ptr<THashNode> node = CreateNode();
        // A key-only record leaves the name empty; any other name is interned before it is stored.
        if (!rec.Name.empty()) node->Name = InternString(rec.Name);
        node->Key = rec.Key;
        return node.release();
      }));
}

std::unique_ptr<THashNode> THashTree::ExtractRec(const TFindRec& rec) {
  // The removed node passes to the caller; nullptr when no node matches.
  TWriteHold<const THashTree> hold(*this);
  return std::unique_ptr<THashNode>(static_cast<THashNode*>(
      tree_.Remove([&](const TAVLNode& n) { return CompareKey(rec, static_cast<const THashNode&>(n)); })));
}

THashNode* THashTree::FindNode(std::string_view name) const { return FindRec({name, KeyOf(name)}); }
THashNode* THashTree::FindOrAdd(std::string_view name) { return FindOrAddRec({name, KeyOf(name)}); }
std::unique_ptr<THashNode> THashTree::Extract(std::string_view name) { return ExtractRec({name, KeyOf(name)}); }
bool THashTree::Delete(std::string_view name) { return Extract(name) != nullptr; }

bool THashTree::InsertNode(std::unique_ptr<THashNode>& node) {
  // A node with key 0 and a name gets its name's key. Ownership passes to the tree only when Link
  // accepts the node; otherwise the caller's pointer still owns it on return.
  if (node->Key == 0 && !node->Name.Empty()) node->Key = KeyOf(node->Name.Text());
  TWriteHold<const THashTree> hold(*this);
  if (!Link(node.get())) return false;
  node.release();
  return true;
}

// Callers hold the write hold. The node is placed by CompareNodes against the nodes already in the
// tree.
bool THashTree::Link(THashNode* node) {
  return tree_.Insert(node, [node](const TAVLNode& n) {
    return CompareNodes(*node, static_cast<const THashNode&>(n));
  });
}

// The getters never add a node and give empty text, 0, false or nullptr for a missing name; the
// setters below add the node first.
const std::string& THashTree::GetValue(std::string_view name) const {
  THashNode* node = FindNode(name);
  return node ? node->GetValue() : emptyText;
}
void THashTree::SetValue(std::string_view name, std::string_view value) { FindOrAdd(name)->SetValue(value); }
int32_t THashTree::GetInt(std::string_view name) const {
  THashNode* node = FindNode(name);
  return node ? node->IntValue : 0;
}
THashNode* THashTree::SetInt(std::string_view name, int32_t value) {
  THashNode* node = FindOrAdd(name);
  node->IntValue = value;
  return node;
}
bool THashTree::GetBool(std::string_view name) const { return GetInt(name) != 0; }
THashNode* THashTree::SetBool(std::string_view name, bool value) { return SetInt(name, value ? 1 : 0); }
void* THashTree::GetData(std::string_view name) const {
  THashNode* node = FindNode(name);
  return node ? node->Data : nullptr;
}
void THashTree::SetData(std::string_view name, void* data) { FindOrAdd(name)->Data = data; }
TObject* THashTree::GetObject(std::string_view name) const {
  THashNode* node = FindNode(name);
  return node ? node->Payload() : nullptr;
}
// The node's previous payload comes back, so the caller decides what happens to it.
std::unique_ptr<TObject> THashTree::SetObject(std::string_view name, std::unique_ptr<TObject> object) {
  return FindOrAdd(name)->SetPayload(std::move(object));
}

// Key lookups use a record with an empty name and the key itself.
THashNode* THashTree::FindKey(TKey key) const { return FindRec({{}, key}); }
THashNode* THashTree::FindOrAddKey(TKey key) { return FindOrAddRec({{}, key}); }
std::unique_ptr<THashNode> THashTree::ExtractKey(TKey key) { return ExtractRec({{}, key}); }
bool THashTree::DeleteKey(TKey key) { return ExtractKey(key) != nullptr; }

const std::string& THashTree::GetKeyValue(TKey key) const {
  THashNode* node = FindKey(key);
  return node ? node->GetValue() : emptyText;
}
void THashTree::SetKeyValue(TKey key, std::string_view value) { FindOrAddKey(key)->SetValue(value); }
int32_t THashTree::GetKeyInt(TKey key) const {
  THashNode* node = FindKey(key);
  return node ? node->IntValue : 0;
}
THashNode* THashTree::SetKeyInt(TKey key, int32_t value) {
  THashNode* node = FindOrAddKey(key);
  node->IntValue = value;
  return node;
}
bool THashTree::GetKeyBool(TKey key) const { return GetKeyInt(key) != 0; }
THashNode* THashTree::SetKeyBool(TKey key, bool value) { return SetKeyInt(key, value ? 1 : 0); }
void* THashTree::GetKeyData(TKey key) const {
  THashNode* node = FindKey(key);
  return node ? node->Data : nullptr;
}
void THashTree::SetKeyData(TKey key, void* data) { FindOrAddKey(key)->Data = data; }
TObject* THashTree::GetKeyObject(TKey key) const {
  THashNode* node = FindKey(key);
  return node ? node->Payload() : nullptr;
}
std::unique_ptr<TObject> THashTree::SetKeyObject(TKey key, std::unique_ptr<TObject> object) {
  return FindOrAddKey(key)->SetPayload(std::move(object));
}

// Walks from the start and stops at the node at index, so each call costs index steps. A negative
// index or one past the end gives nullptr.
THashNode* THashTree::GetNodeAt(int index) const {
  if (index < 0) return nullptr;
  TReadHold<const THashTree> hold(*this);
  THashNode* found = nullptr;
  int position = 0;
  tree_.Walk(false, [&](TAVLNode& n) {
    if (position++ < index) return true;
    found = static_cast<THashNode*>(&n);
    return false;
  });
  return found;
}

const std::string& THashTree::GetNameAt(int index) const {
  THashNode* node = GetNodeAt(index);
  return node ? node->GetName() : emptyText;
}
const std::string& THashTree::GetValueAt(int index) const {
  THashNode* node = GetNodeAt(index);
  return node ? node->GetValue() : emptyText;
}
TKey THashTree::GetKeyAt(int index) const {
  THashNode* node = GetNodeAt(index);
  return node ? node->Key : 0;
}
// The node's own integer: looking it up again by name would miss key nodes.
int32_t THashTree::GetIntAt(int index) const {
  THashNode* node = GetNodeAt(index);
  return node ? node->IntValue : 0;
}

int THashTree::Count() const {
  TReadHold<const THashTree> hold(*this);
  return static_cast<int>(tree_.Count());
}

void THashTree::Clear() {
  TWriteHold<const THashTree> hold(*this);
  tree_.Clear();
}

// Copies come from this tree's CreateNode, so they take this tree's node class. A null source
// clears the tree, and a copy that Link refuses is freed with its unique_ptr.
void THashTree::Assign(const THashTree* source) {
  if (source == this) return;
  // Copies are made under the source's read lock alone and put in place
  // under this tree's write lock alone: holding both at once deadlocks two
  // threads that copy a pair of trees into each other.
  std::vector<std::unique_ptr<THashNode>> copies;
  if (source != nullptr) {
    TReadHold<const THashTree> hold(*source);
    copies.reserve(source->tree_.Count());
    source->tree_.Walk(false, [&](TAVLNode& n) {
      std::unique_ptr<THashNode> copy = CreateNode();
      copy->Assign(static_cast<const THashNode*>(&n));
      copies.push_back(std::move(copy));
      return true;
    });
  }
  TWriteHold<const THashTree> hold(*this);
  tree_.Clear();
  for (std::unique_ptr<THashNode>& copy : copies)
    if (Link(copy.get())) copy.release();
}

// Names, or name=value pairs, are joined with tabs: two nodes give name=value, a tab, then
// name=value.
std::string THashTree::JoinNodes(bool withValues) const {
  std::string text;
  bool first = true;
  ForEach([&](THashNode& node, bool&) {
    if (!first) text += '\t';
    first = false;
    text += node.GetName();
    if (withValues) {
      text += '=';
      text += node.GetValue();
    }
  });
  return text;
}

std::string THashTree::GetText() const { return JoinNodes(true); }
std::string THashTree::GetNames() const { return JoinNodes(false); }

void THashTree::AddNodesTo(THashNodesList& list) const {
  // Appends to the list without clearing it.
  ForEach([&](THashNode& node, bool&) { list.push_back(&node); });
}

void THashTree::AddLeavesTo(THashNodesList& list) const {
  // Descends into every child tree. A node with a child tree is not listed itself, only the nodes
  // below it that have none.
  ForEach([&](THashNode& node, bool&) {
    if (auto* children = dynamic_cast<const THashTree*>(node.Payload()))
      children->AddLeavesTo(list);
    else
      list.push_back(&node);
  });
}

void THashTree::GetNodeList(THashNodesList& list) const {
  // Unlike AddNodesTo, the list is cleared first and filled under one read hold, giving a snapshot
  // of the tree at that moment; the pointers stay owned by the tree.
  TReadHold<const THashTree> hold(*this);
  list.clear();
  list.reserve(tree_.Count());
  tree_.Walk(false, [&](TAVLNode& n) {
    list.push_back(static_cast<THashNode*>(&n));
    return true;
  });
}

IHashNodes THashTree::GetNodes() const {
  THashNodesList list;
  GetNodeList(list);
  // The snapshot is shared and const, so holders can pass it around without copying the list.
  return std::make_shared<const THashNodes>(std::move(list));
}

THashNode* THashTree::Next(const THashNode& node) const {
  // The given node is placed by CompareNodes, so its neighbour is found by where it sorts rather
  // than through links from the node.
  return static_cast<THashNode*>(
      tree_.Next([&](const TAVLNode& n) { return CompareNodes(node, static_cast<const THashNode&>(n)); }));
}

THashNode* THashTree::Previous(const THashNode& node) const {
  return static_cast<THashNode*>(tree_.Previous(
      [&](const TAVLNode& n) { return CompareNodes(node, static_cast<const THashNode&>(n)); }));
}

void THashTree::AdoptShape(TAVLShapeBuilder& builder) {
  // tree_.Adopt receives the node order along with the built nodes; LoadFromStream calls this
  // while holding the write hold.
  tree_.Adopt(builder, [](const TAVLNode& a, const TAVLNode& b) {
    return CompareNodes(static_cast<const THashNode&>(a), static_cast<const THashNode&>(b));
  });
}

// ---------------------------------------------------------------------------
// TMHashTree

std::unique_ptr<THashNode> TMHashTree::CreateNode() const { return std::make_unique<TMHashNode>(); }

}  // namespace tarq
