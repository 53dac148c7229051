// Calculations and validations as the client runs them through process2:
// the library uploaded, a job started, its progress polled to the end.
#pragma once

#include <string>
#include <vector>

#include "core/calcitems.h"
#include "tests/xbrlruntime/factsfixture.h"

namespace tarq::test {

// One progress record split into its six fields.
struct TRecord {
  int Kind = 0;
  std::string Number;
  std::string Count;
  std::string Id;
  std::string Text;
  std::string Data;
};
TRecord ParseRecord(const std::string& line);

// The kinds of the records, "" for the closing empty line: "9 3 2 5 1 10 ".
std::string KindsOf(const std::vector<std::string>& records);

class JobsTest : public FactsTest {
 protected:
  void UploadLibrary(const std::string& name, const std::string& text,
                     const std::string& place = "");

  // RUN_TESTS (or RUN_CALC_TESTS with items) and its job id.
  int32_t StartTests(const std::string& selection, int violations = 5, int seconds = 0,
                     const std::string& library = "test.lib", const std::string& place = "");
  int32_t StartFormulaTests(const TCalculateItems& items, const std::string& synonyms = "");
  // Polls GET_TESTS_PROGRESS (GET_CALC_TESTS_PROGRESS) until the empty line
  // and returns every record, the empty line last.
  std::vector<std::string> Records(int32_t job, bool formulas = false);
  std::string Cancel(int32_t job, bool formulas = false);
  // The error of a poll ("" when it answered).
  std::string PollError(const char* command, int32_t job);

  // CALCULATE2 (CALCULATE3 when synonyms are given) of the page for the
  // model, polled to its result; the result's XML, or "! error".
  std::string Calculate(const std::string& model, const TCalculateItems& items,
                        const TFactSet& page, int option = 2, const char* synonyms = nullptr);
  int32_t StartCalculation(const std::string& model, const TCalculateItems& items,
                           const TFactSet& page, int option, const char* synonyms);

  // An item for the concept in the demo entity's context: "i:..." or
  // "d:...:...", scenario "dim=member" entries ("*" for any member).
  static void AddItem(TCalculateItems& items, const std::string& conceptName,
                      const std::string& formula, const std::string& period,
                      const std::vector<std::string>& scenario = {});
};

}  // namespace tarq::test
