// What a report model covers: the value cells of its form with their
// concept, period, dimensions, unit and decimals, read from the model XML
// the client uploads (the form file as UTF-8). A model's save replaces
// exactly the facts its cells cover.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/period.h"

namespace tarq {

class TStream;
class TStringList;

struct TCoverageCell {
  std::string Concept;
  // The `period` attribute as written; empty: any period of the cell's type.
  std::string PeriodExpression;
  bool Instant = false;
  // The resolved period; all dates unset when the cell has no expression.
  TPeriod Period;
  // Scenario entries (dimension, member) sorted by dimension; member "*" is
  // an open axis (any member).
  std::vector<std::pair<std::string, std::string>> Dimensions;
  std::string Formula;
  std::string Unit;
  std::string Decimals;

  // One line per entry, "dimension=member", in order.
  std::string DimensionsText() const;
};

struct TModelCoverage {
  std::vector<TCoverageCell> Cells;
  // Prefix -> URI of the root's namespace declarations.
  std::map<std::string, std::string> Namespaces;
  std::map<std::string, std::string> DimensionDefaults;
  std::map<std::string, std::string> TypedDomains;
  std::map<std::string, std::string> Attributes;
  // The distinct `period` attributes of the cells, in document order, as
  // written (resolved again for any period's variables).
  std::vector<std::string> PeriodExpressions;
  // Cells left out of the coverage (their period could not be resolved):
  // their facts are never deleted by the model's saves.
  std::vector<std::string> Warnings;
};

// Reads the model; raises EXmlError for a document that is not well-formed.
TModelCoverage ReadModelCoverage(TStream& xml, const TStringList& variables);

}  // namespace tarq
