/*
 * Copies facts between a TFactSet and an in-memory TInstance. FillInstance adds namespaces, units
 * and contexts before facts, and records each context's instance name in a list parallel to
 * set.Contexts, since facts refer to contexts by position. FactSetOfInstance walks the instance's
 * contexts at one read version, skips contexts without facts, and uses the position AddContext
 * returns, so facts and the optional id list follow that position. Facts read from an instance
 * have StoredId 0.
 */
#include "xbrlruntime/core/instancefacts.h"

#include "core/dimensions.h"
#include "core/instance.h"
#include "xbrlruntime/core/factstore.h"

namespace tarq {

namespace {

void FillDimensions(const std::vector<TStoreDimension>& source, TDimensions& target) {
  for (const TStoreDimension& d : source) {
    TDimension* dimension = target.AddDimension(d.Dimension);
    dimension->SetMember(d.Member);
    // A typed element is set only when it is non-empty.
    if (!d.TypedElement.empty()) dimension->SetTypedElement(d.TypedElement);
  }
}

void ReadDimensions(const TDimensions& source, std::vector<TStoreDimension>& target) {
  // GetItem is read until it returns null.
  for (int i = 0;; ++i) {
    const TDimension* dimension = source.GetItem(i);
    if (dimension == nullptr) break;
    target.push_back({dimension->GetName(), dimension->GetMember(), dimension->GetTypedElement()});
  }
}

}  // namespace

void FillInstance(const TFactSet& set, TInstance& instance) {
  // load spans the whole fill, so every namespace, unit, context and fact is added while it
  // exists.
  TInstance::TBaseLoad load(instance);
  for (const auto& [prefix, uri] : set.Namespaces) instance.AddNamespace(prefix, uri);
  for (const auto& [id, measure] : set.Units) instance.AddUnit(id, measure);
  std::vector<std::string> ids;
  ids.reserve(set.Contexts.size());
  for (const TStoreContext& item : set.Contexts) {
    TDimensions scenario;
    TDimensions segment;
    FillDimensions(item.Scenario, scenario);
    FillDimensions(item.Segment, segment);
    TMHashTree indexes;
    for (const auto& [model, index] : item.ModelIndexes) indexes.SetInt(model, index);
    // A context not yet stored has StoredId 0 and gets an empty id, leaving the instance to name
    // it. FindOrAddContext can return a context that already exists, so two set contexts may share
    // one name in ids.
    const std::string id = item.StoredId != 0 ? StoredContextId(item.StoredId) : std::string();
    TContext* context = instance.FindOrAddContext(item.Entity, item.Period, &indexes, id,
                                                  &segment, &scenario);
    ids.push_back(context->GetName());
  }
  for (const TStoreFact& item : set.Facts) {
    TFact* fact = instance.AddBaseFact(ids.at(item.Context), item.Concept);
    if (fact == nullptr) continue;  // the concept twice in one context: the first stays
    fact->SetValue(item.Value);
    fact->SetUnitRef(item.Unit);
    fact->SetDecimals(item.Decimals);
    fact->ModelKey = item.ModelKey;
  }
}

TFactSet FactSetOfInstance(TInstance& instance, std::vector<std::string>* contextIds) {
  TFactSet set;
  instance.Namespaces.ForEach([&](THashNode& node, bool&) {
    set.Namespaces[node.GetName()] = node.GetValue();
  });
  instance.Units.ForEach([&](THashNode& node, bool&) {
    set.Units[node.GetName()] = node.GetValue();
  });
  TReadVersion version(instance);
  instance.Contexts.ForEach([&](THashNode& node, bool&) {
    auto& context = static_cast<TContext&>(node);
    TFactsList facts;
    instance.GetContextFacts(version.Number(), context.GetName(), facts, "");
    // A context with no facts at this version is left out of the set.
    if (facts.Count() == 0) return;
    TStoreContext item;
    item.Entity = context.Entity;
    item.Period = context.Period;
    ReadDimensions(context.Scenario, item.Scenario);
    ReadDimensions(context.Segment, item.Segment);
    if (const TMHashTree* indexes = context.ModelIndexes())
      indexes->ForEach([&](THashNode& index, bool&) { item.ModelIndexes[index.GetName()] = index.IntValue; });
    const size_t position = set.AddContext(std::move(item));
    // A name is appended only when the position is one past the list's end, which keeps the list
    // parallel to the set's contexts when the set reuses an existing position.
    if (contextIds != nullptr && position == contextIds->size()) contextIds->push_back(context.GetName());
    for (int i = 0; i < facts.Count(); ++i) {
      const TFact& fact = *facts.GetItem(i);
      set.Facts.push_back({position, fact.GetConcept(), fact.GetValue(), fact.GetUnitRef(),
                           fact.GetDecimals(), fact.ModelKey, 0});
    }
  });
  return set;
}

}  // namespace tarq
