/*
 * Indexes a fact set for formula lookups. The constructor registers every fact with Enter.
 * MakeDense then gives concepts with many facts a table by context, and the rest go into a hash
 * keyed by context and concept; either way the first fact of a concept in a context is the one
 * found. AddFact and Index keep these current for later facts and drop the open-axis indexes that
 * FindAnyMember builds lazily when a context is new. Values are parsed on first read into slots
 * grouped by concept and marked unread by SetValue.
 */
#include "xbrlruntime/core/factspace.h"

#include <algorithm>

#include "core/words.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "xbrlruntime/core/library.h"
#include "xbrlruntime/core/modelperiods.h"
#include "xbrlruntime/core/texts.h"

namespace tarq {

namespace {

void RemoveDimension(std::vector<TStoreDimension>& part, std::string_view dimension) {
  part.erase(std::remove_if(part.begin(), part.end(),
                            [&](const TStoreDimension& d) { return d.Dimension == dimension; }),
             part.end());
}

// The identity of the context with the open dimensions left out.
std::string ReducedSignature(TStoreContext context, const std::vector<std::string>& open) {
  // Takes the context by value, so removing the open dimensions leaves the caller's context
  // intact.
  for (const std::string& dimension : open) {
    RemoveDimension(context.Scenario, dimension);
    RemoveDimension(context.Segment, dimension);
  }
  context.ModelIndexes.clear();
  return context.Signature();
}

std::string OpenKey(const std::vector<std::string>& open) {
  std::vector<std::string> sorted = open;
  // Sorted so the same open dimensions in any order share one index.
  std::sort(sorted.begin(), sorted.end());
  std::string key;
  for (const std::string& dimension : sorted) key += dimension + "\n";
  return key;
}

}  // namespace

TSynonyms ReadSynonyms(std::string_view text) {
  TSynonyms synonyms;
  for (const std::string& raw : SplitText(text, '\n')) {
    const std::string line = Trim(raw);
    const size_t equals = line.find('=');
    // Blank lines, lines starting with ';' and lines without '=' are skipped.
    if (line.empty() || line[0] == ';' || equals == std::string::npos) continue;
    const std::string conceptName = Trim(line.substr(0, equals));
    for (const std::string& synonym : SplitText(line.substr(equals + 1), ',')) {
      const std::string name = Trim(synonym);
      // A concept's own name is not kept as its synonym, and lines for the same concept add up:
      // "Revenue = Sales, Revenue" then "Revenue=Income" give Revenue -> Sales, Income.
      if (!name.empty() && name != conceptName) synonyms[conceptName].push_back(name);
    }
  }
  return synonyms;
}

TFactSpace::TFactSpace(TFactSet& set) : set_(set) {
  contexts_.reserve(set.Contexts.size());
  for (size_t i = 0; i < set.Contexts.size(); ++i) {
    // A normalized copy, so a stored context with unsorted or repeated dimensions is found under
    // the signature that normalized lookups produce.
    TStoreContext identity = set.Contexts[i];
    identity.Normalize();
    contexts_.emplace(identity.Signature(), i);
  }
  for (size_t i = 0; i < set.Facts.size(); ++i) Enter(i);
  MakeDense();
  // Concepts with a table by context need no entries in the hash.
  size_t hashed = 0;
  for (size_t id = 0; id < factsByConcept_.size(); ++id)
    if (!IsDense(static_cast<uint32_t>(id))) hashed += factsByConcept_[id].size();
  facts_.reserve(hashed);
  for (size_t i = 0; i < set.Facts.size(); ++i)
    if (!IsDense(conceptOf_[i])) facts_.emplace(Key(set.Facts[i].Context, conceptOf_[i]), i);
  uint32_t slot = 0;
  // Slots are renumbered concept by concept: with facts 0 and 2 of one concept and fact 1 of
  // another, facts 0, 2 and 1 get slots 0, 1 and 2.
  for (const std::vector<size_t>& facts : factsByConcept_)
    for (size_t fact : facts) slots_[fact] = slot++;
}

void TFactSpace::MakeDense() {
  constexpr uint32_t kNone = UINT32_MAX;
  const size_t contexts = set_.Contexts.size();
  // Fact indexes are kept as uint32_t with UINT32_MAX for none, so a set that large gets no tables
  // and every concept stays hashed.
  if (set_.Facts.size() >= kNone) return;
  dense_.resize(factsByConcept_.size());
  for (size_t id = 0; id < factsByConcept_.size(); ++id) {
    // A table costs four bytes a context: worth it from one fact in eight.
    if (!dense_[id].empty() || factsByConcept_[id].size() * 8 < contexts) continue;
    dense_[id].assign(contexts, kNone);
    // Walked from the last fact back, so an earlier fact in the same context overwrites a later
    // one: facts 3 and 9 in context 2 leave 3.
    for (auto it = factsByConcept_[id].rbegin(); it != factsByConcept_[id].rend(); ++it)
      dense_[id][factContexts_[*it]] = static_cast<uint32_t>(*it);
  }
}

uint32_t TFactSpace::ConceptId(std::string_view conceptName) const {
  auto found = conceptIds_.find(conceptName);
  return found == conceptIds_.end() ? kNoConcept : found->second;
}

void TFactSpace::Enter(size_t fact) {
  const TStoreFact& item = set_.Facts[fact];
  auto [it, added] = conceptIds_.emplace(item.Concept, static_cast<uint32_t>(factsByConcept_.size()));
  if (added) factsByConcept_.emplace_back();
  factsByConcept_[it->second].push_back(fact);
  if (factContexts_.size() <= fact) factContexts_.resize(fact + 1);
  factContexts_[fact] = item.Context;
  if (conceptOf_.size() <= fact) conceptOf_.resize(fact + 1);
  conceptOf_[fact] = it->second;
  if (slots_.size() <= fact) slots_.resize(fact + 1);
  // A provisional slot; the constructor renumbers slots, while a fact added later keeps this one,
  // which lies past all earlier slots.
  slots_[fact] = static_cast<uint32_t>(fact);
}

void TFactSpace::Index(size_t fact) {
  Enter(fact);
  const TStoreFact& item = set_.Facts[fact];
  const uint32_t id = conceptOf_[fact];
  // The first fact of a concept in a context is the one formulas see.
  if (!IsDense(id)) {
    facts_.emplace(Key(item.Context, id), fact);
    return;
  }
  std::vector<uint32_t>& table = dense_[id];
  // The table was sized for the contexts at construction, so a context added since grows it, with
  // new entries meaning none.
  if (table.size() <= item.Context) table.resize(item.Context + 1, UINT32_MAX);
  // Only an empty entry is filled, so the first fact stays.
  if (table[item.Context] == UINT32_MAX) table[item.Context] = static_cast<uint32_t>(fact);
}

const std::vector<size_t>& TFactSpace::FactsOf(std::string_view conceptName) const {
  static const std::vector<size_t> kNone;
  const uint32_t id = ConceptId(conceptName);
  return id == kNoConcept ? kNone : factsByConcept_[id];
}

size_t TFactSpace::Find(std::string_view conceptName, size_t context) const {
  return FindById(ConceptId(conceptName), context);
}

size_t TFactSpace::FindHashed(uint32_t conceptId, size_t context) const {
  if (conceptId == kNoConcept) return kNoFact;
  auto found = facts_.find(Key(context, conceptId));
  return found == facts_.end() ? kNoFact : found->second;
}

size_t TFactSpace::FindContext(const TStoreContext& context) const {
  // The signature is taken as given, so a context whose dimensions are unsorted is not found.
  auto found = contexts_.find(context.Signature());
  return found == contexts_.end() ? kNoFact : found->second;
}

std::vector<size_t> TFactSpace::FindAnyMember(std::string_view conceptName,
                                              const TStoreContext& context,
                                              const std::vector<std::string>& openDimensions) {
  std::vector<size_t> result;
  const uint32_t id = ConceptId(conceptName);
  if (id == kNoConcept) return result;
  // The index for this set of open dimensions is built on first use and kept until AddFact adds a
  // context.
  auto [index, built] = openIndexes_.try_emplace(OpenKey(openDimensions));
  if (built) {
    for (size_t i = 0; i < set_.Contexts.size(); ++i) {
      const TStoreContext& candidate = set_.Contexts[i];
      const bool carriesAll =
          std::all_of(openDimensions.begin(), openDimensions.end(),
                      [&](const std::string& d) { return candidate.FindDimension(d) != nullptr; });
      // Only contexts that carry every open dimension, with any member, are grouped under their
      // signature without them.
      if (carriesAll) index->second[ReducedSignature(candidate, openDimensions)].push_back(i);
    }
  }
  // The given context is reduced the same way and need not carry the open dimensions itself.
  auto contexts = index->second.find(ReducedSignature(context, openDimensions));
  if (contexts == index->second.end()) return result;
  for (size_t candidate : contexts->second) {
    const size_t fact = FindById(id, candidate);
    if (fact != kNoFact) result.push_back(fact);
  }
  return result;
}

size_t TFactSpace::AddFact(TStoreContext context, TStoreFact fact) {
  context.Normalize();
  const std::string signature = context.Signature();
  auto found = contexts_.find(signature);
  if (found == contexts_.end()) {
    found = contexts_.emplace(signature, set_.AddContext(std::move(context))).first;
    // A new context is in no open-axis index yet, so they are rebuilt on their next use.
    openIndexes_.clear();
  }
  fact.Context = found->second;
  set_.Facts.push_back(std::move(fact));
  // The value arrays are grown only once ReadValue has allocated them; until then it allocates
  // them at full size itself.
  if (!values_.empty()) {
    values_.resize(set_.Facts.size());
    valueRead_.resize(set_.Facts.size());
  }
  Index(set_.Facts.size() - 1);
  return set_.Facts.size() - 1;
}

std::optional<TStoreContext> TFactSpace::MovedContext(size_t context,
                                                      const TAssertionVariable& variable,
                                                      std::vector<std::string>& open) {
  TStoreContext moved = set_.Contexts[context];
  moved.ModelIndexes.clear();
  if (!variable.Period.empty()) {
    // The period expression is resolved from the instant or, for a duration, the end date. A
    // context with neither gets no moved context.
    const TDateTime date = moved.Period.Instant != 0 ? moved.Period.Instant : moved.Period.EndDate;
    if (date == 0) return std::nullopt;
    // Results are cached by expression and date, failures included, so each pair is resolved once.
    auto [cached, added] = periods_.try_emplace({variable.Period, date});
    if (added) {
      TStringList variables;
      variables.Add("refPeriodEnd=" + DateToIsoText(date));
      std::optional<std::string> value = ResolvePeriodExpression(variable.Period, variables);
      if (value) cached->second = PeriodOfValue(*value);
    }
    if (!cached->second) return std::nullopt;
    moved.Period = *cached->second;
  }
  for (const auto& [dimension, member] : variable.Dimensions) {
    // "*" leaves the dimension as it is and lists it as open for FindAnyMember.
    if (member == "*") {
      open.push_back(dimension);
      continue;
    }
    if (member.empty()) {
      RemoveDimension(moved.Scenario, dimension);
      RemoveDimension(moved.Segment, dimension);
      continue;
    }
    bool set = false;
    // The member is set in whichever part carries the dimension. A dimension in neither part is
    // added to the scenario.
    for (auto* part : {&moved.Scenario, &moved.Segment})
      for (TStoreDimension& d : *part)
        if (d.Dimension == dimension) {
          d.Member = member;
          set = true;
        }
    if (!set) moved.Scenario.push_back({dimension, member, ""});
  }
  // Re-sorts after an added dimension, so the signature matches one built from a normalized
  // context.
  moved.Normalize();
  return moved;
}

size_t TFactSpace::BindFact(std::string_view conceptName, size_t context,
                            const TSynonyms* synonyms) const {
  size_t fact = Find(conceptName, context);
  if (fact == kNoFact && synonyms != nullptr) {
    // Synonyms are tried in listed order and the first with a fact wins. The loop leaves kNoFact
    // when none has one.
    auto found = synonyms->find(conceptName);
    if (found != synonyms->end())
      for (const std::string& synonym : found->second)
        if ((fact = Find(synonym, context)) != kNoFact) break;
  }
  return fact;
}

void TFactSpace::BindFacts(std::string_view conceptName, const TStoreContext& context,
                           const std::vector<std::string>& open, const TSynonyms* synonyms,
                           std::vector<size_t>& facts) {
  auto bindOne = [&](std::string_view name) {
    facts.clear();
    // With open dimensions, every member's fact is bound. Otherwise the context must exist in the
    // set, and at most one fact binds.
    if (!open.empty()) {
      facts = FindAnyMember(name, context, open);
      return;
    }
    const size_t found = FindContext(context);
    const size_t fact = found == kNoFact ? kNoFact : Find(name, found);
    if (fact != kNoFact) facts.push_back(fact);
  };
  bindOne(conceptName);
  // Synonyms are tried only when the concept itself binds nothing, stopping at the first that
  // binds any fact.
  if (!facts.empty() || synonyms == nullptr) return;
  auto found = synonyms->find(conceptName);
  if (found == synonyms->end()) return;
  for (const std::string& synonym : found->second) {
    bindOne(synonym);
    if (!facts.empty()) return;
  }
}

const TExprValue& TFactSpace::ReadValue(size_t fact) const {
  // Allocated on the first read at the set's size, so a space whose values are never read pays
  // nothing for them.
  if (values_.empty()) {
    values_.resize(set_.Facts.size());
    valueRead_.resize(set_.Facts.size());
  }
  const size_t slot = slots_[fact];
  // The fact's text is parsed once and kept until SetValue marks it unread.
  if (!valueRead_[slot]) {
    const TStoreFact& item = set_.Facts[fact];
    values_[slot] = FactValue(item.Value, item.Unit, item.Decimals);
    valueRead_[slot] = true;
  }
  return values_[slot];
}

void TFactSpace::SetValue(size_t fact, std::string value) {
  set_.Facts[fact].Value = std::move(value);
  // When nothing has been read yet the arrays are empty, and the first read parses the new text
  // anyway.
  if (slots_[fact] < valueRead_.size()) valueRead_[slots_[fact]] = false;
}

}  // namespace tarq
