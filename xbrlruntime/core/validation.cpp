/*
 * Runs validation over a fact set and streams the results as progress records through a sink.
 * RunAssertionTests reports library and structure problems first and stops if there are any.
 * Otherwise it resolves the selection into groups and checks each assertion context by context.
 * RunFormulaTests checks each calculation item's formula against its concept's facts and rewrites
 * the formula with protocol names for display. Both runs rely on TRun for the stop flag, the
 * per-assertion time limit, the cap on shown violations and the closing empty record, and each
 * group's begin record gets its end record even when a stop cuts the group short.
 */
#include "xbrlruntime/core/validation.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "core/calcitems.h"
#include "xbrlruntime/core/assertioncheck.h"
#include "xbrlruntime/core/itempattern.h"
#include "xbrlruntime/core/progressrecords.h"
#include "xbrlruntime/core/structurecheck.h"
#include "xbrlruntime/core/texts.h"

namespace tarq {

namespace {

// Only differences of this value are used, so the steady clock's epoch does not matter.
double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// What every run shares: the sink, the stop flag, the clock.
class TRun {
 public:
  // limits and sink are held by reference and must outlive the run. A missing Clock falls back to
  // the steady clock.
  TRun(const TValidationLimits& limits, const TRecordSink& sink)
      : limits_(limits), sink_(sink), clock_(limits.Clock ? limits.Clock : SteadySeconds) {}

  void Emit(int kind, int64_t number, int64_t count, std::string_view id, std::string_view text,
            std::string_view data = {}) {
    sink_(ProgressRecord(kind, number, count, id, text, data));
  }
  // The empty record closes the stream, and each run sends it once on each of its return paths.
  void End() { sink_(std::string()); }

  bool Stopped() const { return limits_.Stop != nullptr && limits_.Stop->load(); }
  double Now() const { return clock_(); }
  // Zero or negative Seconds means no limit. started is the start of the current assertion or
  // item, so the limit applies to each one separately.
  bool OutOfTime(double started) const {
    return limits_.Seconds > 0 && Now() - started > limits_.Seconds;
  }
  // A negative setting shows nothing, the same as 0.
  int ViolationsShown() const { return std::max(limits_.Violations, 0); }

 private:
  const TValidationLimits& limits_;
  const TRecordSink& sink_;
  std::function<double()> clock_;
};

// Used where there is no fact to show, such as a fallback value or an unbound concept.
TShownFact ShownValue(const std::string& conceptName, const TExprValue& value) {
  TShownFact shown;
  shown.Value = value.AsText();
  shown.Concept = conceptName;
  shown.Info = "0";
  return shown;
}

// The kind 5 record of a bound variable.
std::string VariableJson(const TFactSet& facts, const TVariableBinding& binding) {
  std::vector<TShownFact> shown;
  // A fallback binding has a computed value and no facts, so it is shown as one value under the
  // variable's concept.
  if (binding.Fallback) {
    shown.push_back(ShownValue(binding.Variable->Concept, *binding.Value));
  } else {
    for (size_t fact : binding.Facts) shown.push_back(ShownFact(facts, fact));
  }
  return FactsJson(shown, binding.Sequence);
}

// Counts of contexts in which the assertion held or failed. Contexts that Bind rejects count in
// neither.
struct TOutcome {
  int64_t Passed = 0;
  int64_t Failed = 0;
  bool TimedOut = false;
  bool Interrupted = false;
};

TOutcome CheckAssertion(TRun& run, TFactSpace& space, const TAssertion& assertion) {
  TOutcome outcome;
  // An assertion without an expression checks no contexts and emits no records, so its result is
  // OK.
  if (assertion.Expression == nullptr) return outcome;
  TAssertionCheck check(assertion, space);
  const double started = run.Now();
  int64_t shown = 0;
  // Reused across contexts and refilled by Bind. A firing shows whatever the latest Bind left in
  // it.
  std::vector<TVariableBinding> bindings;
  for (size_t context : check.EvaluationContexts()) {
    // Stop is checked before time, so a cancel wins, and the caller discards an interrupted
    // outcome.
    if (run.Stopped()) {
      outcome.Interrupted = true;
      break;
    }
    if (run.OutOfTime(started)) {
      outcome.TimedOut = true;
      break;
    }
    std::string error;
    bool holds = false;
    try {
      if (!check.Bind(context, bindings)) continue;
      holds = check.Holds(assertion.Expression->Root(), context, bindings);
    } catch (const Exception& e) {
      // An evaluation error counts as a failure, and its message is appended to the firing text.
      error = " (ошибка вычисления: " + e.Message() + ")";
    }
    if (holds) {
      ++outcome.Passed;
      continue;
    }
    ++outcome.Failed;
    // Failures beyond the cap are still counted but not shown.
    if (shown >= run.ViolationsShown()) continue;
    // The renderer takes the formula once, before the first firing.
    if (shown++ == 0) run.Emit(kRecordFormula, 0, 0, "", assertion.Test);
    run.Emit(kRecordFiring, 0, 0, assertion.Id, assertion.Message + error);
    // One variable record follows the firing for each binding.
    for (const TVariableBinding& binding : bindings)
      run.Emit(kRecordVariable, 0, 0, "", binding.Variable->Name,
               VariableJson(space.Set(), binding));
  }
  return outcome;
}

// Example: "8_threads" matches, but "_threads", "8x_threads" and "8_threads2" do not. Digits must
// fill everything before the first underscore.
bool IsThreadsLine(std::string_view id) {
  const size_t underscore = id.find('_');
  if (underscore == std::string_view::npos || underscore == 0 || id.substr(underscore) != "_threads")
    return false;
  return std::all_of(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(underscore),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// ---- Users' own formulas -----------------------------------------------------

// Names for the concepts of a formula that the protocol's variable pattern
// accepts: the local name, made unique.
std::map<std::string, std::string> ProtocolNames(const std::string& itemConcept,
                                                 const std::vector<std::string>& concepts) {
  // taken holds the names already given out, so two concepts that share a local name get distinct
  // names.
  std::map<std::string, std::string> names;
  std::set<std::string> taken;
  auto name = [&](const std::string& conceptName) {
    // A concept seen a second time keeps its first name.
    if (names.count(conceptName) != 0) return;
    // Without a colon, find returns npos and npos + 1 wraps to 0, so the whole name is used.
    std::string local = conceptName.substr(conceptName.find(':') + 1);
    std::string clean;
    for (char c : local) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
      // Letters and '_' are kept anywhere, while digits, '-' and '.' are kept only after the first
      // character. Everything else becomes '_'. Example: "ns:1a b" gives "_a_b".
      clean += letter || (other && !clean.empty()) ? c : '_';
    }
    if (clean.empty()) clean = "_";
    std::string unique = clean;
    // Example: once "x" is taken, the next x becomes "x_2", then "x_3".
    for (int n = 2; !taken.insert(unique).second; ++n) unique = clean + "_" + std::to_string(n);
    names[conceptName] = unique;
  };
  // The item's concept is named first, so it keeps the plain name when it shares a local name with
  // another concept.
  name(itemConcept);
  for (const std::string& conceptName : concepts) name(conceptName);
  return names;
}

void CollectConceptSpans(const TExprNode& node, std::vector<const TExprNode*>& spans) {
  if (node.Kind == TExprNode::TKind::Concept) spans.push_back(&node);
  for (const auto& arg : node.Args) CollectConceptSpans(*arg, spans);
}

// The formula with each concept written as "$" + its protocol name.
std::string ProtocolFormula(const TExpression& expression,
                            const std::map<std::string, std::string>& names) {
  std::vector<const TExprNode*> spans;
  CollectConceptSpans(expression.Root(), spans);
  // Sorting by start lets the text be copied once, from left to right.
  std::sort(spans.begin(), spans.end(),
            [](const TExprNode* a, const TExprNode* b) { return a->TextStart < b->TextStart; });
  const std::string& text = expression.Text();
  std::string result;
  size_t done = 0;
  for (const TExprNode* span : spans) {
    // The text between the previous span and this one is copied unchanged.
    result.append(text, done, span->TextStart - done);
    result += "$" + names.at(span->Name);
    done = span->TextEnd;
  }
  // Appends the tail after the last span, or the whole text when the formula has no concepts.
  result.append(text, done, std::string::npos);
  return result;
}

}  // namespace

std::vector<TTestGroup> ResolveSelection(const TLibrary& library, std::string_view selection,
                                         std::vector<std::string>& notes) {
  std::vector<TTestGroup> groups;
  std::set<std::string> excluded;
  // The group "#" lines go to: a set's after its "=" line, else the group
  // of the assertion's role.
  long setGroup = -1;
  // "#" lines outside a set are grouped by the assertion's first role. An assertion without roles
  // goes to a group titled with the empty string.
  std::map<std::string, size_t> roleGroups;
  for (std::string line : SplitText(selection, '\n')) {
    // Lines may end with CR LF, so the CR is dropped before any comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '^') {
      const std::string id = line.substr(1);
      // Exclusions are applied only after all lines are read, so a "^" line removes its assertion
      // from every group, wherever the line stands.
      if (!IsThreadsLine(id)) excluded.insert(id);
      continue;
    }
    if (line[0] == '=') {
      groups.push_back({line.substr(1), {}});
      // Following "#" lines join this set until the next "=" line or role line.
      setGroup = static_cast<long>(groups.size()) - 1;
      continue;
    }
    if (line[0] == '#') {
      const std::string id = line.substr(1);
      const TAssertion* assertion = library.FindAssertion(id);
      // An unknown id is noted, skipped, and makes no group.
      if (assertion == nullptr) {
        notes.push_back("Соотношение " + id + " не найдено в библиотеке таксономии");
        continue;
      }
      size_t group = 0;
      if (setGroup >= 0) {
        group = static_cast<size_t>(setGroup);
      } else {
        const std::string role = assertion->Roles.empty() ? std::string() : assertion->Roles.front();
        // Example: two "#" lines whose assertions share first role R go into one group, made at
        // the first of them. A role line R still makes a separate group.
        auto [it, added] = roleGroups.emplace(role, groups.size());
        if (added) groups.push_back({role, {}});
        group = it->second;
      }
      groups[group].Assertions.push_back(assertion);
      continue;
    }
    // Any other line names a role and ends the current set.
    setGroup = -1;
    const std::vector<std::string>& roles = library.Roles();
    if (std::find(roles.begin(), roles.end(), line) == roles.end()) {
      notes.push_back("Роль \"" + line + "\" не найдена в библиотеке таксономии");
      continue;
    }
    groups.push_back({line, library.AssertionsOfRole(line)});
  }
  // Within a group only the first occurrence of an assertion is kept. An assertion in two groups
  // stays in both, and groups left empty are kept.
  for (TTestGroup& group : groups) {
    std::vector<const TAssertion*> kept;
    for (const TAssertion* assertion : group.Assertions)
      if (excluded.count(assertion->Id) == 0 &&
          std::find(kept.begin(), kept.end(), assertion) == kept.end())
        kept.push_back(assertion);
    group.Assertions = std::move(kept);
  }
  return groups;
}

void RunAssertionTests(TFactSet& facts, const TLibrary& library,
                       const std::vector<std::string>& libraryProblems,
                       std::string_view selection, const TValidationLimits& limits,
                       const TRecordSink& sink) {
  TRun run(limits, sink);
  // Any library or structure problem ends the run before any assertion is checked: only the errors
  // and the closing record are sent.
  std::vector<std::string> errors = libraryProblems;
  for (std::string& problem : CheckStructure(facts, &library)) errors.push_back(std::move(problem));
  if (!errors.empty()) {
    for (const std::string& error : errors) run.Emit(kRecordValidationError, 0, 0, error, "");
    run.End();
    return;
  }
  std::vector<std::string> notes;
  const std::vector<TTestGroup> groups = ResolveSelection(library, selection, notes);
  for (const std::string& note : notes) run.Emit(kRecordNote, 0, 0, "", "", note);
  size_t total = 0;
  // total counts the assertions left after exclusion and deduplication and is the denominator of
  // every result. index runs across all groups.
  for (const TTestGroup& group : groups) total += group.Assertions.size();
  TFactSpace space(facts);
  int64_t index = 0;
  for (const TTestGroup& group : groups) {
    // A stop before a group sends nothing for it. A stop inside a group still closes it with the
    // end record below.
    if (run.Stopped()) break;
    run.Emit(kRecordRoleBegin, 0, 0, group.Title, "");
    int64_t passed = 0;
    int64_t violations = 0;
    for (const TAssertion* assertion : group.Assertions) {
      if (run.Stopped()) break;
      const TOutcome outcome = CheckAssertion(run, space, *assertion);
      // A check cut short by a stop counts for nothing.
      if (outcome.Interrupted) break;
      passed += outcome.Passed;
      violations += outcome.Failed;
      // A timeout outranks failures. Otherwise a failed assertion reports its own severity, and
      // one with no failures reports OK.
      const char* result = outcome.TimedOut ? "TIMEOUT" : outcome.Failed > 0 ? assertion->Severity() : "OK";
      run.Emit(kRecordResult, ++index, static_cast<int64_t>(total), assertion->Id, result);
    }
    // The number and count fields carry the group's passed and failed context counts.
    run.Emit(kRecordRoleEnd, passed, violations, "", "");
  }
  run.End();
}

void RunFormulaTests(TFactSet& facts, const TCalculateItems& items, const TSynonyms* synonyms,
                     const TValidationLimits& limits, const TRecordSink& sink) {
  TRun run(limits, sink);
  TFactSpace space(facts);
  run.Emit(kRecordRoleBegin, 0, 0, kFormulaTestsTitle, "");
  int64_t passed = 0;
  int64_t violations = 0;
  // Stop is checked before each item as well as before each fact.
  for (int i = 0; i < items.Count() && !run.Stopped(); ++i) {
    const TCalculateItem& item = *items.GetItem(i);
    // Example: model M and concept c give the id "M#c".
    const std::string id = item.Model + "#" + item.Concept;
    const std::string title = item.FormulaText.empty() ? item.ActiveFormula : item.FormulaText;
    // Synonyms take part in binding and evaluation only for flagged items. Other items get null.
    const TSynonyms* used = item.CorrectFormulas ? synonyms : nullptr;
    int64_t failed = 0;
    int64_t held = 0;
    int64_t shown = 0;
    bool interrupted = false;
    bool timedOut = false;
    std::shared_ptr<const TExpression> formula;
    try {
      formula = TExpression::Parse(item.ActiveFormula);
    } catch (const EFormulaError& e) {
      ++failed;
      if (run.ViolationsShown() > 0) {
        run.Emit(kRecordFormula, 0, 0, "", item.ActiveFormula);
        run.Emit(kRecordFiring, 0, 0, id, title + " (" + e.Message() + ")");
      }
    }
    if (formula != nullptr) {
      const std::map<std::string, std::string> names = ProtocolNames(item.Concept, formula->Concepts());
      const TItemPattern pattern(item);
      const double started = run.Now();
      for (size_t fact : std::vector<size_t>(space.FactsOf(item.Concept))) {
        const size_t context = space.Set().Facts[fact].Context;
        // Facts in contexts the item's pattern rejects are skipped before the stop and time checks
        // and count neither way.
        if (!pattern.Matches(space.Set().Contexts[context])) continue;
        if (run.Stopped()) {
          interrupted = true;
          break;
        }
        if (run.OutOfTime(started)) {
          timedOut = true;
          break;
        }
        std::string firingTitle = title;
        bool holds = false;
        try {
          TContextScope scope(space, context, used);
          const TExprValue value = space.ValueOf(fact);
          // The fact's value must equal the formula's value in the fact's context. An error leaves
          // holds false and is named in the firing title.
          holds = CompareValues(TExprOp::Eq, value, Evaluate(*formula, scope));
        } catch (const Exception& e) {
          firingTitle += " (ошибка вычисления: " + e.Message() + ")";
        }
        if (holds) {
          ++held;
          continue;
        }
        ++failed;
        if (shown >= run.ViolationsShown()) continue;
        // Shown once per item as "$item eq formula", with each concept replaced by its protocol
        // name.
        if (shown++ == 0)
          run.Emit(kRecordFormula, 0, 0, "",
                   "$" + names.at(item.Concept) + " eq " + ProtocolFormula(*formula, names));
        run.Emit(kRecordFiring, 0, 0, id, firingTitle);
        run.Emit(kRecordVariable, 0, 0, "", names.at(item.Concept),
                 FactsJson({ShownFact(space.Set(), fact)}, false));
        for (const std::string& conceptName : formula->Concepts()) {
          if (conceptName == item.Concept) continue;
          // Bound in the same context as the evaluation. A concept with no fact is shown as an
          // empty value.
          const size_t bound = space.BindFact(conceptName, context, used);
          const TShownFact shownFact = bound == kNoFact ? ShownValue(conceptName, TExprValue())
                                                        : ShownFact(space.Set(), bound);
          run.Emit(kRecordVariable, 0, 0, "", names.at(conceptName), FactsJson({shownFact}, false));
        }
      }
    }
    // An interrupted item gets no result and its counts are dropped, but the group still gets its
    // end record.
    if (interrupted) break;
    passed += held;
    violations += failed;
    // A timeout outranks failure, and any failure, a parse error included, gives ERROR.
    run.Emit(kRecordResult, i + 1, items.Count(), id,
             timedOut ? "TIMEOUT" : failed > 0 ? "ERROR" : "OK");
  }
  run.Emit(kRecordRoleEnd, passed, violations, "", "");
  run.End();
}

}  // namespace tarq
