// Hash tree stream format and the registry of streamable payload classes.
#include "core/hashstream.h"

#include <map>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/recordfields.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// ---------------------------------------------------------------------------
// Registry

struct TStreamableClass {
  // Makes a fresh object of the class when a stream names it.
  THashStreamableFactory factory;
  // Kept so that unregistering the name can find and drop the class's entry in byType.
  std::type_index type;
};

// Two indexes of one registry, changed together and read only under lock. The std::less<>
// comparator lets byName be searched with a string_view without building a std::string.
struct TStreamableClasses {
  std::mutex lock;
  std::map<std::string, TStreamableClass, std::less<>> byName;
  std::unordered_map<std::type_index, std::string> byType;
};

// A function-local static is built on first use, so registrations made while other files are
// statically initialised still find it ready.
TStreamableClasses& StreamableClasses() {
  static TStreamableClasses classes;
  return classes;
}

// ---------------------------------------------------------------------------
// Fields and errors

[[noreturn]] void Malformed(const std::string& what) {
  // Bad input raises EFormatError; failures on the writing side raise EStreamError instead.
  throw EFormatError("Hash tree stream: " + what);
}

// Every int32 field of the format is little-endian.
void WriteInt32(TStream& stream, int32_t value) { WriteLE<int32_t>(stream, value); }

// Counts the trees being read or written on this thread inside one another.
class TNestingGuard {
 public:
  // The limit is checked before the count rises, and a constructor that throws runs no destructor,
  // so depth_ stays balanced. With the limit at 32, the 32nd nested tree passes and the 33rd is
  // refused: as EFormatError when reading and as EStreamError when writing.
  explicit TNestingGuard(bool reading) {
    if (depth_ >= kMaxTreeNesting) {
      const std::string why = "trees nest more than " + std::to_string(kMaxTreeNesting) + " deep";
      if (reading) Malformed(why);
      throw EStreamError("Hash tree stream: " + why);
    }
    ++depth_;
  }
  ~TNestingGuard() { --depth_; }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;

 private:
  // Kept per thread, so trees streamed on different threads do not count against each other.
  static thread_local int depth_;
};

thread_local int TNestingGuard::depth_ = 0;

// ---------------------------------------------------------------------------
// Payloads

// The kinds in the order they are tried: a payload that streams itself wins
// over the list and tree classes it may also be.
THashPayloadKind KindOf(const TObject* payload) {
  if (payload == nullptr) return hpNone;
  if (dynamic_cast<const IHashStreamable*>(payload) != nullptr) return hpStreamable;
  if (dynamic_cast<const TIntegerList*>(payload) != nullptr) return hpIntegers;
  if (dynamic_cast<const TStringList*>(payload) != nullptr) return hpStrings;
  if (dynamic_cast<const THashTree*>(payload) != nullptr) return hpChildTree;
  // Any other payload class is written as hpNone and comes back as no payload.
  return hpNone;
}

void SavePayload(const TObject* payload, TStream& stream) {
  const THashPayloadKind kind = KindOf(payload);
  WriteInt32(stream, kind);
  switch (kind) {
    case hpNone:
      break;
    case hpIntegers: {
      const TIntegerList& ints = *dynamic_cast<const TIntegerList*>(payload);
      // The count goes out as an int32, so a longer list is refused before any of it is written.
      if (ints.size() > static_cast<size_t>(INT32_MAX))
        throw EStreamError("Hash tree stream: an integer list is too long for its int32 count");
      // The list goes out in one write: a 4-byte count, then 4 bytes per integer, so three
      // integers make 16 bytes.
      std::vector<uint8_t> bytes(4 + 4 * ints.size());
      PutLE32(bytes.data(), static_cast<uint32_t>(ints.size()));
      for (size_t i = 0; i < ints.size(); ++i) PutLE32(&bytes[4 + 4 * i], static_cast<uint32_t>(ints[i]));
      stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      break;
    }
    case hpStrings: {
      const auto& strings = *dynamic_cast<const TStringList*>(payload);
      WriteInt32(stream, strings.Count());
      for (int i = 0; i < strings.Count(); ++i) WriteNodeString(strings.Strings(i), stream);
      break;
    }
    case hpChildTree:
      // The child tree writes its own shape and Tag, passing through the nesting guard again.
      dynamic_cast<const THashTree*>(payload)->SaveToStream(stream);
      break;
    case hpStreamable: {
      // A class name that is not registered could never be read back.
      const std::string className = HashStreamableClassName(*payload);
      if (className.empty())
        throw EStreamError("Hash tree stream: a payload's class is not registered for streaming");
      WriteNodeString(className, stream);
      // The name comes before the object's own bytes, so a reader can build the object before it
      // reads them.
      dynamic_cast<const IHashStreamable*>(payload)->SaveToStream(stream);
      break;
    }
  }
}

// The node is used only for its CreateChildTree, so a loaded child tree has the class the node's
// type chooses; a concept node's child comes back as a version tree.
std::unique_ptr<TObject> LoadPayload(const THashNode& node, TStream& stream) {
  const int32_t kind = ReadFieldLE<int32_t>(stream);
  switch (kind) {
    case hpNone:
      return nullptr;
    case hpIntegers: {
      // ReadItemCount is told that each integer takes 4 bytes; the values are then read as one
      // block and decoded.
      const int32_t count = ReadItemCount(stream, 4, "integers");
      std::vector<uint8_t> bytes(4 * static_cast<size_t>(count));
      ReadFieldBytes(stream, bytes.data(), static_cast<int64_t>(bytes.size()));
      auto ints = std::make_unique<TIntegerList>();
      ints->resize(static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i) (*ints)[i] = static_cast<int32_t>(GetLE32(&bytes[4 * i]));
      return ints;
    }
    case hpStrings: {
      // Each string takes at least its 4-byte length, hence 4 per item. Strings come back in a
      // TNodeStrings, whatever TStringList class was written.
      const int32_t count = ReadItemCount(stream, 4, "strings");
      auto strings = std::make_unique<TNodeStrings>();
      for (int32_t i = 0; i < count; ++i) strings->Add(ReadNodeString(stream));
      return strings;
    }
    case hpChildTree: {
      std::unique_ptr<THashTree> children = node.CreateChildTree();
      children->LoadFromStream(stream);
      return children;
    }
    case hpStreamable: {
      const std::string className = ReadNodeString(stream);
      std::unique_ptr<TObject> object = CreateHashStreamable(className);
      // Its bytes have no length of their own, so they cannot be skipped.
      if (object == nullptr) Malformed("no payload class is registered as \"" + className + "\"");
      dynamic_cast<IHashStreamable&>(*object).LoadFromStream(stream);
      return object;
    }
    default:
      // Malformed never returns, so no return statement follows.
      Malformed("unknown payload kind " + std::to_string(kind));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry

namespace hashstream_detail {

void RegisterClass(std::string_view className, const std::type_info& type,
                   THashStreamableFactory factory) {
  TStreamableClasses& classes = StreamableClasses();
  std::lock_guard<std::mutex> hold(classes.lock);
  // With insert_or_assign, a later registration of the same name or the same type wins in each
  // map.
  classes.byName.insert_or_assign(std::string(className), TStreamableClass{factory, type});
  classes.byType.insert_or_assign(std::type_index(type), std::string(className));
}

}  // namespace hashstream_detail

void UnregisterHashStreamable(std::string_view className) {
  TStreamableClasses& classes = StreamableClasses();
  std::lock_guard<std::mutex> hold(classes.lock);
  auto found = classes.byName.find(className);
  if (found == classes.byName.end()) return;
  auto typed = classes.byType.find(found->second.type);
  // byType is cleared only while it still maps this class to this name. A type registered since
  // then under another name keeps that newer entry.
  if (typed != classes.byType.end() && typed->second == className) classes.byType.erase(typed);
  classes.byName.erase(found);
}

std::string HashStreamableClassName(const TObject& payload) {
  TStreamableClasses& classes = StreamableClasses();
  std::lock_guard<std::mutex> hold(classes.lock);
  // typeid of a polymorphic object gives its dynamic class, and the match is exact. A class
  // derived from a registered one has no name here unless it is registered itself.
  auto found = classes.byType.find(std::type_index(typeid(payload)));
  return found == classes.byType.end() ? std::string() : found->second;
}

std::unique_ptr<TObject> CreateHashStreamable(std::string_view className) {
  // The factory is copied out under the lock and called after the lock is released, so the new
  // object's constructor runs with the registry unlocked.
  THashStreamableFactory factory = nullptr;
  {
    TStreamableClasses& classes = StreamableClasses();
    std::lock_guard<std::mutex> hold(classes.lock);
    auto found = classes.byName.find(className);
    if (found != classes.byName.end()) factory = found->second.factory;
  }
  return factory != nullptr ? factory() : nullptr;
}

// ---------------------------------------------------------------------------
// Node records

void THashNode::SaveToStream(TStream& stream) const {
  // A node record holds the key as 4 little-endian bytes, the name and the value as node strings,
  // and IntValue as an int32, followed by the payload.
  uint8_t key[4];
  PutLE32(key, Key);
  stream.WriteBuffer(key, 4);
  WriteNodeString(GetName(), stream);
  WriteNodeString(GetValue(), stream);
  WriteInt32(stream, IntValue);
  // Data, a raw pointer, is not written, and loading leaves a node's Data as it was.
  SavePayload(Payload(), stream);
}

// Every field is read before the node changes, so a record that fails to
// read leaves the node as it was.
void THashNode::LoadFromStream(TStream& stream) {
  const TKey key = ReadFieldLE<uint32_t>(stream);
  const std::string name = ReadNodeString(stream);
  const std::string value = ReadNodeString(stream);
  const int32_t integer = ReadFieldLE<int32_t>(stream);
  std::unique_ptr<TObject> payload = LoadPayload(*this, stream);
  Key = key;
  SetName(name);
  SetValue(value);
  IntValue = integer;
  SetPayload(std::move(payload));
}

// ---------------------------------------------------------------------------
// Trees

void THashTree::SaveToStream(TStream& stream) const {
  // The guard comes before the read lock, so a tree nested too deep fails before taking the lock.
  // WalkShape gives every position in pre-order, with nullptr for an empty position.
  TNestingGuard nesting(false);
  TReadHold<const THashTree> hold(*this);
  WalkShape([&](const THashNode* node) {
    if (node == nullptr) {
      const uint8_t empty = 0;
      stream.WriteBuffer(&empty, 1);
      return;
    }
    // A position holding a node is written as a 1 byte and then its balance as a signed byte. A
    // balance of -1 goes out as 0xFF and is read back through int8_t.
    const uint8_t head[2] = {1, static_cast<uint8_t>(static_cast<int8_t>(node->Balance()))};
    stream.WriteBuffer(head, 2);
    node->SaveToStream(stream);
  });
  WriteInt32(stream, Tag);
}

// The nodes are built apart from the tree and only swapped in once the whole
// shape has been read and checked, so a bad stream changes nothing.
void THashTree::LoadFromStream(TStream& stream) {
  TNestingGuard nesting(true);
  // Positions come in the order SaveToStream wrote them, and Complete tells when every subtree is
  // closed. A one-node tree reads as 1, its balance, its record, then 0 and 0 for its two empty
  // children.
  TAVLShapeBuilder builder;
  do {
    const uint8_t flag = ReadFieldLE<uint8_t>(stream);
    if (flag == 0) {
      builder.AddEmpty();
    } else if (flag == 1) {
      const int balance = ReadFieldLE<int8_t>(stream);
      // CreateNode gives the node class of this tree's type; a version tree makes version nodes.
      std::unique_ptr<THashNode> node = CreateNode();
      node->LoadFromStream(stream);
      builder.AddNode(std::move(node), balance);
    } else {
      Malformed("a tree position is marked " + std::to_string(flag) + " instead of 0 or 1");
    }
  } while (!builder.Complete());
  const int32_t tag = ReadFieldLE<int32_t>(stream);
  // The write lock is held only for the swap, after all reading is done, so a slow stream never
  // keeps readers of the tree waiting.
  TWriteHold<const THashTree> hold(*this);
  AdoptShape(builder);
  Tag = tag;
}

}  // namespace tarq
