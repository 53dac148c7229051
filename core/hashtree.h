// THashTree: the ordered name/value container of the whole system. Nodes are
// found by a 32-bit key computed from the name (or chosen by the caller)
// together with the name; each carries an interned name and value, an integer,
// an unowned data pointer and one owned payload. TMHashTree is the same tree
// guarded by its own TRLock for trees that several threads share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/avltree.h"
#include "core/intern.h"
#include "core/rlock.h"
#include "platform/object.h"
#include "platform/stringlist.h"

namespace tarq {

class TStream;
class THashTree;

using TKey = uint32_t;

// The payload kinds a node knows besides child trees: a list of 32-bit
// integers and a string list.
class TIntegerList : public TObject, public std::vector<int32_t> {};
class TNodeStrings : public TObject, public TStringList {};

// A payload that writes and reads its own binary form; tree streams carry it
// by class name.
class IHashStreamable {
 public:
  virtual ~IHashStreamable() = default;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) const = 0;
};

// One node. The tree owns its nodes and a node owns its payload; Data is
// never owned. The key is set when the node is inserted and never follows a
// later SetName. Node fields are not guarded by the tree's lock: the owner of
// a shared tree decides who may change them.
class THashNode : public TAVLNode {
 public:
  THashNode() = default;
  ~THashNode() override;

  // The key first: it shares a cache line with the links a search follows.
  TKey Key = 0;
  int32_t IntValue = 0;
  TInternHandle Name;
  TInternHandle Value;
  void* Data = nullptr;

  const std::string& GetName() const { return Name.Text(); }
  void SetName(std::string_view name) { Name = InternString(name); }
  const std::string& GetValue() const { return Value.Text(); }
  void SetValue(std::string_view value) { Value = InternString(value); }
  void* GetData() const { return Data; }
  void SetData(void* data) { Data = data; }
  bool GetBool() const { return IntValue != 0; }
  void SetBool(bool value) { IntValue = value ? 1 : 0; }

  TObject* Payload() const { return payload_.load(std::memory_order_acquire); }
  // Stores a new payload and hands back the one it replaces, if any.
  std::unique_ptr<TObject> SetPayload(std::unique_ptr<TObject> payload);

  // The payload as an integer list, string list or child tree, made on first
  // use when the node has none. A node keeps one payload kind for life: when
  // it holds another kind these return nullptr and convert nothing. Safe when
  // two threads ask at once: both get the same object.
  TIntegerList* GetInts();
  TStringList* GetStrings();
  virtual THashTree* GetChildren();
  bool HasInts() const;
  bool HasStrings() const;
  bool HasChildren() const;

  // The tree class made for GetChildren.
  virtual std::unique_ptr<THashTree> CreateChildTree() const;

  // Copies name, key, value and integer, and deep copies a child tree, string
  // list or integer list; the data pointer and other payloads stay behind.
  virtual void Assign(const THashNode* source);

  // The node record of the tree stream, defined in core/hashstream.cpp. Node
  // classes with fields of their own write them after the base record.
  virtual void SaveToStream(TStream& stream) const;
  virtual void LoadFromStream(TStream& stream);

 private:
  template <class T>
  T* LazyPayload();

  std::atomic<TObject*> payload_{nullptr};
};

// The search record of a lookup.
struct TFindRec {
  std::string_view Name;
  TKey Key;
};

using THashNodesList = std::vector<THashNode*>;

// A snapshot of a tree's nodes for walks that must not hold the tree's lock.
// It holds plain pointers: a node freed after the snapshot was taken must not
// be reached through it.
class THashNodes {
 public:
  explicit THashNodes(THashNodesList items) : items_(std::move(items)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  THashNode* GetItem(int index) const { return items_[static_cast<size_t>(index)]; }
  const THashNodesList& Items() const { return items_; }

 private:
  THashNodesList items_;
};
using IHashNodes = std::shared_ptr<const THashNodes>;

// Order: keys compared unsigned, then names byte by byte in their
// windows-1251 form. The walk order is descending: the greatest node first.
//
// Reads take the read lock and changes the write lock (no-ops here, real in
// TMHashTree). Read holds cannot be upgraded: a walk callback must not insert
// into or delete from the tree it walks; take a snapshot first. Getters of
// absent names or keys return nullptr, "", 0 or false.
class THashTree : public TObject {
 public:
  THashTree() : guarded_(false) {}
  THashTree(const THashTree&) = delete;
  THashTree& operator=(const THashTree&) = delete;
  ~THashTree() override;

  // Kept by Clear and Assign; a version snapshot keeps its number here.
  int32_t Tag = 0;

  // The key of a name, computed over its windows-1251 bytes: names of
  // digits (the first character excepted) get a numeric key, others a hash.
  static TKey KeyOf(std::string_view name);
  // Names in windows-1251 byte order; names of the same windows-1251 form
  // fall back to their UTF-8 bytes so that distinct names never tie.
  static int CompareNames(std::string_view a, std::string_view b);
  static int CompareKey(const TFindRec& rec, const THashNode& node) {
    if (rec.Key != node.Key) return rec.Key < node.Key ? -1 : 1;
    return CompareNames(rec.Name, node.Name.Text());
  }
  static int CompareNodes(const THashNode& a, const THashNode& b) {
    return CompareKey(TFindRec{a.Name.Text(), a.Key}, b);
  }

  // The node factory; descendants make their own node classes.
  virtual std::unique_ptr<THashNode> CreateNode() const;

  virtual void BeginWrite() const {}
  virtual void EndWrite() const {}
  virtual void BeginRead() const {}
  virtual void EndRead() const {}

  // Named nodes.
  THashNode* FindNode(std::string_view name) const;
  THashNode* GetNode(std::string_view name) const { return FindNode(name); }
  THashNode* FindOrAdd(std::string_view name);
  // Keys a node with key 0 and a name from its name, then inserts it; on
  // success the tree takes it out of node. False when a node of the same key
  // and name is present: node stays with the caller.
  bool InsertNode(std::unique_ptr<THashNode>& node);
  // Removes and frees the named node; true when it was there.
  bool Delete(std::string_view name);
  // Removes the named node and hands it back unlinked; nullptr when absent.
  std::unique_ptr<THashNode> Extract(std::string_view name);

  const std::string& GetValue(std::string_view name) const;
  void SetValue(std::string_view name, std::string_view value);
  int32_t GetInt(std::string_view name) const;
  THashNode* SetInt(std::string_view name, int32_t value);
  bool GetBool(std::string_view name) const;
  THashNode* SetBool(std::string_view name, bool value);
  void* GetData(std::string_view name) const;
  void SetData(std::string_view name, void* data);
  TObject* GetObject(std::string_view name) const;
  // Stores the payload, handing back the one it replaces.
  std::unique_ptr<TObject> SetObject(std::string_view name, std::unique_ptr<TObject> object);

  // Key nodes: an empty name and a key chosen by the caller.
  THashNode* FindKey(TKey key) const;
  THashNode* GetKeyNode(TKey key) const { return FindKey(key); }
  THashNode* FindOrAddKey(TKey key);
  bool DeleteKey(TKey key);
  std::unique_ptr<THashNode> ExtractKey(TKey key);

  const std::string& GetKeyValue(TKey key) const;
  void SetKeyValue(TKey key, std::string_view value);
  int32_t GetKeyInt(TKey key) const;
  THashNode* SetKeyInt(TKey key, int32_t value);
  bool GetKeyBool(TKey key) const;
  THashNode* SetKeyBool(TKey key, bool value);
  void* GetKeyData(TKey key) const;
  void SetKeyData(TKey key, void* data);
  TObject* GetKeyObject(TKey key) const;
  std::unique_ptr<TObject> SetKeyObject(TKey key, std::unique_ptr<TObject> object);

  // Positions from 0 in walk order. Each call walks from the first node, so a
  // loop over all positions is quadratic: prefer ForEach or GetNodes.
  THashNode* GetNodeAt(int index) const;
  const std::string& GetNameAt(int index) const;
  const std::string& GetValueAt(int index) const;
  TKey GetKeyAt(int index) const;
  int32_t GetIntAt(int index) const;

  int Count() const;
  // Frees every node; Tag stays.
  void Clear();
  // Makes this tree a deep copy of source's nodes in nodes of this tree's own
  // class (Tag is not copied); a null source empties it. Source is copied
  // under its read lock before this tree is write-locked, so two trees
  // copied into each other at once cannot deadlock.
  void Assign(const THashTree* source);

  // callback(THashNode& node, bool& Continue) for every node under the read
  // lock, greatest first; clearing Continue stops the walk after that call.
  // True when no call stopped it.
  template <class F>
  bool ForEach(F&& callback) const {
    return Walk(false, callback);
  }
  // The same, least first.
  template <class F>
  bool ForEachAscending(F&& callback) const {
    return Walk(true, callback);
  }

  // name "=" value for every node, joined by TAB, in walk order.
  std::string GetText() const;
  std::string GetNames() const;
  void AddNodesTo(THashNodesList& list) const;
  // Appends every node without a child tree, descending depth first into the
  // child trees of the others.
  void AddLeavesTo(THashNodesList& list) const;
  // Replaces the list's content with all nodes.
  void GetNodeList(THashNodesList& list) const;
  IHashNodes GetNodes() const;

  // Structure access for code that reads or writes tree shapes (the tree
  // stream). No locks are taken: the caller holds the tree's read or write
  // lock as it needs.
  THashNode* Root() const { return static_cast<THashNode*>(tree_.Root()); }
  THashNode* First() const { return static_cast<THashNode*>(tree_.First()); }
  THashNode* Last() const { return static_cast<THashNode*>(tree_.Last()); }
  THashNode* Next(const THashNode& node) const;
  THashNode* Previous(const THashNode& node) const;
  // f(const THashNode*) for every position in pre-order, lesser child before
  // greater, nullptr for an empty one.
  template <class F>
  void WalkShape(F&& f) const {
    tree_.WalkShape([&](const TAVLNode* n) { f(static_cast<const THashNode*>(n)); });
  }
  // Replaces every node with the shape the builder holds (its nodes made by
  // CreateNode). Raises EFormatError when the shape is incomplete, a balance
  // factor is wrong or the nodes are not strictly in order.
  void AdoptShape(TAVLShapeBuilder& builder);

  // The tree stream, defined in core/hashstream.cpp: the shape with every
  // node record, then Tag. Loading replaces every node and Tag, or raises and
  // leaves the tree as it was.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);

 private:
  template <class F>
  bool Walk(bool ascending, F& callback) const {
    TReadHold<const THashTree> hold(*this);
    return tree_.Walk(ascending, [&](TAVLNode& n) {
      bool proceed = true;
      callback(static_cast<THashNode&>(n), proceed);
      return proceed;
    });
  }
  THashNode* FindRec(const TFindRec& rec) const;
  THashNode* FindOrAddRec(const TFindRec& rec);
  std::unique_ptr<THashNode> ExtractRec(const TFindRec& rec);
  std::string JoinNodes(bool withValues) const;
  // Inserts without locking; false when an equal node is present.
  bool Link(THashNode* node);

  // Whether the four lock operations are real: then FindOrAdd looks under
  // the read lock first so that finding a present node does not serialise.
  const bool guarded_;
  // Its padding holds TMHashTree's lock, which makes each of the many
  // guarded trees (a context's facts, a concept's versions) a word smaller.
  [[no_unique_address]] TAVLTree tree_;

 protected:
  explicit THashTree(bool guarded) : guarded_(guarded) {}
};

class TMHashNode : public THashNode {
 public:
  std::unique_ptr<THashTree> CreateChildTree() const override;
};

// A hash tree for several threads: its operations take its own TRLock, and
// its nodes' child trees are TMHashTrees in turn.
class TMHashTree : public THashTree {
 public:
  TMHashTree() : THashTree(true) {}

  std::unique_ptr<THashNode> CreateNode() const override;

  void BeginWrite() const override { lock_.BeginWrite(); }
  void EndWrite() const override { lock_.EndWrite(); }
  void BeginRead() const override { lock_.BeginRead(); }
  void EndRead() const override { lock_.EndRead(); }

 private:
  mutable TRLock lock_;
};

}  // namespace tarq
