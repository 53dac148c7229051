// The facts that formulas are evaluated over: a fact set with the lookups
// formulas need (the fact of a concept in a context, in a context with
// another period or other members, in any member of an open axis) and the
// synonyms a calculation may fall back on. Made for one job on one thread;
// values of the set's facts may change while it lives (a calculation writes
// its results there), new facts are entered with AddFact.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xbrlruntime/core/exprvalue.h"
#include "xbrlruntime/core/factset.h"

namespace tarq {

struct TAssertionVariable;

inline constexpr size_t kNoFact = SIZE_MAX;

// Concept -> the concepts that stand in for it when it has no fact
// ("concept=synonym1,synonym2" lines).
using TSynonyms = std::map<std::string, std::vector<std::string>, std::less<>>;
TSynonyms ReadSynonyms(std::string_view text);

class TFactSpace {
 public:
  explicit TFactSpace(TFactSet& set);
  TFactSpace(const TFactSpace&) = delete;
  TFactSpace& operator=(const TFactSpace&) = delete;

  TFactSet& Set() { return set_; }
  const TFactSet& Set() const { return set_; }

  // Indexes of the facts of the concept, in set order; empty when none.
  const std::vector<size_t>& FactsOf(std::string_view conceptName) const;
  // The context of a fact, from a compact table (the facts themselves are
  // large to walk).
  size_t ContextOf(size_t fact) const { return factContexts_[fact]; }
  // The fact of the concept in the context, kNoFact when none.
  size_t Find(std::string_view conceptName, size_t context) const;
  // The context with that identity; kNoFact when the set has none.
  size_t FindContext(const TStoreContext& context) const;
  // Facts of the concept in contexts equal to the given one except for the
  // open dimensions, which they carry with any member.
  std::vector<size_t> FindAnyMember(std::string_view conceptName, const TStoreContext& context,
                                    const std::vector<std::string>& openDimensions);
  // Adds a fact in a context the set may not have yet; returns its index.
  size_t AddFact(TStoreContext context, TStoreFact fact);

  // The context as a variable sees it: the period moved by its period
  // expression (relative to the context's instant or end date), fixed
  // members set and empty ones removed. Open dimensions ("*") are listed in
  // open. Empty when the period cannot be resolved.
  std::optional<TStoreContext> MovedContext(size_t context, const TAssertionVariable& variable,
                                            std::vector<std::string>& open);

  // The fact that binds the concept in the context, trying the synonyms
  // when the concept has none there; kNoFact when none does.
  size_t BindFact(std::string_view conceptName, size_t context, const TSynonyms* synonyms) const;
  // The facts that bind the concept in a context (with the open dimensions'
  // members any), likewise; facts is cleared first.
  void BindFacts(std::string_view conceptName, const TStoreContext& context,
                 const std::vector<std::string>& open, const TSynonyms* synonyms,
                 std::vector<size_t>& facts);

  // A concept's number in this space, for lookups repeated many times;
  // kNoConcept when it has no fact.
  static constexpr uint32_t kNoConcept = UINT32_MAX;
  uint32_t ConceptId(std::string_view conceptName) const;
  // Inline for the concepts with a table by context: checks ask this for
  // every variable in every context.
  size_t FindById(uint32_t conceptId, size_t context) const {
    if (conceptId == kNoConcept || !IsDense(conceptId)) return FindHashed(conceptId, context);
    const std::vector<uint32_t>& table = dense_[conceptId];
    return context < table.size() && table[context] != UINT32_MAX ? table[context] : kNoFact;
  }

  // The fact's value for formulas, read once; valid until the next AddFact.
  const TExprValue& ValueOf(size_t fact) const {
    const size_t slot = slots_[fact];
    return slot < valueRead_.size() && valueRead_[slot] ? values_[slot] : ReadValue(fact);
  }
  // Changes a fact's value (a calculation's result).
  void SetValue(size_t fact, std::string value);

 private:
  static uint64_t Key(size_t context, uint32_t conceptId) {
    return (static_cast<uint64_t>(context) << 24) | conceptId;
  }
  // The fact's concept, context and slot.
  void Enter(size_t fact);
  // Entered, and found by concept and context.
  void Index(size_t fact);
  bool IsDense(uint32_t conceptId) const {
    return conceptId < dense_.size() && !dense_[conceptId].empty();
  }
  size_t FindHashed(uint32_t conceptId, size_t context) const;
  const TExprValue& ReadValue(size_t fact) const;
  // Concepts with facts in many contexts are looked up in a table by
  // context rather than hashed.
  void MakeDense();

  // Looks texts up without making strings of them.
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  TFactSet& set_;
  std::unordered_map<std::string, size_t> contexts_;  // signature -> index
  std::unordered_map<std::string, uint32_t, TTextHash, std::equal_to<>> conceptIds_;
  std::vector<std::vector<size_t>> factsByConcept_;
  // (context, concept) -> the first fact there, for concepts without a
  // table by context.
  std::unordered_map<uint64_t, size_t> facts_;
  std::vector<std::vector<uint32_t>> dense_;  // by concept; empty: hashed
  std::vector<size_t> factContexts_;
  std::vector<uint32_t> conceptOf_;  // by fact
  // Open dimensions joined by LF -> signature without them -> contexts.
  std::map<std::string, std::unordered_map<std::string, std::vector<size_t>>> openIndexes_;
  std::map<std::pair<std::string, double>, std::optional<TPeriod>> periods_;
  // Values as formulas see them, read on first use, in slots by concept:
  // a check walks the facts of a few concepts context by context, so their
  // values lie next to each other. Facts added later take the next slot.
  std::vector<uint32_t> slots_;  // by fact
  mutable std::vector<TExprValue> values_;
  mutable std::vector<bool> valueRead_;
};

}  // namespace tarq
