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

constexpr uint32_t kNoConcept = UINT32_MAX;

void RemoveDimension(std::vector<TStoreDimension>& part, std::string_view dimension) {
  part.erase(std::remove_if(part.begin(), part.end(),
                            [&](const TStoreDimension& d) { return d.Dimension == dimension; }),
             part.end());
}

// The identity of the context with the open dimensions left out.
std::string ReducedSignature(TStoreContext context, const std::vector<std::string>& open) {
  for (const std::string& dimension : open) {
    RemoveDimension(context.Scenario, dimension);
    RemoveDimension(context.Segment, dimension);
  }
  context.ModelIndexes.clear();
  return context.Signature();
}

std::string OpenKey(const std::vector<std::string>& open) {
  std::vector<std::string> sorted = open;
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
    if (line.empty() || line[0] == ';' || equals == std::string::npos) continue;
    const std::string conceptName = Trim(line.substr(0, equals));
    for (const std::string& synonym : SplitText(line.substr(equals + 1), ',')) {
      const std::string name = Trim(synonym);
      if (!name.empty() && name != conceptName) synonyms[conceptName].push_back(name);
    }
  }
  return synonyms;
}

TFactSpace::TFactSpace(TFactSet& set) : set_(set) {
  contexts_.reserve(set.Contexts.size());
  for (size_t i = 0; i < set.Contexts.size(); ++i) {
    TStoreContext identity = set.Contexts[i];
    identity.Normalize();
    contexts_.emplace(identity.Signature(), i);
  }
  facts_.reserve(set.Facts.size());
  for (size_t i = 0; i < set.Facts.size(); ++i) Index(i);
}

uint32_t TFactSpace::ConceptId(std::string_view conceptName) const {
  auto found = conceptIds_.find(std::string(conceptName));
  return found == conceptIds_.end() ? kNoConcept : found->second;
}

void TFactSpace::Index(size_t fact) {
  const TStoreFact& item = set_.Facts[fact];
  auto [it, added] = conceptIds_.emplace(item.Concept, static_cast<uint32_t>(factsByConcept_.size()));
  if (added) factsByConcept_.emplace_back();
  factsByConcept_[it->second].push_back(fact);
  // The first fact of a concept in a context is the one formulas see.
  facts_.emplace(Key(item.Context, it->second), fact);
}

const std::vector<size_t>& TFactSpace::FactsOf(std::string_view conceptName) const {
  static const std::vector<size_t> kNone;
  const uint32_t id = ConceptId(conceptName);
  return id == kNoConcept ? kNone : factsByConcept_[id];
}

size_t TFactSpace::Find(std::string_view conceptName, size_t context) const {
  const uint32_t id = ConceptId(conceptName);
  if (id == kNoConcept) return kNoFact;
  auto found = facts_.find(Key(context, id));
  return found == facts_.end() ? kNoFact : found->second;
}

size_t TFactSpace::FindContext(const TStoreContext& context) const {
  auto found = contexts_.find(context.Signature());
  return found == contexts_.end() ? kNoFact : found->second;
}

std::vector<size_t> TFactSpace::FindAnyMember(std::string_view conceptName,
                                              const TStoreContext& context,
                                              const std::vector<std::string>& openDimensions) {
  std::vector<size_t> result;
  const uint32_t id = ConceptId(conceptName);
  if (id == kNoConcept) return result;
  auto [index, built] = openIndexes_.try_emplace(OpenKey(openDimensions));
  if (built) {
    for (size_t i = 0; i < set_.Contexts.size(); ++i) {
      const TStoreContext& candidate = set_.Contexts[i];
      const bool carriesAll =
          std::all_of(openDimensions.begin(), openDimensions.end(),
                      [&](const std::string& d) { return candidate.FindDimension(d) != nullptr; });
      if (carriesAll) index->second[ReducedSignature(candidate, openDimensions)].push_back(i);
    }
  }
  auto contexts = index->second.find(ReducedSignature(context, openDimensions));
  if (contexts == index->second.end()) return result;
  for (size_t candidate : contexts->second) {
    auto fact = facts_.find(Key(candidate, id));
    if (fact != facts_.end()) result.push_back(fact->second);
  }
  return result;
}

size_t TFactSpace::AddFact(TStoreContext context, TStoreFact fact) {
  context.Normalize();
  const std::string signature = context.Signature();
  auto found = contexts_.find(signature);
  if (found == contexts_.end()) {
    found = contexts_.emplace(signature, set_.AddContext(std::move(context))).first;
    openIndexes_.clear();
  }
  fact.Context = found->second;
  set_.Facts.push_back(std::move(fact));
  Index(set_.Facts.size() - 1);
  return set_.Facts.size() - 1;
}

std::optional<TStoreContext> TFactSpace::MovedContext(size_t context,
                                                      const TAssertionVariable& variable,
                                                      std::vector<std::string>& open) {
  TStoreContext moved = set_.Contexts[context];
  moved.ModelIndexes.clear();
  if (!variable.Period.empty()) {
    const TDateTime date = moved.Period.Instant != 0 ? moved.Period.Instant : moved.Period.EndDate;
    if (date == 0) return std::nullopt;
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
    for (auto* part : {&moved.Scenario, &moved.Segment})
      for (TStoreDimension& d : *part)
        if (d.Dimension == dimension) {
          d.Member = member;
          set = true;
        }
    if (!set) moved.Scenario.push_back({dimension, member, ""});
  }
  moved.Normalize();
  return moved;
}

std::vector<size_t> TFactSpace::Bind(std::string_view conceptName, size_t context,
                                     const TSynonyms* synonyms) {
  size_t fact = Find(conceptName, context);
  if (fact == kNoFact && synonyms != nullptr) {
    auto found = synonyms->find(conceptName);
    if (found != synonyms->end())
      for (const std::string& synonym : found->second)
        if ((fact = Find(synonym, context)) != kNoFact) break;
  }
  if (fact == kNoFact) return {};
  return {fact};
}

std::vector<size_t> TFactSpace::Bind(std::string_view conceptName, const TStoreContext& context,
                                     const std::vector<std::string>& open,
                                     const TSynonyms* synonyms) {
  auto bindOne = [&](std::string_view name) -> std::vector<size_t> {
    if (!open.empty()) return FindAnyMember(name, context, open);
    const size_t found = FindContext(context);
    if (found == kNoFact) return {};
    const size_t fact = Find(name, found);
    if (fact == kNoFact) return {};
    return {fact};
  };
  std::vector<size_t> facts = bindOne(conceptName);
  if (facts.empty() && synonyms != nullptr) {
    auto found = synonyms->find(conceptName);
    if (found != synonyms->end())
      for (const std::string& synonym : found->second)
        if (!(facts = bindOne(synonym)).empty()) break;
  }
  return facts;
}

TExprValue TFactSpace::ValueOf(size_t fact) const {
  const TStoreFact& item = set_.Facts[fact];
  return FactValue(item.Value, item.Unit, item.Decimals);
}

}  // namespace tarq
