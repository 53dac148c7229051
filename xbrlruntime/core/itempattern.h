// The facts a calculation item asks about: its concept in the contexts its
// query context describes (the entity and dates when set; each dimension
// with its members, "*" for any, exclusions and default member; no other
// dimension). Copied out of the item so that a job's thread owns it.
#pragma once

#include <string>
#include <vector>

#include "xbrlruntime/core/factset.h"

namespace tarq {

class TCalculateItem;
class TDimensions;

class TItemPattern {
 public:
  explicit TItemPattern(const TCalculateItem& item);

  const std::string& Concept() const { return concept_; }

  bool Matches(const TStoreContext& context) const;
  // Entity and period set, one member per dimension and none of them "*":
  // the item names one context.
  bool IsConcrete() const;
  // That context; default members are left out of it, as contexts leave them.
  TStoreContext ConcreteContext() const;

 private:
  struct TDimensionPattern {
    std::string Dimension;
    std::vector<std::string> Members;
    std::vector<std::string> Exclusions;
    std::string Default;
    std::string TypedElement;
  };

  static std::vector<TDimensionPattern> ReadDimensions(const TDimensions& dimensions);
  static bool PartMatches(const std::vector<TDimensionPattern>& patterns,
                          const std::vector<TStoreDimension>& dimensions);
  static bool PartConcrete(const std::vector<TDimensionPattern>& patterns);
  static std::vector<TStoreDimension> PartContext(const std::vector<TDimensionPattern>& patterns);

  std::string concept_;
  std::string entity_;
  TPeriod period_;
  std::vector<TDimensionPattern> scenario_;
  std::vector<TDimensionPattern> segment_;
};

}  // namespace tarq
