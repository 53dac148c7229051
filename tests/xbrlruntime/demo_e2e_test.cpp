// The demo configuration end to end through process2, as the system drives
// the runtime: its library and forms uploaded, pages saved, recalculated
// with the library's formulas and saved again, open-axis members listed,
// the roles validated and the protocol's records read, the output file made.
#include <fstream>
#include <sstream>

#include "core/instance.h"
#include "platform/codepage.h"
#include "tests/xbrlruntime/jobsfixture.h"
#include "xbrlruntime/core/instancexml.h"

namespace tarq::test {
namespace {

// Drives a full reporting cycle against the demo configuration read from disk. SetUp uploads the
// demo library and three forms. The test then saves each page, recalculates its totals with
// library assertions, reloads it and checks the stored values. SavePage opens a delete with
// DELETE_MODEL_FACTS and passes its token to one final PUT_MODEL_FACTS. LoadPage fetches a page
// with ^GET_XBRL, and Recalculate runs a calculation on a loaded page and saves the returned
// document. The later steps use the pages saved earlier: members are listed, role tests run and
// their protocol is rendered, and the output file is validated and exported.
std::string DemoFile(const std::string& name) {
  std::ifstream file(std::string(TARQ_TEST_DATA) + "/../../demo/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // A missing or unreadable file yields empty text. The check marks the test failed, but the empty
  // string is still returned.
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// The form as the client uploads it: UTF-8, without its declaration.
std::string ModelXml(const std::string& form) {
  std::string xml = Cp1251ToUtf8(DemoFile(form));
  // The form is converted from code page 1251 first. Only the text after the first "?>" is then
  // kept.
  return xml.substr(xml.find("?>") + 2);
}

class DemoEndToEnd : public JobsTest {
 protected:
  void SetUp() override {
    UploadLibrary("demo.lib", DemoFile("demo.lib"));
    // Each form is uploaded under its model key BAL, PNL or RCV. Later calls use these keys to
    // name the page.
    for (const auto& [key, form] : {std::pair{"BAL", "forms/bal.xmlm"}, std::pair{"PNL", "forms/pnl.xmlm"},
                                    std::pair{"RCV", "forms/rcv.xmlm"}})
      UploadModel(key, ModelXml(form));
  }

  // The client's save of a page: DELETE_MODEL_FACTS, one block, the last.
  void SavePage(const std::string& model, TStream& xml) {
    TCall begin("DELETE_MODEL_FACTS", Place());
    begin.Args().WriteString(model);
    begin.Args().WriteStrings(nullptr);
    begin.Args().WriteBoolean(false);
    // The token returned by the delete is handed to the put, which ties the stored block to this
    // save.
    const int32_t token = Run(begin)->Reader().ReadInteger();
    TCall put("PUT_MODEL_FACTS", Place());
    put.Args().WriteString(model);
    put.Args().WriteStream(xml);
    put.Args().WriteInteger(token);
    put.Args().WriteBoolean(true);
    RunQuiet(put);
  }

  void SavePage(const std::string& model, const TFactSet& facts) {
    TMemoryStream xml;
    WriteInstanceDocument(facts, xml);
    SavePage(model, xml);
  }

  TFactSet LoadPage(const std::string& model) {
    TCall call("^GET_XBRL", Place());
    call.Args().WriteString(model);
    call.Args().WriteStrings(nullptr);
    TMemoryStream xml;
    Run(call)->Reader().ReadStream(xml);
    // Rewinds the stream filled by ReadStream so that parsing starts at its beginning.
    xml.SetPosition(0);
    return ReadInstanceDocument(xml);
  }

  // Recalculates the page as loaded and saves the result as the client
  // does after reloading it.
  void Recalculate(const std::string& model, const TCalculateItems& items) {
    // The page is taken as the runtime stored it, not as the test built it, so the save-and-load
    // path feeds the calculation.
    const std::string result = JobsTest::Calculate(model, items, LoadPage(model));
    // A short answer here would stop the test before a broken document replaced the saved page.
    ASSERT_GT(result.size(), 100u) << result;
    TMemoryStream xml;
    xml.WriteBuffer(result.data(), static_cast<int64_t>(result.size()));
    xml.SetPosition(0);
    SavePage(model, xml);
  }

  static void Amounts(TFactSet& set, const TStoreContext& context, const std::string& model,
                      const std::vector<std::pair<const char*, const char*>>& amounts) {
    for (const auto& [conceptName, value] : amounts) {
      // The model key joins the model and the concept with a colon, for example BAL:dem:Cash.
      Add(set, context, conceptName, value, model + ":" + conceptName);
      // Overrides the decimals that Add gave each amount fact.
      set.Facts.back().Decimals = "0";
    }
  }

  static TStoreContext Debtor(const std::string& name) {
    TStoreContext context = Context(kDate);
    // Adds one scenario entry made of the axis, the debtor's name and dem:CounterpartyName, on the
    // report date.
    context.Scenario.push_back({"dem:CounterpartyAxis", name, "dem:CounterpartyName"});
    return context;
  }
};

TEST_F(DemoEndToEnd, FormsAreSavedRecalculatedValidatedAndExported) {
  // The demo library at version 1.0 is expected to be reported as current.
  TCall actual("IS_PBC_ACTUAL", Place());
  actual.Args().WriteString("demo.lib");
  actual.Args().WriteString("1.0");
  EXPECT_TRUE(Run(actual)->Reader().ReadBoolean());
  TCall roles("GET_ROLES", Place());
  TStringList roleList;
  Run(roles)->Reader().ReadStrings(roleList);
  EXPECT_EQ(roleList.Text(),
            "Бухгалтерский баланс\r\nОтчет о финансовых результатах\r\n"
            "Расшифровка дебиторской задолженности\r\n");
  TCall periods("GET_PERIODS", Place());
  periods.Args().WriteString("BAL");
  periods.Args().WriteStrings(nullptr);
  TStringList periodList;
  Run(periods)->Reader().ReadStrings(periodList);
  // The balance form has two periods, the report date and the prior year end, which is why its
  // facts use kDate and kPriorDate.
  EXPECT_EQ(periodList.Text(), "@date=31.12.2024\r\n@pye=31.12.2023\r\n");

  // The balance sheet with its totals at zero, as the client sends them
  // before a recalculation; the sources do not match the assets this year.
  TFactSet balance;
  Add(balance, Context(kDate), "dem:CompanyName", "ООО Демо", "BAL:2:3");
  Amounts(balance, Context(kDate), "BAL",
          {{"dem:FixedAssets", "500"}, {"dem:Inventories", "200"}, {"dem:Receivables", "300"},
           {"dem:Cash", "100"}, {"dem:TotalAssets", "0"}, {"dem:Equity", "700"},
           {"dem:NoncurrentLiabilities", "100"}, {"dem:CurrentLiabilities", "250"},
           {"dem:TotalEquityAndLiabilities", "0"}});
  Amounts(balance, Context(kPriorDate), "BAL",
          {{"dem:FixedAssets", "400"}, {"dem:Inventories", "150"}, {"dem:Receivables", "200"},
           {"dem:Cash", "50"}, {"dem:TotalAssets", "0"}, {"dem:Equity", "600"},
           {"dem:NoncurrentLiabilities", "100"}, {"dem:CurrentLiabilities", "100"},
           {"dem:TotalEquityAndLiabilities", "0"}});
  SavePage("BAL", balance);
  TCalculateItems totals;
  // The same two assertions are added once for each of the two balance dates.
  for (const char* period : {kDate, kPriorDate}) {
    AddItem(totals, "dem:TotalAssets", "DEM_BAL_ASSETS", period);
    AddItem(totals, "dem:TotalEquityAndLiabilities", "DEM_BAL_SOURCES", period);
  }
  Recalculate("BAL", totals);
  std::string saved = Describe(LoadPage("BAL"));
  // This year assets are 500+200+300+100 = 1100 and sources 700+100+250 = 1050. Last year both are
  // 800: 400+150+200+50 and 600+100+100.
  EXPECT_NE(saved.find("dem:TotalAssets@31.12.2024=1100\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("dem:TotalAssets@31.12.2023=800\n"), std::string::npos);
  EXPECT_NE(saved.find("dem:TotalEquityAndLiabilities@31.12.2024=1050\n"), std::string::npos);
  EXPECT_NE(saved.find("dem:TotalEquityAndLiabilities@31.12.2023=800\n"), std::string::npos);

  // The income statement: net profit 100 rolls the equity forward.
  TFactSet income;
  Amounts(income, Context(kYear), "PNL",
          {{"dem:Revenue", "1000"}, {"dem:CostOfSales", "800"}, {"dem:GrossProfit", "0"},
           {"dem:OtherIncome", "0"}, {"dem:OtherExpenses", "50"}, {"dem:IncomeTax", "50"},
           {"dem:NetProfit", "0"}});
  Amounts(income, Context(kPriorYear), "PNL",
          {{"dem:Revenue", "900"}, {"dem:CostOfSales", "700"}, {"dem:GrossProfit", "200"},
           {"dem:OtherExpenses", "50"}, {"dem:NetProfit", "150"}});
  SavePage("PNL", income);
  TCalculateItems profits;
  // Only the current year is recalculated: gross 1000 - 800 = 200, net 200 + 0 - 50 - 50 = 100.
  // The prior year already carries its totals.
  AddItem(profits, "dem:NetProfit", "DEM_PNL_NET", kYear);
  AddItem(profits, "dem:GrossProfit", "DEM_PNL_GROSS", kYear);
  Recalculate("PNL", profits);
  saved = Describe(LoadPage("PNL"));
  EXPECT_NE(saved.find("dem:GrossProfit@01.01.2024-31.12.2024=200\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("dem:NetProfit@01.01.2024-31.12.2024=100\n"), std::string::npos);

  // Receivables by debtor: an open axis of typed members; the total is
  // computed over all of them.
  TFactSet debtors;
  for (const auto& [name, taxId, amount] : {std::tuple{"ООО Альфа", "7701000001", "120"},
                                            std::tuple{"ООО Бета", "7702000002", "180"}}) {
    Add(debtors, Debtor(name), "dem:CounterpartyTaxId", taxId, "RCV:010:2");
    // The tax id is text, so its unit and decimals are cleared.
    debtors.Facts.back().Unit.clear();
    debtors.Facts.back().Decimals.clear();
    Amounts(debtors, Debtor(name), "RCV", {{"dem:ReceivableAmount", amount}});
  }
  // The total sits on the report date with no axis member.
  Amounts(debtors, Context(kDate), "RCV", {{"dem:Receivables", "0"}});
  SavePage("RCV", debtors);
  TCalculateItems receivables;
  AddItem(receivables, "dem:Receivables", "DEM_RCV_TOTAL", kDate);
  Recalculate("RCV", receivables);
  // The total is 120 + 180 = 300 over both debtors.
  EXPECT_NE(Describe(LoadPage("RCV")).find("dem:Receivables@31.12.2024=300\n"), std::string::npos);

  TCall members("LIST_TAXIS_MEMBERS", Place());
  members.Args().WriteString("dem:CounterpartyAxis");
  members.Args().WriteString("");
  TStringList maps;
  // Naming dem:CounterpartyTaxId here makes each member come back as name=value of that concept.
  maps.Add("dem:CounterpartyTaxId");
  members.Args().WriteStrings(&maps);
  TStringList memberList;
  Run(members)->Reader().ReadStrings(memberList);
  EXPECT_EQ(memberList.Text(), "ООО Альфа=7701000001\r\nООО Бета=7702000002\r\n");

  // "Проверить" of every role.
  const int32_t job = StartTests(
      "Бухгалтерский баланс\r\nОтчет о финансовых результатах\r\nРасшифровка дебиторской "
      "задолженности",
      5, 120, "demo.lib");
  // Records collects the job's protocol lines. An empty line closes them and is rendered as "end"
  // below.
  const std::vector<std::string> records = Records(job);
  // Cancelling after all records have been read is expected to report no error.
  EXPECT_EQ(Cancel(job), "");
  std::string protocol;
  for (const std::string& line : records) {
    if (line.empty()) {
      protocol += "end\n";
      continue;
    }
    const TRecord record = ParseRecord(line);
    // Each record kind is turned into a short line so the whole protocol compares as one string.
    // Kinds not handled here show their number.
    switch (record.Kind) {
      case 9: protocol += "role " + record.Id + "\n"; break;
      case 3: protocol += "  formula " + record.Text + "\n"; break;
      case 2: protocol += "  firing " + record.Id + "\n"; break;
      case 5: protocol += "    $" + record.Text + "\n"; break;
      case 1: protocol += "  " + record.Number + "/" + record.Count + " " + record.Id + " " + record.Text + "\n"; break;
      case 10: protocol += "passed " + record.Number + ", violations " + record.Count + "\n"; break;
      default: protocol += "kind " + std::to_string(record.Kind) + "\n"; break;
    }
  }
  // Only DEM_BAL_BALANCE fails, because this year's assets of 1100 and sources of 1050 differ. The
  // n/8 numbering runs across all three roles.
  EXPECT_EQ(protocol,
            "role Бухгалтерский баланс\n"
            "  1/8 DEM_BAL_ASSETS OK\n"
            "  2/8 DEM_BAL_SOURCES OK\n"
            "  formula $assets eq $sources\n"
            "  firing DEM_BAL_BALANCE\n"
            "    $assets\n"
            "    $sources\n"
            "  3/8 DEM_BAL_BALANCE ERROR\n"
            "  4/8 DEM_NAME OK\n"
            "  5/8 DEM_BAL_EQUITY_ROLL OK\n"
            "passed 7, violations 1\n"
            "role Отчет о финансовых результатах\n"
            "  6/8 DEM_PNL_GROSS OK\n"
            "  7/8 DEM_PNL_NET OK\n"
            "passed 4, violations 0\n"
            "role Расшифровка дебиторской задолженности\n"
            "  8/8 DEM_RCV_TOTAL OK\n"
            "passed 1, violations 0\n"
            "end\n");
  // records[5] is the $assets line under the failing firing. Its data carries that variable's fact
  // value and period.
  const TRecord assets = ParseRecord(records[5]);
  EXPECT_NE(assets.Data.find(R"("value":"1100")"), std::string::npos) << assets.Data;
  EXPECT_NE(assets.Data.find(R"("period":"2024-12-31")"), std::string::npos);

  TCall validate("VALIDATE", Place());
  TStringList problems;
  Run(validate)->Reader().ReadStrings(problems);
  // An empty list means validation reported no problems.
  EXPECT_EQ(problems.Text(), "");

  TCall out("^GET_OUT_XBRL", Place());
  out.Args().WriteStrings(nullptr);
  out.Args().WriteBoolean(false);
  out.Args().WriteBoolean(false);
  // The schema reference to be written into the output file.
  out.Args().WriteString("http://www.tarq.example/xbrl/demo/2024/demo-annual.xsd");
  TMemoryStream file;
  Run(out)->Reader().ReadStream(file);
  file.SetPosition(0);
  const TFactSet exported = ReadInstanceDocument(file);
  // The receivables at the report date are one fact of two forms.
  EXPECT_EQ(exported.Facts.size(), 19 + 12 + 5 - 1u) << Describe(exported);
  EXPECT_NE(Describe(exported).find("dem:CounterpartyTaxId@31.12.2024[dem:CounterpartyAxis=ООО Альфа]=7701000001\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tarq::test
