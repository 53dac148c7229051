/*
 * Helpers for JobsTest that encode each command's arguments into a TCall against the test place,
 * run it, and, for jobs, poll the matching progress command until an end marker appears or a
 * 60-second deadline passes. The start helpers return the job id that Records, Cancel, PollError
 * and the calculation poll then take. Progress lines are split into six fields by ParseRecord, and
 * KindsOf reduces a whole run to its kind numbers. Text arguments become streams through
 * FillStream.
 */
#include "tests/xbrlruntime/jobsfixture.h"

#include <chrono>
#include <thread>

#include "core/dimensions.h"
#include "core/words.h"
#include "xbrlruntime/core/instancexml.h"
#include "xbrlruntime/core/texts.h"

namespace tarq::test {

namespace {

// Clearing first makes a reused stream hold only the new text.
void FillStream(TMemoryStream& stream, const std::string& text) {
  stream.Clear();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string StreamBytes(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Jobs end within seconds; a test that waits longer has found a fault.
constexpr auto kPatience = std::chrono::seconds(60);

}  // namespace

// The line is split at the first five '\b' characters, and the sixth field takes the rest, so Data
// may itself contain '\b'. For example, "9\b1\b2\bA1\btext\bdata" gives Kind 9 and Data "data".
// With fewer separators it reports a failure and returns a record whose Kind is 0; std::stoi
// throws if the first field is not a number.
TRecord ParseRecord(const std::string& line) {
  TRecord record;
  std::vector<std::string> fields;
  size_t start = 0;
  for (int i = 0; i < 5; ++i) {
    const size_t end = line.find('\b', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "fewer than six fields: " << line;
      return record;
    }
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  fields.push_back(line.substr(start));
  record.Kind = std::stoi(fields[0]);
  record.Number = fields[1];
  record.Count = fields[2];
  record.Id = fields[3];
  record.Text = fields[4];
  record.Data = fields[5];
  return record;
}

// An empty record, such as the closing line, adds only its separator, so {"9\b...", ""} gives "9 "
// with a trailing space.
std::string KindsOf(const std::vector<std::string>& records) {
  std::string kinds;
  for (const std::string& record : records) {
    if (!kinds.empty()) kinds += ' ';
    if (!record.empty()) kinds += std::to_string(ParseRecord(record).Kind);
  }
  return kinds;
}

// An empty place means the fixture's own Place(). The version is always "1.0", and the answer is
// run quietly and never checked.
void JobsTest::UploadLibrary(const std::string& name, const std::string& text,
                             const std::string& place) {
  TCall call("UPGRADE_PBC", place.empty() ? Place() : place);
  call.Args().WriteString(name);
  call.Args().WriteString("1.0");
  TMemoryStream stream;
  FillStream(stream, text);
  call.Args().WriteStream(stream);
  RunQuiet(call);
}

// The argument order is selection, violations, seconds and library; the first integer of the
// answer is the job id.
int32_t JobsTest::StartTests(const std::string& selection, int violations, int seconds,
                             const std::string& library, const std::string& place) {
  TCall call("RUN_TESTS", place.empty() ? Place() : place);
  call.Args().WriteString(selection);
  call.Args().WriteInteger(violations);
  call.Args().WriteInteger(seconds);
  call.Args().WriteString(library);
  auto answer = Run(call);
  EXPECT_EQ(answer->Error, "");
  return answer->Reader().ReadInteger();
}

// Synonyms switch the command to RUN_CALC_TESTS2, which carries them as a second stream after the
// items.
int32_t JobsTest::StartFormulaTests(const TCalculateItems& items, const std::string& synonyms) {
  TCall call(synonyms.empty() ? "RUN_CALC_TESTS" : "RUN_CALC_TESTS2", Place());
  TMemoryStream stream;
  items.SaveToStream(stream);
  call.Args().WriteStream(stream);
  if (!synonyms.empty()) {
    TMemoryStream extra;
    FillStream(extra, synonyms);
    call.Args().WriteStream(extra);
  }
  auto answer = Run(call);
  EXPECT_EQ(answer->Error, "");
  return answer->Reader().ReadInteger();
}

// The lines of each poll are appended in order, and the first empty line ends the job and is kept
// as the last element. A poll error or the deadline records a failure and returns what was
// gathered so far, and polls are 5 ms apart.
std::vector<std::string> JobsTest::Records(int32_t job, bool formulas) {
  std::vector<std::string> records;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    TCall call(formulas ? "GET_CALC_TESTS_PROGRESS" : "GET_TESTS_PROGRESS", Place());
    call.Args().WriteInteger(job);
    auto answer = Run(call);
    if (!answer->Error.empty()) {
      ADD_FAILURE() << answer->Error;
      return records;
    }
    TStringList lines;
    answer->Reader().ReadStrings(lines);
    for (int i = 0; i < lines.Count(); ++i) {
      records.push_back(lines[i]);
      if (lines[i].empty()) return records;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the job did not end";
  return records;
}

// Returns the answer's error text, "" when the cancel was accepted.
std::string JobsTest::Cancel(int32_t job, bool formulas) {
  TCall call(formulas ? "CANCEL_CALC_TESTS" : "CANCEL_TESTS", Place());
  call.Args().WriteInteger(job);
  return Run(call)->Error;
}

std::string JobsTest::PollError(const char* command, int32_t job) {
  TCall call(command, Place());
  call.Args().WriteInteger(job);
  return Run(call)->Error;
}

// The arguments are the model, the items stream, the page written as an instance document, the
// option and, for CALCULATE3 only, the synonyms stream. The job id is read only when there is no
// error, otherwise 0 is returned.
int32_t JobsTest::StartCalculation(const std::string& model, const TCalculateItems& items,
                                   const TFactSet& page, int option, const char* synonyms) {
  TCall call(synonyms != nullptr ? "CALCULATE3" : "CALCULATE2", Place());
  call.Args().WriteString(model);
  TMemoryStream itemStream;
  items.SaveToStream(itemStream);
  call.Args().WriteStream(itemStream);
  TMemoryStream xml;
  WriteInstanceDocument(page, xml);
  call.Args().WriteStream(xml);
  call.Args().WriteInteger(option);
  if (synonyms != nullptr) {
    TMemoryStream extra;
    FillStream(extra, synonyms);
    call.Args().WriteStream(extra);
  }
  auto answer = Run(call);
  EXPECT_EQ(answer->Error, "");
  return answer->Error.empty() ? answer->Reader().ReadInteger() : 0;
}

// Each GET_CALC_PROGRESS answer holds done, total, a string that is skipped and a result stream. A
// poll error is returned as "! " plus the error text, so callers can tell it from XML.
std::string JobsTest::Calculate(const std::string& model, const TCalculateItems& items,
                                const TFactSet& page, int option, const char* synonyms) {
  const int32_t job = StartCalculation(model, items, page, option, synonyms);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    TCall call("GET_CALC_PROGRESS", Place());
    call.Args().WriteInteger(job);
    auto answer = Run(call);
    if (!answer->Error.empty()) return "! " + answer->Error;
    TtarqReader& reader = answer->Reader();
    const int32_t done = reader.ReadInteger();
    const int32_t total = reader.ReadInteger();
    reader.ReadString();
    TMemoryStream result;
    reader.ReadStream(result);
    EXPECT_LE(done, total);
    // The client's own test of a finished calculation.
    if (result.Size() > 100) return StreamBytes(result);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the calculation did not end";
  return {};
}

// The formula fills both ActiveFormula and Formulas; entity and period come from Context(period).
// Each scenario entry is split at its first '=', so "dem:Axis=dem:M1" adds the dimension dem:Axis
// with the member dem:M1.
void JobsTest::AddItem(TCalculateItems& items, const std::string& conceptName,
                       const std::string& formula, const std::string& period,
                       const std::vector<std::string>& scenario) {
  TCalculateItem* item = items.Add();
  item->Concept = conceptName;
  item->ActiveFormula = formula;
  item->Formulas = formula;
  const TStoreContext context = Context(period);
  item->Context.Entity = context.Entity;
  item->Context.Period = context.Period;
  for (const std::string& entry : scenario) {
    const size_t equals = entry.find('=');
    TDimension* dimension = item->Context.Scenario.AddDimension(entry.substr(0, equals));
    dimension->SetMember(entry.substr(equals + 1));
  }
}

}  // namespace tarq::test
