/*
 * Builds the one-line progress records of validation jobs and the JSON describing facts as the
 * renderer shows them. ProgressRecord writes the kind, then appends five fields through
 * AppendField; ShownFact resolves a fact's context into display strings, with PeriodText
 * formatting dates; FactsJson serialises those shown facts.
 */
#include "xbrlruntime/core/progressrecords.h"

#include <nlohmann/json.hpp>

#include "core/words.h"
#include "xbrlruntime/core/factstore.h"

namespace tarq {

namespace {

constexpr char kSeparator = '\b';

void AppendField(std::string& line, std::string_view text) {
  line += kSeparator;
  // Blanking line breaks and the separator keeps every record at exactly six fields on one line.
  for (char c : text) line += c == '\r' || c == '\n' || c == kSeparator ? ' ' : c;
}

std::string PeriodText(const TPeriod& period) {
  // An instant wins over start and end; a context with no dates gives an empty period.
  if (period.Instant != 0) return DateToIsoText(period.Instant);
  if (period.StartDate == 0 && period.EndDate == 0) return {};
  return DateToIsoText(period.StartDate) + ".." + DateToIsoText(period.EndDate);
}

nlohmann::json FactObject(const TShownFact& fact) {
  return nlohmann::json{{"value", fact.Value},   {"contextId", fact.ContextId},
                        {"concept", fact.Concept}, {"period", fact.Period},
                        {"info", fact.Info}};
}

}  // namespace

std::string ProgressRecord(int kind, int64_t number, int64_t count, std::string_view id,
                           std::string_view text, std::string_view data) {
  std::string line = std::to_string(kind);
  AppendField(line, std::to_string(number));
  AppendField(line, std::to_string(count));
  AppendField(line, id);
  AppendField(line, text);
  AppendField(line, data);
  return line;
}

TShownFact ShownFact(const TFactSet& set, size_t fact) {
  const TStoreFact& item = set.Facts[fact];
  const TStoreContext& context = set.Contexts[item.Context];
  TShownFact shown;
  shown.Value = item.Value;
  // A StoredId of 0 yields an empty context id.
  shown.ContextId = context.StoredId != 0 ? StoredContextId(context.StoredId) : std::string();
  shown.Concept = item.Concept;
  shown.Period = PeriodText(context.Period);
  // The hint appears only with a unit; decimals are added after it only when present.
  if (!item.Unit.empty())
    shown.Info = "Единица " + item.Unit + (item.Decimals.empty() ? "" : ", точность " + item.Decimals);
  return shown;
}

std::string FactsJson(const std::vector<TShownFact>& facts, bool sequence) {
  // Texts that are not UTF-8 are mended rather than refused: a rejected
  // text would end the user's run.
  constexpr auto kMend = nlohmann::json::error_handler_t::replace;
  // A sequence of one fact still dumps as a one-element array; an empty vector gives "[]".
  if (!sequence && facts.size() == 1) return FactObject(facts.front()).dump(-1, ' ', false, kMend);
  nlohmann::json array = nlohmann::json::array();
  for (const TShownFact& fact : facts) array.push_back(FactObject(fact));
  return array.dump(-1, ' ', false, kMend);
}

}  // namespace tarq
