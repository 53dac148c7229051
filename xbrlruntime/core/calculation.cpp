/*
 * Recomputes the facts of a page's calculate items. Calculate loads the page into a fact set and
 * space, then resolves each item to a formula: either the expression side of a library assertion
 * "$v eq E", or the item's own text parsed. It lists the facts the item's pattern matches as
 * targets, creating one for a concrete cell that has none. It then evaluates every target for the
 * configured number of passes, setting results in the space so that later items and passes see
 * them. Only facts whose text changed, or that were created, go back to the page under one write
 * version.
 */
#include "xbrlruntime/core/calculation.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/calcitems.h"
#include "core/instance.h"
#include "xbrlruntime/core/assertioncheck.h"
#include "xbrlruntime/core/instancefacts.h"
#include "xbrlruntime/core/itempattern.h"

namespace tarq {

namespace {

// How one item computes its facts.
struct TItemFormula {
  const TCalculateItem* Item = nullptr;
  std::shared_ptr<const TExpression> Expression;  // keeps Formula alive
  const TExprNode* Formula = nullptr;
  const TAssertion* Assertion = nullptr;  // its variables bind the formula's names
  std::vector<size_t> Targets;
};

// "$v eq E" or "E eq $v" with $v bound to the concept: E.
const TExprNode* SideForConcept(const TAssertion& assertion, const std::string& conceptName) {
  // Only a root that is a single eq between two operands qualifies. Each side is tried in turn,
  // and the variable must be bound to the item's concept without overrides. Example: "$a eq $b +
  // $c" with $a bound to the concept returns "$b + $c".
  if (assertion.Expression == nullptr) return nullptr;
  const TExprNode& root = assertion.Expression->Root();
  if (root.Kind != TExprNode::TKind::Chain || root.Ops.size() != 1 || root.Ops[0] != TExprOp::Eq)
    return nullptr;
  for (int side = 0; side < 2; ++side) {
    const TExprNode& candidate = *root.Args[static_cast<size_t>(side)];
    if (candidate.Kind != TExprNode::TKind::Variable) continue;
    const TAssertionVariable* variable = assertion.FindVariable(candidate.Name);
    if (variable != nullptr && variable->Concept == conceptName && !variable->HasOverrides())
      return root.Args[static_cast<size_t>(1 - side)].get();
  }
  return nullptr;
}

// Known mappings win. "pure" and "shares" get the xbrli prefix. Three capital letters are taken as
// a currency code, so "USD" becomes "iso4217:USD". Anything else stays as given.
std::string MeasureOf(const std::string& unit, const std::map<std::string, std::string>& known) {
  if (auto found = known.find(unit); found != known.end()) return found->second;
  if (unit == "pure" || unit == "shares") return "xbrli:" + unit;
  const bool currency = unit.size() == 3 && std::all_of(unit.begin(), unit.end(), [](char c) {
    return c >= 'A' && c <= 'Z';
  });
  return currency ? "iso4217:" + unit : unit;
}

// The value a fact takes from a result: numbers rounded to the fact's
// decimals; nothing leaves the fact as it is.
std::optional<std::string> ResultText(const TExprValue& result, const TStoreFact& fact) {
  const TExprValue& value = result.Single();
  switch (value.Kind) {
    case TValueKind::Empty:
      return std::nullopt;
    case TValueKind::Number: {
      const int decimals = DecimalsOf(fact.Decimals);
      // kExactDecimals leaves the number unrounded; otherwise, with decimals 2, 12.346 becomes
      // 12.35.
      return (decimals == kExactDecimals ? value.Number : value.Number.Round(decimals)).ToString();
    }
    default:
      return value.AsText();
  }
}

}  // namespace

// Options 1 through 20 are taken as given. Zero, negatives and anything above 20 fall back to
// kDefaultIterations.
int IterationsOf(int32_t option) { return option >= 1 && option <= 20 ? option : kDefaultIterations; }

std::vector<std::string> Calculate(TInstance& page, const TCalculateItems& items,
                                   const TCalculationSetup& setup, TCalculationObserver& observer) {
  std::vector<std::string> warnings;
  std::vector<std::string> contextIds;
  // contextIds holds the page's id of each loaded context. Contexts the space adds later lie past
  // its end, which the write-back uses to tell them apart.
  TFactSet facts = FactSetOfInstance(page, &contextIds);
  // Fact indexes at or past loadedFacts were created here and are written even when their value
  // matches.
  const size_t loadedFacts = facts.Facts.size();
  TFactSpace space(facts);

  std::vector<TItemFormula> formulas;
  int64_t total = 0;
  for (int i = 0; i < items.Count(); ++i) {
    const TCalculateItem& item = *items.GetItem(i);
    TItemFormula formula;
    formula.Item = &item;
    // Without a library, or with no assertion of that id, ActiveFormula is parsed as a formula of
    // its own.
    const TAssertion* assertion =
        setup.Library != nullptr ? setup.Library->FindAssertion(item.ActiveFormula) : nullptr;
    if (assertion != nullptr) {
      formula.Formula = SideForConcept(*assertion, item.Concept);
      formula.Expression = assertion->Expression;
      formula.Assertion = assertion;
      if (formula.Formula == nullptr) {
        warnings.push_back("Показатель " + item.Concept + " не пересчитан: проверка соотношения " +
                           assertion->Id + " не вида \"$переменная eq выражение\" с его переменной");
        continue;
      }
    } else {
      try {
        formula.Expression = TExpression::Parse(item.ActiveFormula);
        formula.Formula = &formula.Expression->Root();
      } catch (const EFormulaError& e) {
        warnings.push_back("Показатель " + item.Concept + " не пересчитан: формула \"" +
                           item.ActiveFormula + "\" не является соотношением библиотеки, " +
                           e.Message());
        continue;
      }
    }
    const TItemPattern pattern(item);
    // The pattern chooses among the concept's facts by their context.
    for (size_t fact : space.FactsOf(item.Concept))
      if (pattern.Matches(facts.Contexts[facts.Facts[fact].Context])) formula.Targets.push_back(fact);
    // Only a concrete pattern names a single context to create. A pattern that matches nothing and
    // is not concrete leaves the item with no targets.
    if (formula.Targets.empty() && pattern.IsConcrete()) {
      // A cell the page has no fact of yet: made with the cell's unit.
      TStoreFact fact;
      fact.Concept = item.Concept;
      if (auto format = setup.CellFormats.find(item.Concept); format != setup.CellFormats.end()) {
        fact.Unit = format->second.first;
        fact.Decimals = format->second.second;
      }
      // The unit is registered with its measure so the write-back can add it to the page. emplace
      // keeps the first measure for an id.
      if (!fact.Unit.empty()) facts.Units.emplace(fact.Unit, MeasureOf(fact.Unit, setup.Units));
      formula.Targets.push_back(space.AddFact(pattern.ConcreteContext(), std::move(fact)));
    }
    total += static_cast<int64_t>(formula.Targets.size());
    formulas.push_back(std::move(formula));
  }
  // Progress counts one step per target per pass; for example, 3 targets and 5 iterations announce
  // 15 steps.
  observer.Started(total * setup.Iterations);

  std::set<size_t> changed;
  std::set<std::string> failed;
  std::vector<TVariableBinding> bindings;
  // SetValue updates the space at once, so an item sees the items before it within a pass. Later
  // items feed earlier ones on the next pass.
  for (int pass = 0; pass < setup.Iterations; ++pass) {
    for (const TItemFormula& formula : formulas) {
      for (size_t target : formula.Targets) {
        // A stop request raises before the write-back begins, so an aborted run leaves the page
        // unwritten.
        if (observer.Stopped()) throw EAbort();
        const size_t context = facts.Facts[target].Context;
        try {
          TExprValue result;
          if (formula.Assertion != nullptr) {
            // A fresh check is made per target, while bindings is one vector reused throughout.
            // When Bind fails for the context, result stays empty and the fact keeps its value.
            TAssertionCheck check(*formula.Assertion, space, setup.Synonyms);
            if (check.Bind(context, bindings)) result = check.Evaluate(*formula.Formula, context, bindings);
          } else {
            TContextScope scope(space, context, setup.Synonyms);
            result = Evaluate(*formula.Formula, scope);
          }
          const TStoreFact& fact = facts.Facts[target];
          // An empty result gives no text and leaves the fact as it is.
          if (std::optional<std::string> value = ResultText(result, fact)) {
            // changed is a set, so a fact altered in several passes is written once, with its
            // final value from the space.
            if (*value != fact.Value || target >= loadedFacts) changed.insert(target);
            space.SetValue(target, std::move(*value));
          }
        } catch (const Exception& e) {
          const std::string warning = "Показатель " + formula.Item->Concept + ": " + e.Message();
          // A warning text repeated across targets or passes is reported once.
          if (failed.insert(warning).second) warnings.push_back(warning);
        }
        observer.Step(formula.Item->Concept);
      }
    }
  }

  // Only what changed is written: the page keeps everything else as sent.
  TWriteVersion version(page);
  // Units are added only when the page lacks that id.
  for (const auto& [id, measure] : facts.Units)
    if (page.Units.FindNode(id) == nullptr) page.AddUnit(id, measure);
  for (size_t target : changed) {
    const TStoreFact& fact = facts.Facts[target];
    std::string contextId;
    // Indexes within contextIds are page contexts. Any other context was created for a new cell
    // and is rebuilt on the page from its entity, period, segment and scenario.
    if (fact.Context < contextIds.size()) {
      contextId = contextIds[fact.Context];
    } else {
      const TStoreContext& item = facts.Contexts[fact.Context];
      TDimensions scenario;
      TDimensions segment;
      for (const auto& [part, target] : {std::pair{&item.Scenario, &scenario},
                                         std::pair{&item.Segment, &segment}}) {
        for (const TStoreDimension& d : *part) {
          TDimension* dimension = target->AddDimension(d.Dimension);
          dimension->SetMember(d.Member);
          if (!d.TypedElement.empty()) dimension->SetTypedElement(d.TypedElement);
        }
      }
      contextId = page.FindOrAddContext(item.Entity, item.Period, nullptr, "", &segment, &scenario)
                      ->GetName();
    }
    page.SetFact(version.Number(), contextId, fact.ModelKey, fact.Decimals, fact.Unit, fact.Value,
                 fact.Concept);
  }
  version.Commit();
  return warnings;
}

}  // namespace tarq
