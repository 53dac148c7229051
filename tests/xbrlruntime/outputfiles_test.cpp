// What leaves the runtime for others: the plain XBRL file for the regulator
// (^GET_OUT_XBRL) and the taxis parser the grid calls in process.
#include <cstring>

#include "core/instance.h"
#include "platform/codepage.h"
#include "tests/xbrlruntime/factsfixture.h"
#include "xbrlruntime/core/instancexml.h"

namespace tarq::test {
namespace {

// Tests of what the runtime hands out. The ^GET_OUT_XBRL command turns stored facts into a plain
// XBRL instance: it takes a list of model names, two flags and a schema location, and answers the
// XML as one stream. The taxis parser evaluates a formula over concept values into a caller's
// 1024-byte buffer. A parser is made by CreateTaxisParser, fed by AddTaxisParserConcept, run by
// RunTaxisParser, emptied by ClearTaxisParser and ended by FreeTaxisParser.
class OutXbrlTest : public FactsTest {
 protected:
  std::string OutXbrl(const std::vector<std::string>& models, const std::string& schema,
                      const std::string& place = "") {
    // An empty place means the fixture's own data place.
    TCall call("^GET_OUT_XBRL", place.empty() ? Place() : place);
    TStringList list;
    for (const std::string& model : models) list.Add(model);
    // The arguments go in this order: the model names, two booleans, then the schema location.
    call.Args().WriteStrings(&list);
    call.Args().WriteBoolean(true);
    call.Args().WriteBoolean(false);
    call.Args().WriteString(schema);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    TMemoryStream xml;
    // The answer's stream is the whole XML document, which is returned as bytes.
    answer->Reader().ReadStream(xml);
    return std::string(static_cast<const char*>(xml.Memory()), static_cast<size_t>(xml.Size()));
  }
};

TEST_F(OutXbrlTest, APlainInstanceOfTheModelsOrOfEverything) {
  UploadModel("F1");
  TFactSet set;
  TStoreContext year = Context("d:2024-01-01:2024-12-31", {"dem:CounterpartyAxis=P1"});
  // The model index is stored with the context, yet the output checks below show that it never
  // reaches the XML.
  year.ModelIndexes["F1"] = 3;
  Add(set, year, "dem:Revenue", "100", "F1:1:1");
  // The name holds "<" and "&", so it must be escaped in the XML to read back unchanged.
  Add(set, Context("i:2024-12-31"), "dem:CompanyName", "ООО <Ромашка> & Co", "F1:2:1");
  Add(set, Context("i:2024-12-31"), "dem:Other", "7", "F9:1:1");
  // A concept in the tarq namespace is internal and is left out of every output below.
  Add(set, Context("i:2024-12-31"), "tarq:Internal", "x", "F9:1:2");
  Store(set);

  // No model names select every stored fact except the internal one. Facts of F9, a model never
  // uploaded, are included.
  const std::string all = OutXbrl({}, "http://www.tarq.example/xbrl/demo/2024/demo-annual.xsd");
  EXPECT_EQ(DescribeXml(all),
            "dem:CompanyName@31.12.2024=ООО <Ромашка> & Co\n"
            "dem:Other@31.12.2024=7\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P1]=100\n");
  EXPECT_NE(all.find(R"(<link:schemaRef xlink:type="simple" xlink:href="http://www.tarq.example/xbrl/demo/2024/demo-annual.xsd")"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find(R"(xmlns:iso4217="http://www.xbrl.org/2003/iso4217")"), std::string::npos);
  // Nothing of the maker: no namespace, model indexes or model keys.
  EXPECT_EQ(all.find("tarq:"), std::string::npos) << all;
  EXPECT_EQ(all.find("http://www.tarq.example/xbrl/objects"), std::string::npos);
  EXPECT_EQ(all.find("_addInfo"), std::string::npos);
  EXPECT_EQ(all.find("modelIndex"), std::string::npos);

  // Duplicate and empty names do not matter, so only F1's two facts remain. An empty schema writes
  // no schemaRef at all.
  const std::string model = OutXbrl({"F1", "", "F1"}, "");
  EXPECT_EQ(DescribeXml(model),
            "dem:CompanyName@31.12.2024=ООО <Ромашка> & Co\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P1]=100\n");
  EXPECT_EQ(model.find("schemaRef"), std::string::npos);

  // An unknown model: the facts its key wrote.
  EXPECT_EQ(DescribeXml(OutXbrl({"F9"}, "")), "dem:Other@31.12.2024=7\n");
}

TEST_F(OutXbrlTest, AMissingPlaceGivesAnEmptyInstance) {
  // A place that does not exist still gives a loadable instance with no contexts and the schema
  // reference. The file is not created.
  const std::string xml = OutXbrl({}, "s.xsd", Place("1027700000009"));
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream.SetPosition(0);
  TInstance instance;
  instance.LoadFromStream(stream, 0);
  EXPECT_EQ(instance.Contexts.Count(), 0);
  EXPECT_NE(xml.find("s.xsd"), std::string::npos);
  EXPECT_FALSE(Exists(Place("1027700000009")));
}

// ---- Taxis parser ----------------------------------------------------------------

std::string Evaluate(const char* formula, const std::vector<std::pair<std::string, std::string>>& values) {
  // The buffer is filled with 'x' first, so a result the runtime forgot to terminate would show as
  // trailing x's.
  char buffer[1024];
  std::memset(buffer, 'x', sizeof buffer);
  // A handle of 0 means the formula was refused; the buffer then holds the reason, which is marked
  // here with "! ".
  const int32_t handle = Runtime().CreateTaxisParser(formula, buffer);
  if (handle == 0) return "! " + std::string(buffer);
  // The same concept may be added several times; each adds one value, as the count case shows.
  for (const auto& [conceptName, value] : values)
    Runtime().AddTaxisParserConcept(handle, conceptName.c_str(), value.c_str());
  Runtime().RunTaxisParser(handle, buffer);
  // The result stays in the buffer after the handle is freed.
  Runtime().FreeTaxisParser(handle);
  return buffer;
}

TEST(TaxisParser, FormulasOverTheItemsCellTexts) {
  struct Case {
    const char* formula;
    std::vector<std::pair<std::string, std::string>> values;
    const char* result;
  };
  // Numbers print without trailing zeros ("1.50" * 2 gives "3"), and 0.1 + 0.2 gives exactly
  // "0.3". Division by zero, non-numeric text and a missing concept each give an empty result, not
  // an error. "[dem:A] +" has 9 characters, so the error sits at position 10, just past the end.
  const Case cases[] = {
      {"concat([dem:Name], ' / ', [dem:Inn])", {{"dem:Name", "ООО Альфа"}, {"dem:Inn", "7701000001"}},
       "ООО Альфа / 7701000001"},
      {"[dem:A] * 2", {{"dem:A", "1.50"}}, "3"},
      {"[dem:A] + [dem:B]", {{"dem:A", "0.1"}, {"dem:B", "0.2"}}, "0.3"},
      {"[dem:A] gt 10", {{"dem:A", "9.99"}}, "false"},
      {"if(empty([dem:A]), 'нет', [dem:A])", {}, "нет"},
      {"[dem:Missing]", {}, ""},
      {"count([dem:A])", {{"dem:A", "x"}, {"dem:A", "y"}}, "2"},
      {"[dem:A] div 0", {{"dem:A", "1"}}, ""},
      {"[dem:A] + 1", {{"dem:A", "abc"}}, ""},
      {"[dem:A] +", {}, "! Ошибка в формуле, позиция 10: неожиданный конец формулы"},
      {"$a", {}, "! Ошибка в формуле, позиция 1: переменная $a не определена: значения ячеек "
                 "задаются как [показатель]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Evaluate(c.formula, c.values), c.result);
  }
}

TEST(TaxisParser, ResultsAreCutAtACharacterBoundaryAndHandlesEndWithFree) {
  char buffer[1024];
  const int32_t handle = Runtime().CreateTaxisParser("concat([dem:Long], [dem:Long])", buffer);
  ASSERT_NE(handle, 0);
  // A formula that is accepted leaves an empty text in the buffer.
  EXPECT_EQ(std::string(buffer), "");
  std::string cyrillic;
  // Each "ж" takes 2 bytes in UTF-8. Concatenated with itself, the result is 2000 bytes, well over
  // the buffer.
  for (int i = 0; i < 500; ++i) cyrillic += "ж";  // 1000 bytes, 2000 with itself
  Runtime().AddTaxisParserConcept(handle, "dem:Long", cyrillic.c_str());
  std::memset(buffer, 'x', sizeof buffer);
  Runtime().RunTaxisParser(handle, buffer);
  const std::string result = buffer;
  // At most 1023 bytes fit before the terminator. An odd count would split a two-byte character,
  // so the cut falls at 1022.
  EXPECT_EQ(result.size(), 1022u);
  // Sanitizing changes nothing, which means the cut text is valid UTF-8.
  EXPECT_EQ(Utf8Sanitize(result), result);

  // Clearing drops the concepts but keeps the formula, so the run gives an empty result.
  Runtime().ClearTaxisParser(handle);
  Runtime().RunTaxisParser(handle, buffer);
  EXPECT_EQ(std::string(buffer), "");
  Runtime().FreeTaxisParser(handle);
  // A handle that has been freed still gets an empty text written, rather than leaving the buffer
  // untouched.
  std::memset(buffer, 'x', sizeof buffer);
  Runtime().RunTaxisParser(handle, buffer);
  EXPECT_EQ(std::string(buffer), "");
  Runtime().FreeTaxisParser(handle);  // twice: harmless
  // Feeding a freed handle must not crash the test.
  Runtime().AddTaxisParserConcept(handle, "dem:Long", "x");
}

}  // namespace
}  // namespace tarq::test
