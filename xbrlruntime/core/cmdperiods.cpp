// What the grid asks of a model beside its facts: the values of its cells'
// period expressions for a period's variables, and the members of an open
// axis that the place's data already holds, with columns taken from other
// facts of each member.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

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

bool IsPlaceholder(const std::string& member) {
  return member.empty() || member == "НП" || member == "#" || member == "##";
}

// The members found, in order, and for each the facts its columns read: of
// a concept, the one in a context of the member whose date is the place's
// period, else the latest.
class TMembers {
 public:
  TMembers(const TFactSet& facts, TDateTime date)
      : facts_(facts), date_(date), contextMember_(facts.Contexts.size(), -1) {}

  void Assign(size_t context, const std::string& member) {
    auto [it, added] = ids_.emplace(member, static_cast<int>(ids_.size()));
    contextMember_[context] = it->second;
  }
  void Drop(const std::set<std::string>& kept) {
    std::erase_if(ids_, [&](const auto& entry) { return kept.count(entry.first) == 0; });
  }
  const std::map<std::string, int>& Ids() const { return ids_; }

  const TStoreFact* Fact(const std::string& conceptName, int member) {
    auto [it, added] = best_.try_emplace(conceptName);
    std::vector<const TStoreFact*>& best = it->second;
    if (added) {
      best.assign(contextMember_.size(), nullptr);
      for (const TStoreFact& fact : facts_.Facts) {
        const int owner = contextMember_[fact.Context];
        if (fact.Concept != conceptName || owner < 0) continue;
        const TStoreFact*& chosen = best[static_cast<size_t>(owner)];
        if (chosen == nullptr || Better(fact, *chosen)) chosen = &fact;
      }
    }
    return member >= 0 && static_cast<size_t>(member) < best.size() ? best[static_cast<size_t>(member)]
                                                                      : nullptr;
  }

 private:
  bool Better(const TStoreFact& a, const TStoreFact& b) const {
    const TDateTime dateA = ContextDate(facts_.Contexts[a.Context]);
    const TDateTime dateB = ContextDate(facts_.Contexts[b.Context]);
    const bool currentA = date_ != 0 && dateA == date_;
    const bool currentB = date_ != 0 && dateB == date_;
    if (currentA != currentB) return currentA;
    return dateA > dateB;
  }

  const TFactSet& facts_;
  TDateTime date_;
  std::map<std::string, int> ids_;
  std::vector<int> contextMember_;
  std::unordered_map<std::string, std::vector<const TStoreFact*>> best_;
};

class TMemberScope : public TExprScope {
 public:
  TMemberScope(TMembers& members, int member) : members_(members), member_(member) {}

  TExprValue Variable(const std::string& name) override {
    throw EEvaluationError("Переменная $" + name + " не определена");
  }

  TExprValue Concept(const std::string& conceptName) override {
    const TStoreFact* fact = members_.Fact(conceptName, member_);
    return fact == nullptr ? TExprValue() : FactValue(fact->Value, fact->Unit, fact->Decimals);
  }

 private:
  TMembers& members_;
  int member_;
};

// Members of the axis over the place's contexts (of those holding a fact of
// the concept, when given); with no axis, the values of the concept's facts.
// A map's column: "@" is the member, anything else a formula over the
// member's facts. A map that does not parse or evaluate gives an empty
// column: the dictionary is a convenience and must not stop the user's work.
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
  TMembers members(facts, PlaceDate(c.Place));
  if (axis.empty()) {
    for (const TStoreFact& fact : facts.Facts)
      if (fact.Concept == conceptName && !IsPlaceholder(fact.Value))
        members.Assign(fact.Context, OneColumn(fact.Value));
  } else {
    // Columns read every context of the member; the concept only decides
    // which members are listed.
    std::set<std::string> listed;
    for (const TStoreFact& fact : facts.Facts) {
      const TStoreDimension* dimension = facts.Contexts[fact.Context].FindDimension(axis);
      if (dimension == nullptr || IsPlaceholder(dimension->Member)) continue;
      const std::string member = OneColumn(dimension->Member);
      members.Assign(fact.Context, member);
      if (conceptName.empty() || fact.Concept == conceptName) listed.insert(member);
    }
    members.Drop(listed);
  }
  std::vector<std::shared_ptr<const TExpression>> formulas;
  for (int m = 0; m < maps.Count(); ++m) {
    try {
      formulas.push_back(maps[m] == "@" ? nullptr : TExpression::Parse(maps[m]));
    } catch (const EFormulaError&) {
      formulas.push_back(nullptr);
    }
  }
  for (const auto& [member, id] : members.Ids()) {
    std::string columns = maps.Count() == 0 ? member : std::string();
    for (int m = 0; m < maps.Count(); ++m) {
      if (m > 0) columns += '\t';
      if (maps[m] == "@") {
        columns += member;
      } else if (formulas[static_cast<size_t>(m)] != nullptr) {
        try {
          TMemberScope scope(members, id);
          columns += OneColumn(Evaluate(*formulas[static_cast<size_t>(m)], scope).AsText());
        } catch (const Exception&) {
        }
      }
    }
    answer.Add(member + "=" + columns);
  }
  c.Out.WriteStrings(&answer);
}

constexpr TCommandInfo kPeriodCommands[] = {
    {"GET_PERIODS", TPlaceKind::DataFile, GetPeriods},
    {"LIST_TAXIS_MEMBERS", TPlaceKind::DataFile, ListTaxisMembers},
};

}  // namespace

std::span<const TCommandInfo> PeriodCommands() { return kPeriodCommands; }

}  // namespace tarq
