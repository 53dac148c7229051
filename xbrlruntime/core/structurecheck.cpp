/*
 * Checks the structure of a fact set, collecting a readable message for each problem instead of
 * stopping at the first. Each context needs an entity written as scheme#identifier and a period,
 * and all contexts must share one entity. Each unit needs a measure. A fact with a unit must be
 * numeric, and when the library knows the concept, the value must fit its declared type.
 */
#include "xbrlruntime/core/structurecheck.h"

#include <set>

#include "core/words.h"
#include "platform/exceptions.h"
#include "xbrlruntime/core/decimal.h"
#include "xbrlruntime/core/factstore.h"
#include "xbrlruntime/core/library.h"

namespace tarq {

namespace {

std::string ContextName(const TStoreContext& context, size_t index) {
  // A stored context is named by its stored id, a new one by its 1-based position: index 0 gives
  // №1.
  return context.StoredId != 0 ? StoredContextId(context.StoredId) : "№" + std::to_string(index + 1);
}

bool IsIsoDate(const std::string& value) {
  // Only the exact YYYY-MM-DD shape reaches TextToDate; a parse failure or a 0 result means not a
  // date.
  if (value.size() != 10 || value[4] != '-' || value[7] != '-') return false;
  try {
    return TextToDate(value) != 0;
  } catch (const EConvertError&) {
    return false;
  }
}

bool IsInteger(const std::string& value) {
  std::optional<TDecimal> number = TDecimal::Parse(value);
  // Any '.', 'e' or 'E' in the text also fails, so "5.0" and "1e3" are rejected whatever their
  // scale.
  return number && number->Scale() == 0 && value.find_first_of(".eE") == std::string::npos;
}

// The problem of a value of the concept's declared type; empty when none.
std::string TypeProblem(const TLibraryConcept& item, const std::string& value) {
  switch (item.Type) {
    case TConceptType::Date:
      return IsIsoDate(value) ? "" : "не является датой в виде ГГГГ-ММ-ДД";
    case TConceptType::Integer:
      return IsInteger(value) ? "" : "не является целым числом";
    case TConceptType::Boolean:
      // Only these four spellings pass; "True" or "yes" fail.
      return value == "true" || value == "false" || value == "1" || value == "0"
                 ? ""
                 : "не является логическим значением (true, false)";
    case TConceptType::Monetary:
    case TConceptType::Decimal:
      return TDecimal::Parse(value) ? "" : "не является числом";
    default:
      // Values of other types are not checked.
      return {};
  }
}

}  // namespace

std::vector<std::string> CheckStructure(const TFactSet& set, const TLibrary* library) {
  std::vector<std::string> problems;
  std::set<std::string> entities;
  for (size_t i = 0; i < set.Contexts.size(); ++i) {
    const TStoreContext& context = set.Contexts[i];
    const std::string name = "Контекст " + ContextName(context, i);
    const size_t hash = context.Entity.find('#');
    // The entity needs a non-empty part on both sides of the first '#': "scheme#id" passes, while
    // "#id", "scheme#" and "id" fail.
    if (hash == std::string::npos || hash == 0 || hash + 1 == context.Entity.size())
      problems.push_back(name + ": не указаны схема и идентификатор организации");
    else
      entities.insert(context.Entity);
    const TPeriod& period = context.Period;
    // An instant alone suffices; otherwise both dates are needed, a start after the end is
    // reported, and equal dates pass.
    if (period.Instant == 0 && (period.StartDate == 0 || period.EndDate == 0))
      problems.push_back(name + ": не указан период");
    else if (period.Instant == 0 && period.StartDate > period.EndDate)
      problems.push_back(name + ": начало периода позже его окончания");
  }
  // Only well-formed entities are counted, and the std::set lists them sorted.
  if (entities.size() > 1) {
    std::string list;
    for (const std::string& entity : entities) list += (list.empty() ? "" : ", ") + entity;
    problems.push_back("Данные относятся к нескольким организациям: " + list);
  }
  for (const auto& [id, measure] : set.Units)
    if (measure.empty()) problems.push_back("Единица " + id + ": не указана мера");
  for (const TStoreFact& fact : set.Facts) {
    const std::string where = "Показатель " + fact.Concept + " в контексте " +
                              ContextName(set.Contexts[fact.Context], fact.Context);
    // A fact with a unit must parse as a number; when it does not, the type check is skipped, so
    // the fact yields one message.
    if (!fact.Unit.empty() && !TDecimal::Parse(fact.Value)) {
      problems.push_back(where + ": значение \"" + fact.Value + "\" не является числом");
      continue;
    }
    // Without a library only the unit check runs, and concepts the library does not know are not
    // checked either.
    if (library == nullptr) continue;
    if (const TLibraryConcept* item = library->FindConcept(fact.Concept)) {
      const std::string problem = TypeProblem(*item, fact.Value);
      if (!problem.empty()) problems.push_back(where + ": значение \"" + fact.Value + "\" " + problem);
    }
  }
  return problems;
}

}  // namespace tarq
