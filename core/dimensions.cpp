/*
 * Implements dimension nodes and their trees. A filter dimension keeps its members and exclusions
 * as string lists in a child tree under the node's payload. Only the Get calls make that tree; the
 * Find calls look without creating anything. A dimension's member is the first listed member when
 * a list has entries, else its value. Stream loading goes through a scratch node, and every node a
 * tree makes points back at that tree through Data.
 */
#include "core/dimensions.h"

#include "core/hashstream.h"
#include "core/tarqrecords.h"
#include "platform/streams.h"
#include "platform/stringlist.h"

namespace tarq {

namespace {

constexpr std::string_view kMembers = "members";
constexpr std::string_view kExclusions = "exclusions";

}  // namespace

TStringList* TDimension::FilterList(std::string_view name) {
  THashTree* children = GetChildren();
  if (children == nullptr) return nullptr;
  // Finds or adds the named child and returns its string list; null when the node cannot carry a
  // child tree.
  return children->FindOrAdd(name)->GetStrings();
}

const TStringList* TDimension::FindFilterList(std::string_view name) const {
  // Reads the payload with dynamic_cast rather than GetChildren, so a lookup never adds a tree to
  // a context's own dimensions.
  auto* children = dynamic_cast<const THashTree*>(Payload());
  if (children == nullptr) return nullptr;
  const THashNode* node = children->FindNode(name);
  return node != nullptr ? dynamic_cast<const TStringList*>(node->Payload()) : nullptr;
}

std::string TDimension::GetMember() const {
  const TStringList* members = FindMembers();
  if (members != nullptr && members->Count() > 0) return members->Strings(0);
  return GetValue();
}

void TDimension::SetMember(std::string_view member) {
  if (auto* children = dynamic_cast<THashTree*>(Payload())) {
    children->Delete(kMembers);
    // Dropping the emptied tree makes the node a plain dimension again, so FindMembers returns
    // null afterwards.
    if (children->Count() == 0) SetPayload(nullptr);
  }
  SetValue(member);
}

TStringList* TDimension::GetMembers() {
  const bool fresh = FindMembers() == nullptr;
  TStringList* members = FilterList(kMembers);
  // The value is copied in only when this call made the list; a list emptied later stays empty.
  if (fresh && members != nullptr && members->Count() == 0 && !Value.Empty())
    members->Add(GetValue());
  return members;
}

TStringList* TDimension::GetExclusions() { return FilterList(kExclusions); }

const TStringList* TDimension::FindMembers() const { return FindFilterList(kMembers); }

const TStringList* TDimension::FindExclusions() const { return FindFilterList(kExclusions); }

std::string TDimension::GetText() const { return GetName() + "=" + GetMember(); }

void TDimension::Assign(const THashNode* source) {
  THashNode::Assign(source);
  if (auto* dimension = dynamic_cast<const TDimension*>(source)) {
    TypedElement = dimension->TypedElement;
    DefaultMember = dimension->DefaultMember;
  }
}

void TDimension::SaveToStream(TStream& stream) const {
  THashNode::SaveToStream(stream);
  WriteUtf8Text(GetTypedElement(), stream);
  WriteUtf8Text(GetDefaultMember(), stream);
}

void TDimension::LoadFromStream(TStream& stream) {
  // The base record goes into a scratch node first, so that the two texts
  // after it are read before this node changes.
  TDimension loaded;
  loaded.THashNode::LoadFromStream(stream);
  const std::string typedElement = ReadUtf8Text(stream);
  const std::string defaultMember = ReadUtf8Text(stream);
  Key = loaded.Key;
  Name = loaded.Name;
  Value = loaded.Value;
  IntValue = loaded.IntValue;
  SetPayload(loaded.SetPayload(nullptr));
  SetTypedElement(typedElement);
  SetDefaultMember(defaultMember);
}

std::unique_ptr<THashNode> TDimensions::CreateNode() const {
  auto node = std::make_unique<TDimension>();
  // The node points back at the tree that made it; the tree never changes
  // through that pointer on its own.
  node->Data = const_cast<TDimensions*>(this);
  return node;
}

TDimension* TDimensions::GetItem(int index) const {
  return static_cast<TDimension*>(GetNodeAt(index));
}

TDimension* TDimensions::FindDimension(std::string_view name) const {
  return static_cast<TDimension*>(FindNode(name));
}

TDimension* TDimensions::AddDimension(std::string_view name) {
  return static_cast<TDimension*>(FindOrAdd(name));
}

std::string TDimensions::GetMember(std::string_view name) const {
  const TDimension* dimension = FindDimension(name);
  return dimension != nullptr ? dimension->GetMember() : std::string();
}

std::string TDimensions::GetText() const {
  std::string text;
  bool first = true;
  ForEach([&](THashNode& node, bool&) {
    // A TAB goes before every dimension but the first, giving "a=x<TAB>b=y".
    if (!first) text += '\t';
    first = false;
    text += static_cast<TDimension&>(node).GetText();
  });
  return text;
}

}  // namespace tarq
