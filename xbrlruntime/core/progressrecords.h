// The progress records of validation jobs as the client's protocol renderer
// reads them: six fields joined by character 8, the first three decimal
// integers, the sixth running to the end of the line; an empty line ends
// the job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbrlruntime/core/factset.h"

namespace tarq {

enum TRecordKind {
  kRecordResult = 1,
  kRecordFiring = 2,
  kRecordFormula = 3,
  kRecordVariable = 5,
  kRecordNote = 8,
  kRecordRoleBegin = 9,
  kRecordRoleEnd = 10,
  kRecordValidationError = 11,
};

// All six fields, numbers always written; line breaks and the separator
// inside the texts become blanks, since one record is one line.
std::string ProgressRecord(int kind, int64_t number, int64_t count, std::string_view id,
                           std::string_view text, std::string_view data = {});

// One fact of a variable as the renderer shows it.
struct TShownFact {
  std::string Value;
  std::string ContextId;
  std::string Concept;
  std::string Period;
  // "0" paints the value red (no fact, a default value); other text is a hint.
  std::string Info;
};

// The fact of the set as shown: stored context id, period as yyyy-mm-dd or
// yyyy-mm-dd..yyyy-mm-dd, unit and decimals as the hint.
TShownFact ShownFact(const TFactSet& set, size_t fact);

// One object for a single fact, an array for the facts of a sequence.
std::string FactsJson(const std::vector<TShownFact>& facts, bool sequence);

}  // namespace tarq
