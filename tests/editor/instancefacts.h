// Every fact of an instance as one line: its concept, its context without
// the entity (period and dimensions), its unit and its value; for comparing
// the facts of instances that name their contexts differently.
#pragma once

#include <set>
#include <string>

#include "core/context.h"
#include "core/fact.h"
#include "core/instance.h"

namespace tarq::test {

inline std::set<std::string> FactLines(TInstance& instance) {
  std::set<std::string> facts;
  TReadVersion version(instance);
  instance.Contexts.ForEach([&](THashNode& node, bool&) {
    const auto& context = static_cast<const TContext&>(node);
    TFactsList list;
    instance.GetContextFacts(version.Number(), node.GetName(), list, "");
    for (int i = 0; i < list.Count(); ++i) {
      const TFact& fact = *list.GetItem(i);
      facts.insert(fact.GetConcept() + " | " +
                   ContextSignature(nullptr, context.Period, &context.Scenario, &context.Segment) +
                   " | " + fact.GetUnitRef() + " | " + fact.GetValue());
    }
  });
  return facts;
}

}  // namespace tarq::test
