// The dimensions of a context's scenario or segment, and of the filters a
// context search takes: TDimension is one dimension (its QName and member),
// TDimensions the tree of them keyed by dimension QName.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/arena.h"
#include "core/hashtree.h"
#include "core/intern.h"

namespace tarq {

class TContext;
class TDimensions;
class TStream;
class TStringList;

// Name is the dimension QName and Value the member: an explicit member QName
// or the text of a typed member. Data points at the TDimensions that made the
// node. In a search filter the node may carry a child tree with the string
// lists "members" (the members asked for) and "exclusions" (members that
// rule a context out); a context's own dimensions never have one.
class TDimension : public THashNode, public TArenaAllocated {
 public:
  // The QName of the element that wraps a typed member; empty for an
  // explicit dimension.
  TInternHandle TypedElement;
  // Left out of instance XML when it is the member, and matched by absence
  // in a search.
  TInternHandle DefaultMember;

  // The first of the "members" list when it has entries, else the value.
  std::string GetMember() const;
  // Makes Member the only member: drops the "members" list (and the child
  // tree when nothing else is left in it), then sets the value.
  void SetMember(std::string_view member);
  // The "members" list, made on first use with the value as its first entry
  // when the value is not empty. Null only when a loaded record gave the
  // node a payload of another kind.
  TStringList* GetMembers();
  // The "exclusions" list, made empty on first use; null as above.
  TStringList* GetExclusions();
  // The lists without making them: null when absent.
  const TStringList* FindMembers() const;
  const TStringList* FindExclusions() const;

  // name "=" GetMember().
  std::string GetText() const;

  const std::string& GetTypedElement() const { return TypedElement.Text(); }
  void SetTypedElement(std::string_view element) { TypedElement = InternString(element); }
  const std::string& GetDefaultMember() const { return DefaultMember.Text(); }
  void SetDefaultMember(std::string_view member) { DefaultMember = InternString(member); }

  TDimensions* Owner() const { return static_cast<TDimensions*>(Data); }

  // The node's own copy, and the typed element and default member when
  // source is a dimension too.
  void Assign(const THashNode* source) override;

  // The node record of the tree stream, then the typed element and the
  // default member as texts. A record that breaks off raises EFormatError
  // and leaves the node as it was.
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;

 private:
  TStringList* FilterList(std::string_view name);
  const TStringList* FindFilterList(std::string_view name) const;
};

// The dimensions of one scenario or segment, keyed by dimension QName.
// Context is the owning context, null for a free-standing filter.
class TDimensions : public THashTree {
 public:
  explicit TDimensions(TContext* context = nullptr) : Context(context) {}

  TContext* Context;

  std::unique_ptr<THashNode> CreateNode() const override;

  // The dimension at that position in walk order, null past the end.
  TDimension* GetItem(int index) const;
  TDimension* FindDimension(std::string_view name) const;
  TDimension* AddDimension(std::string_view name);
  // GetMember of the named dimension; empty when absent.
  std::string GetMember(std::string_view name) const;
  // GetText of every dimension in walk order, joined by TAB.
  std::string GetText() const;
};

class TDimensionsScenario : public TDimensions {
 public:
  using TDimensions::TDimensions;
};

class TDimensionsSegments : public TDimensions {
 public:
  using TDimensions::TDimensions;
};

}  // namespace tarq
