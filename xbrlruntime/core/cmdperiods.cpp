// What the grid asks of a model beside its facts: the values of its cells'
// period expressions for a period's variables, and the members of an open
// axis that the place's data already holds, with columns taken from other
// facts of each member.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "core/words.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/exprevaluator.h"
#include "xbrlruntime/core/factstore.h"
#include "xbrlruntime/core/modelcoverage.h"
#include "xbrlruntime/core/modelperiods.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

// "expression=value" for each distinct period expression of the model's
// cells that the variables resolve; values are dd.mm.yyyy or two such
// dates joined by "-", never ISO (the client splits at the first "-").
// Without variables the model's own, given at its upload, serve.
void GetPeriods(TCommand& c) {
  const std::string model = c.In.ReadString();
  TStringList variables;
  c.In.ReadStrings(variables);
  TStringList periods;
  if (auto db = c.OpenForReading()) {
    TSqlStatement select(*db, "SELECT xml, variables FROM models WHERE key = ?");
    select.Bind(1, model);
    if (select.Step()) {
      if (variables.Count() == 0) variables.SetText(select.Text(1));
      TMemoryStream xml;
      xml.WriteBuffer(select.Blob(0), select.Bytes(0));
      xml.SetPosition(0);
      const TModelCoverage coverage = ReadModelCoverage(xml, variables);
      for (const std::string& expression : coverage.PeriodExpressions)
        if (std::optional<std::string> value = ResolvePeriodExpression(expression, variables))
          periods.Add(expression + "=" + *value);
    }
  }
  c.Out.WriteStrings(&periods);
}

// The period date of a data place: the folder above its kind folder
// (".../ОГРН/31.12.2024/kind/data.xbrldb"); 0 when that is no date.
TDateTime PlaceDate(const std::string& dataFile) {
  const std::filesystem::path period = std::filesystem::path(dataFile).parent_path().parent_path();
  try {
    return TextToDate(period.filename().string());
  } catch (const EConvertError&) {
    return 0;
  }
}

TDateTime ContextDate(const TStoreContext& context) {
  return context.Period.Instant != 0 ? context.Period.Instant : context.Period.EndDate;
}

// Tabs and line breaks would split a column or a line of the answer.
std::string OneColumn(std::string text) {
  for (char& ch : text)
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  return text;
}

// Concepts read in the member's contexts: the one of the place's period
// when there is one, else the latest.
class TMemberScope : public TExprScope {
 public:
  TMemberScope(const TFactSet& facts, const std::vector<size_t>& contexts, TDateTime date)
      : facts_(facts), contexts_(contexts), date_(date) {}

  TExprValue Variable(const std::string& name) override {
    throw EEvaluationError("Переменная $" + name + " не определена");
  }

  TExprValue Concept(const std::string& conceptName) override {
    const TStoreFact* best = nullptr;
    TDateTime bestDate = 0;
    for (const TStoreFact& fact : facts_.Facts) {
      if (fact.Concept != conceptName) continue;
      if (std::find(contexts_.begin(), contexts_.end(), fact.Context) == contexts_.end()) continue;
      const TDateTime date = ContextDate(facts_.Contexts[fact.Context]);
      const bool current = date_ != 0 && date == date_;
      const bool bestCurrent = best != nullptr && date_ != 0 && bestDate == date_;
      if (best == nullptr || (current && !bestCurrent) || (!bestCurrent && date > bestDate)) {
        best = &fact;
        bestDate = date;
      }
    }
    return best == nullptr ? TExprValue() : FactValue(best->Value, best->Unit, best->Decimals);
  }

 private:
  const TFactSet& facts_;
  const std::vector<size_t>& contexts_;
  TDateTime date_;
};

// A map's column for the member: "@" is the member; anything else a formula
// whose concepts are read in the member's contexts. A map that does not
// parse or evaluate gives an empty column: the dictionary is a convenience
// and must not stop the user's work.
std::string MapColumn(const std::string& map, const TFactSet& facts,
                      const std::vector<size_t>& contexts, TDateTime date,
                      const std::string& member) {
  if (map == "@") return member;
  try {
    std::shared_ptr<const TExpression> expression = TExpression::Parse(map);
    TMemberScope scope(facts, contexts, date);
    return OneColumn(Evaluate(*expression, scope).AsText());
  } catch (const Exception&) {
    return {};
  }
}

bool IsPlaceholder(const std::string& member) {
  return member.empty() || member == "НП" || member == "#" || member == "##";
}

// Members of the axis over the place's contexts (of those holding a fact of
// the concept, when given); with no axis, the values of the concept's facts.
void ListTaxisMembers(TCommand& c) {
  const std::string axis = c.In.ReadString();
  const std::string conceptName = c.In.ReadString();
  TStringList maps;
  c.In.ReadStrings(maps);
  TStringList answer;
  auto db = c.OpenForReading();
  if (db == nullptr || (axis.empty() && conceptName.empty())) {
    c.Out.WriteStrings(&answer);
    return;
  }
  const TFactSet facts =
      axis.empty() ? LoadFactsBeside(*db, conceptName) : LoadDimensionFacts(*db, axis);
  // Member -> its contexts.
  std::map<std::string, std::vector<size_t>> members;
  if (axis.empty()) {
    for (const TStoreFact& fact : facts.Facts)
      if (fact.Concept == conceptName && !IsPlaceholder(fact.Value))
        members[OneColumn(fact.Value)].push_back(fact.Context);
  } else {
    // Columns read every context of the member; the concept only decides
    // which members are listed.
    std::set<std::string> listed;
    for (const TStoreFact& fact : facts.Facts) {
      const TStoreDimension* dimension = facts.Contexts[fact.Context].FindDimension(axis);
      if (dimension == nullptr || IsPlaceholder(dimension->Member)) continue;
      const std::string member = OneColumn(dimension->Member);
      std::vector<size_t>& contexts = members[member];
      if (contexts.empty() || contexts.back() != fact.Context) contexts.push_back(fact.Context);
      if (conceptName.empty() || fact.Concept == conceptName) listed.insert(member);
    }
    std::erase_if(members, [&](const auto& entry) { return listed.count(entry.first) == 0; });
  }
  const TDateTime date = PlaceDate(c.Place);
  for (const auto& [member, contexts] : members) {
    std::string columns;
    if (maps.Count() == 0) {
      columns = member;
    } else {
      for (int m = 0; m < maps.Count(); ++m) {
        if (m > 0) columns += '\t';
        columns += MapColumn(maps[m], facts, contexts, date, member);
      }
    }
    answer.Add(member + "=" + columns);
  }
  c.Out.WriteStrings(&answer);
}

constexpr TCommandInfo kCommands[] = {
    {"GET_PERIODS", TPlaceKind::DataFile, GetPeriods},
    {"LIST_TAXIS_MEMBERS", TPlaceKind::DataFile, ListTaxisMembers},
};

}  // namespace

std::span<const TCommandInfo> PeriodCommands() { return kCommands; }

}  // namespace tarq
