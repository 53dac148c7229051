// Validation runs over a snapshot of a place's facts, reported as progress
// records: the assertions of a test selection (RUN_TESTS) and the users' own
// calculation formulas (RUN_CALC_TESTS). Every run ends with the empty line,
// also when it is stopped: the open role gets its closing record first.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbrlruntime/core/factset.h"
#include "xbrlruntime/core/factspace.h"
#include "xbrlruntime/core/library.h"

namespace tarq {

class TCalculateItems;

// Receives the records in order.
using TRecordSink = std::function<void(std::string record)>;

struct TValidationLimits {
  // Firings shown per assertion; 0 shows none, counts only.
  int Violations = 5;
  // Seconds per assertion; 0: no limit.
  int Seconds = 0;
  // Steady seconds; the default reads the steady clock.
  std::function<double()> Clock;
  // Set by a cancel; the run stops at the next evaluation.
  const std::atomic<bool>* Stop = nullptr;
};

// A group of the selection: its title (a role or a set name) and its
// assertions in order.
struct TTestGroup {
  std::string Title;
  std::vector<const TAssertion*> Assertions;
};

// Resolves a selection (lines joined by CR LF: a role; "=" + set name and
// its "#" + id lines; "#" + id; "^" + id to exclude; "^N_threads",
// ignored). Names the library does not know are told in notes.
std::vector<TTestGroup> ResolveSelection(const TLibrary& library, std::string_view selection,
                                         std::vector<std::string>& notes);

// libraryProblems: why the library cannot be used (reported as validation
// errors, which end the run like structure errors).
void RunAssertionTests(TFactSet& facts, const TLibrary& library,
                       const std::vector<std::string>& libraryProblems,
                       std::string_view selection, const TValidationLimits& limits,
                       const TRecordSink& sink);

// The title of the group of users' own formulas.
inline constexpr char kFormulaTestsTitle[] =
    "Проверки по формулам расчета, отсутствующим в таксономии";

// Each item's formula against the fact of its concept in each context its
// item names. Synonyms serve the items flagged for them.
void RunFormulaTests(TFactSet& facts, const TCalculateItems& items, const TSynonyms* synonyms,
                     const TValidationLimits& limits, const TRecordSink& sink);

}  // namespace tarq
