/*
 * Copies a calculation item's concept and query context into plain values and tests stored
 * contexts against them. The constructor turns each scenario and segment dimension into a
 * TDimensionPattern. Matches checks the entity and dates, then runs PartMatches on each part.
 * IsConcrete and ConcreteContext turn a pattern with one member per dimension into the single
 * context it names. ConcreteContext assumes IsConcrete holds, because PartContext reads the first
 * member of every dimension.
 */
#include "xbrlruntime/core/itempattern.h"

#include <algorithm>

#include "core/calcitems.h"
#include "core/dimensions.h"
#include "platform/stringlist.h"

namespace tarq {

namespace {

std::vector<std::string> Lines(const TStringList* list) {
  std::vector<std::string> lines;
  if (list != nullptr)
    for (int i = 0; i < list->Count(); ++i) lines.push_back((*list)[i]);
  return lines;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

TItemPattern::TItemPattern(const TCalculateItem& item)
    : concept_(item.Concept),
      entity_(item.Context.Entity),
      period_(item.Context.Period),
      scenario_(ReadDimensions(item.Context.Scenario)),
      segment_(ReadDimensions(item.Context.Segment)) {}

std::vector<TItemPattern::TDimensionPattern> TItemPattern::ReadDimensions(
    const TDimensions& dimensions) {
  std::vector<TDimensionPattern> patterns;
  // TDimensions is walked by index until GetItem returns null.
  for (int i = 0;; ++i) {
    const TDimension* dimension = dimensions.GetItem(i);
    if (dimension == nullptr) break;
    TDimensionPattern pattern;
    pattern.Dimension = dimension->GetName();
    pattern.Members = Lines(dimension->FindMembers());
    // A dimension with no member list but a value asks for that one value.
    if (pattern.Members.empty() && !dimension->GetValue().empty())
      pattern.Members.push_back(dimension->GetValue());
    pattern.Exclusions = Lines(dimension->FindExclusions());
    pattern.Default = dimension->GetDefaultMember();
    pattern.TypedElement = dimension->GetTypedElement();
    patterns.push_back(std::move(pattern));
  }
  return patterns;
}

bool TItemPattern::PartMatches(const std::vector<TDimensionPattern>& patterns,
                               const std::vector<TStoreDimension>& dimensions) {
  // A context dimension that the pattern does not name rules the context out; with no patterns,
  // only a part with no dimensions matches.
  for (const TStoreDimension& d : dimensions) {
    const bool asked = std::any_of(patterns.begin(), patterns.end(),
                                   [&](const TDimensionPattern& p) { return p.Dimension == d.Dimension; });
    if (!asked) return false;
  }
  for (const TDimensionPattern& pattern : patterns) {
    const bool any = Contains(pattern.Members, "*");
    auto stored = std::find_if(dimensions.begin(), dimensions.end(),
                               [&](const TStoreDimension& d) { return d.Dimension == pattern.Dimension; });
    // An absent dimension stands for its default member. It matches only when there is a default
    // and the members include it or "*"; for example, members {dem:Total} with default dem:Total
    // match a context without dem:Axis.
    if (stored == dimensions.end()) {
      // A default member is never written into a context.
      if (pattern.Default.empty() || !(any || Contains(pattern.Members, pattern.Default)))
        return false;
      continue;
    }
    // Exclusions are checked before "*", so an excluded member fails even when any member is
    // allowed.
    if (Contains(pattern.Exclusions, stored->Member)) return false;
    if (!any && !Contains(pattern.Members, stored->Member)) return false;
  }
  return true;
}

bool TItemPattern::Matches(const TStoreContext& context) const {
  if (!entity_.empty() && context.Entity != entity_) return false;
  // A zero date in the pattern leaves that date unconstrained.
  if (period_.Instant != 0 && context.Period.Instant != period_.Instant) return false;
  if (period_.StartDate != 0 && context.Period.StartDate != period_.StartDate) return false;
  if (period_.EndDate != 0 && context.Period.EndDate != period_.EndDate) return false;
  return PartMatches(scenario_, context.Scenario) && PartMatches(segment_, context.Segment);
}

bool TItemPattern::PartConcrete(const std::vector<TDimensionPattern>& patterns) {
  return std::all_of(patterns.begin(), patterns.end(), [](const TDimensionPattern& p) {
    return p.Members.size() == 1 && p.Members[0] != "*";
  });
}

bool TItemPattern::IsConcrete() const {
  return !entity_.empty() && !period_.IsEmpty() && PartConcrete(scenario_) &&
         PartConcrete(segment_);
}

std::vector<TStoreDimension> TItemPattern::PartContext(const std::vector<TDimensionPattern>& patterns) {
  std::vector<TStoreDimension> dimensions;
  for (const TDimensionPattern& pattern : patterns)
    if (pattern.Members[0] != pattern.Default)
      dimensions.push_back({pattern.Dimension, pattern.Members[0], pattern.TypedElement});
  return dimensions;
}

TStoreContext TItemPattern::ConcreteContext() const {
  TStoreContext context;
  context.Entity = entity_;
  context.Period = period_;
  context.Scenario = PartContext(scenario_);
  context.Segment = PartContext(segment_);
  context.Normalize();
  return context;
}

}  // namespace tarq
