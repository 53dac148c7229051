// The texts of the validation protocol: the progress records a validation job
// reports, the facts of a variable, and the prettified formula and filter
// texts the renderer shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/validation/protocolblocks.h"

namespace tarq {

// One progress record: six fields separated by the character 8, the sixth
// running to the end of the line.
struct TestProgressRecord {
  int Kind = 0;
  int Number = 0;
  int Count = 0;
  std::string Id;
  std::string Text;
  std::string Data;
};

// Splits a record line. Missing fields are empty (0 for the numbers); a
// number field that holds anything but a decimal integer raises Exception.
TestProgressRecord ParseProgressRecord(std::string_view line);

// The facts of a variable record: one object (Single) or an array of facts,
// each an object or an array whose first element is the object. Members are
// read as text. Raises Exception with the reader's message for text that is
// not JSON.
struct TVariableFacts {
  bool Single = false;
  std::vector<TFactRow> Facts;
};
TVariableFacts ReadVariableFacts(std::string_view json);

// The first count code points of the text.
std::string CutText(std::string_view text, size_t count);
// The six tab-separated cells of a variable's row, each cut to its width.
std::string BuildVariableLine(std::string_view name, std::string_view value, std::string_view info,
                              std::string_view period, std::string_view contextId,
                              std::string_view conceptName);

// A blank after each "*", "+", "-" and ":" that stands right before "$".
std::string SpaceBeforeVariables(std::string_view text);
// The first " ge ", " gt ", " le " and " lt " (not at the very start) become
// " >= ", " >  ", " <= " and " <  ".
std::string ReplaceComparisonWords(std::string_view text);
// A filter detail "key\trest" as the protocol shows it.
std::string FormatFilterItem(std::string_view text);
// The dimension named in a "complement" filter detail.
std::string ComplementDimension(std::string_view text);

// The variables of a formula ("$name") and the text around them: Pieces has
// one more entry than Names.
struct TFormulaParts {
  std::vector<std::string> Pieces;
  std::vector<std::string> Names;
};
TFormulaParts SplitFormula(std::string_view formula);

}  // namespace tarq
