// Rules the facts of a page share wherever they come from: which facts of
// an open axis belong to a cell, and how a unit is declared in an instance.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/period.h"

namespace tarq {

class TContext;
class THashTree;
class TXBRLAxis;
class TInstance;
class TXBRLRepGrid;
class TXBRLRepRange;

// For every dimension the cell leaves open ("*"), the context's member is
// empty, not stated ("НП"), or (for an axis whose key cells use a list) one
// of the list's keys.
bool PassesMemberFilter(TXBRLRepGrid& grid, TXBRLRepRange& cell, const TContext& context);
// "pure" and "shares" as XBRL measures, any other id as an ISO 4217
// currency; nothing for an empty id.
void DeclareFactUnit(TInstance& instance, const std::string& unit);

// The same rule for many contexts of one cell: what the cell and the grid's
// lists say of a dimension is looked up once. Valid while the cell's
// attributes and the grid's lists stay as they are.
class TMemberFilter {
 public:
  TMemberFilter(TXBRLRepGrid& grid, TXBRLRepRange& cell);
  bool Passes(const TContext& context) const;

 private:
  // The list keys a member of the dimension must be among; null when the
  // cell does not leave it open or no list has keys for it.
  const THashTree* KeysOf(const std::string& dimension) const;

  TXBRLRepGrid& grid_;
  TXBRLRepRange& cell_;
  // Dimensions already looked up: a context has a few.
  mutable std::vector<std::pair<std::string, const THashTree*>> seen_;
};

// What the cells written in one pass share: the periods their period
// attributes resolve to, the codes of their rows and columns and the
// context the cell before found or made in the instance. A row's cells
// mostly share one context, and finding it by its parts is most of the
// cost of writing a fact. Valid for one instance and while the grid's
// default period, period tree and items stay as they are.
class TFactWriteMemo {
 public:
  // A dimension of a fact's scenario.
  struct TMember {
    std::string Dimension;
    std::string Member;
    bool Typed = false;
    std::string Element;
  };

  const TPeriod* Period(const std::string& text) const;
  void KeepPeriod(const std::string& text, const TPeriod& period);

  // The item code (TXBRLAxis::ItemPrefix) of a row or column.
  std::string ItemPrefix(const TXBRLAxis& axis, int index);

  // Two facts have the same key exactly when their contexts are made of
  // the same parts.
  static std::string ContextKey(const std::string& entity, const TPeriod& period,
                                const std::vector<TMember>& scenario);
  // The context kept last when its key is key, else null.
  TContext* Context(const std::string& key) const;
  void KeepContext(std::string key, TContext* context);

 private:
  std::unordered_map<std::string, TPeriod> periods_;
  // By axis, by index; an empty optional for an index not met yet.
  std::unordered_map<const TXBRLAxis*, std::vector<std::optional<std::string>>> prefixes_;
  std::string lastKey_;
  TContext* last_ = nullptr;
};

}  // namespace tarq
