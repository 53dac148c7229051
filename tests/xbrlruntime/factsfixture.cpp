/*
 * Builds the places and fact sets that the fact tests share. UploadModel sends the model through
 * the runtime's PUT_MODEL_STREAM call, with version "1.0" and a report-end variable. Context and
 * Add assemble a TFactSet in memory, and Store writes it straight into the place's database inside
 * one committed transaction. Describe flattens a fact set into sorted text lines, so a test can
 * compare the whole store (DescribeAll) or a parsed instance document (DescribeXml) with one
 * expected string.
 */
#include "tests/xbrlruntime/factsfixture.h"

#include <algorithm>

#include "core/words.h"
#include "xbrlruntime/core/factstore.h"
#include "xbrlruntime/core/instancexml.h"
#include "xbrlruntime/core/placedb.h"
#include "xbrlruntime/core/sqlitedb.h"
#include "xbrlruntime/core/texts.h"

namespace tarq::test {

// Rows 3 and 4 both write dem:Costs. Row 4's member is the axis default, so the facts it covers
// are stored with no KindAxis at all.
const char kFactsModel[] =
    R"(<fastgrid xmlns:dem="http://www.tarq.example/xbrl/demo">)"
    R"(<styles><style id="1" itype="1"/><style id="2" itype="2" unit="RUB" decimals="2"/></styles>)"
    R"(<cells>)"
    R"(<cell row="1" col="2" style="1" concept="dem:CompanyName" period="@date" pt="instant"/>)"
    R"(<cell row="2" col="2" style="2" concept="dem:Revenue" period="@yb-@date" pt="duration" )"
    R"(scenario_1="dem:CounterpartyAxis=*"/>)"
    R"(<cell row="3" col="2" style="2" concept="dem:Costs" period="@yb-@date" pt="duration" )"
    R"(scenario_1="dem:KindAxis=dem:Main"/>)"
    R"(<cell row="4" col="2" style="2" concept="dem:Costs" period="@yb-@date" pt="duration" )"
    R"(scenario_1="dem:KindAxis=dem:AllKinds"/>)"
    R"(<cell row="5" col="2" style="2" concept="dem:Debt" pt="instant"/>)"
    R"(</cells><dimensionDefaults>)"
    R"(<dem:CounterpartyAxis>dem:AllParties</dem:CounterpartyAxis>)"
    R"(<dem:KindAxis>dem:AllKinds</dem:KindAxis></dimensionDefaults></fastgrid>)";

void FactsTest::UploadModel(const std::string& key, const std::string& xml) {
  TCall call("PUT_MODEL_STREAM", Place());
  call.Args().WriteString(key);
  call.Args().WriteString("1.0");
  TStringList variables;
  // The model's @date periods resolve against this end date, which is why facts at kDate and kYear
  // are the ones F1 covers.
  variables.Add("refPeriodEnd=2024-12-31");
  call.Args().WriteStrings(&variables);
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  call.Args().WriteStream(stream);
  RunQuiet(call);
}

TStoreContext FactsTest::Context(const std::string& period,
                                 const std::vector<std::string>& scenario) {
  TStoreContext context;
  context.Entity = "http://www.cbr.ru#1027700000001";
  const std::vector<std::string> parts = SplitText(period, ':');
  // A first part of "i" makes an instant from parts[1]; anything else makes a duration from
  // parts[1] to parts[2].
  if (parts[0] == "i") {
    context.Period.Instant = TextToDate(parts[1]);
  } else {
    context.Period.StartDate = TextToDate(parts[1]);
    context.Period.EndDate = TextToDate(parts[2]);
  }
  for (const std::string& entry : scenario) {
    const size_t equals = entry.find('=');
    // Splitting at the first '=' leaves any later '=' inside the member. The third field, left
    // empty, is the typed element, which the signature test sets by hand.
    context.Scenario.push_back({entry.substr(0, equals), entry.substr(equals + 1), ""});
  }
  return context;
}

void FactsTest::Add(TFactSet& set, const TStoreContext& context, const std::string& conceptName,
                    const std::string& value, const std::string& modelKey) {
  const size_t index = set.AddContext(context);
  // Only a value starting with a digit counts as a number. Such a value gets unit RUB with
  // decimals "2" and registers the RUB measure; any other value is stored without a unit.
  const bool number = !value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) != 0);
  if (number) set.Units["RUB"] = "iso4217:RUB";
  set.Namespaces["dem"] = "http://www.tarq.example/xbrl/demo";
  set.Facts.push_back({index, conceptName, value, number ? "RUB" : "", number ? "2" : "", modelKey, 0});
}

std::unique_ptr<TSqlDatabase> FactsTest::Open() { return OpenPlaceForWriting(Place()); }

void FactsTest::Store(const TFactSet& set) {
  auto db = Open();
  TSqlTransaction transaction(*db);
  StoreFacts(*db, set, Now());
  transaction.Commit();
}

std::string FactsTest::Describe(const TFactSet& set) {
  std::vector<std::string> lines;
  for (const TStoreFact& fact : set.Facts) {
    // at() throws for a fact whose context index lies outside the set.
    const TStoreContext& context = set.Contexts.at(fact.Context);
    std::string line = fact.Concept + "@" + PeriodValueText(context.Period);
    for (const TStoreDimension& d : context.Scenario) line += "[" + d.Dimension + "=" + d.Member + "]";
    lines.push_back(line + "=" + fact.Value);
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string FactsTest::DescribeXml(const std::string& xml) {
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream.SetPosition(0);
  return Describe(ReadInstanceDocument(stream));
}

std::string FactsTest::DescribeAll() {
  auto db = Open();
  return Describe(LoadAllFacts(*db));
}

}  // namespace tarq::test
