// The form copy sent to the runtime with a model: exact output for small
// documents, the cell key, disabled cells, escaping, the code page of the
// source, refused documents, and the demo forms against golden copies.
#include "runtime/copyparser.h"

#include <gtest/gtest.h>

#include "core/hashtree.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/xmlerror.h"
#include "platform/xmlpush.h"
#include "runtime/cellkey.h"
#include "tests/runtime/e2esamples.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/configfolder.h"

namespace tarq {
namespace {

using testing::Text;

using testing::ScratchFolder;

// The copy of an in-memory document with the given disabled cell keys.
std::string CopyOf(const std::string& document, std::initializer_list<const char*> disabled = {}) {
  THashTree keys;
  for (const char* key : disabled) keys.FindOrAdd(key);
  TMemoryStream output;
  TCopyParser parser(output, &keys);
  parser.SetXMLText(document);
  parser.ParseStrict();
  return Text(output);
}

class CopyParser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXml(); }
};

TEST_F(CopyParser, WritesTheDocumentAgainWithoutWhatTheRuntimeDoesNotRead) {
  const std::string source =
      "<?xml version=\"1.0\"?>\r\n"
      "<!-- made by hand -->\r\n"
      "<fastgrid id=\"g\" xmlns:dem=\"http://www.tarq.example/xbrl/demo\" version=\"1\">\r\n"
      "  <?editor keep?>\r\n"
      "  <styles>\r\n    <style id=\"1\"/>\r\n  </styles>\r\n"
      "  <dem:note a=\"  padded  \">  a &amp; b &lt;c&gt; \"q\" 'a'  </dem:note>\r\n"
      "  <cells><cell row=\"1\" col=\"1\">Text<br/>tail</cell></cells>\r\n"
      "</fastgrid>\r\n";
  EXPECT_EQ(CopyOf(source),
            "<fastgrid xmlns:dem=\"http://www.tarq.example/xbrl/demo\" id=\"g\" version=\"1\">"
            "<styles><style id=\"1\"></style></styles>"
            "<dem:note a=\"padded\">a &amp; b &lt;c&gt; \"q\" 'a'</dem:note>"
            // The reader hands an element its text after the last child.
            "<cells><cell row=\"1\" col=\"1\"><br></br>tail</cell></cells>"
            "</fastgrid>");
}

TEST_F(CopyParser, EscapesEveryAttributeValue) {
  EXPECT_EQ(CopyOf(R"(<a v="x &lt; y &amp;&amp; 'q' &quot;z&quot; &gt; w"/>)"),
            R"(<a v="x &lt; y &amp;&amp; &apos;q&apos; &quot;z&quot; &gt; w"></a>)");
  // A disabled cell's own attributes as well: nothing in them may break the
  // document the runtime reads.
  EXPECT_EQ(CopyOf(R"(<cell row="1&quot; evil=&quot;1" col="&lt;2" style="'s'&amp;" concept="c" period="p"/>)",
                   {"c#p"}),
            R"(<cell row="1&quot; evil=&quot;1" col="&lt;2" style="&apos;s&apos;&amp;">x</cell>)");
}

TEST_F(CopyParser, CellKeys) {
  struct Case {
    const char* attributes;
    const char* key;
  } cases[] = {
      {R"(concept="c" period="p" scenario_2="d2=m2" scenario_1="d1=m1")", "c#p#d1#m1#d2#m2"},
      {R"(concept="c" period="p")", "c#p"},
      {R"(period="p")", "#p"},
      {R"(concept="c")", "c#"},
      // Empty and absent entries are left out; only scenario_1 to scenario_20 count.
      {R"(concept="c" period="p" scenario_1="" scenario_3="d=m" scenario_21="z=z" scenario="y=y")",
       "c#p#d#m"},
      {R"(concept="c" period="p" scenario_20="d20=m")", "c#p#d20#m"},
      // The order of members ignores letter case, Cyrillic too.
      {R"(concept="c" period="p" scenario_1="b=1" scenario_2="A=2")", "c#p#A#2#b#1"},
      {R"(concept="c" period="p" scenario_1="Ю=1" scenario_2="я=2" scenario_3="а=3")",
       "c#p#а#3#Ю#1#я#2"},
      // Members with "=" in them keep each "=" as "#".
      {R"(concept="c" period="@yb-@date" scenario_1="d=m=x")", "c#@yb-@date#d#m#x"},
  };
  for (const Case& c : cases) {
    std::string key;
    struct KeyReader : TCustomXmlScanner {
      std::string* key;
      void StartElement(const std::string&, TAttrList& attrs) override { *key = CellKeyOf(attrs); }
    } reader;
    reader.key = &key;
    reader.SetXMLText(std::string("<cell ") + c.attributes + "/>");
    reader.ParseStrict();
    EXPECT_EQ(key, c.key) << c.attributes;
  }
  // Entries in any order give one key.
  EXPECT_EQ(MakeCellKey("c", "p", {"d2=m2", "d1=m1"}), MakeCellKey("c", "p", {"d1#m1", "d2=m2"}));
}

TEST_F(CopyParser, DisabledCellsBecomeFixedCells) {
  const std::string source =
      R"(<cells>)"
      R"(<cell row="3" col="2" colspan="2" style="7" concept="dem:Cash" period="@date" )"
      R"(scenario_2="dem:B=dem:b" scenario_1="dem:A=dem:a" pt="instant"><note n="1"/>12</cell>)"
      R"(<cell col="4" row="3" concept="dem:Cash" period="@date"/>)"
      R"(<cell row="5" col="2" concept="dem:Cash" period="@yb"/>)"
      R"(<other row="6" col="2" concept="dem:Cash" period="@date"/>)"
      R"(</cells>)";
  EXPECT_EQ(CopyOf(source, {"dem:Cash#@date#dem:A#dem:a#dem:B#dem:b", "dem:Cash#@date"}),
            // Its children and its own text follow the x.
            R"(<cells><cell row="3" col="2" style="7">x<note n="1"></note>12</cell>)"
            // Absent attributes are written empty, in the fixed order.
            R"(<cell row="3" col="4" style="">x</cell>)"
            R"(<cell row="5" col="2" concept="dem:Cash" period="@yb"></cell>)"
            // Only cells are ever disabled.
            R"(<other row="6" col="2" concept="dem:Cash" period="@date"></other></cells>)");
  // Without a tree of keys nothing is disabled.
  TMemoryStream output;
  TCopyParser parser(output, nullptr);
  parser.SetXMLText(R"(<cell row="1" col="1" concept="c" period="p"/>)");
  parser.ParseStrict();
  EXPECT_EQ(Text(output), R"(<cell row="1" col="1" concept="c" period="p"></cell>)");
}

TEST_F(CopyParser, WindowsCodePageSourceIsWrittenAsUtf8) {
  ScratchFolder scratch;
  const std::string form = scratch / "form.xmlm";
  testing::WriteFile(form, Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                        "<cells><cell row=\"1\" col=\"1\" list_cap=\"Форма «А»\">"
                                        "Бухгалтерский баланс</cell></cells>"));
  TMemoryStream output;
  CopyFormForUpload(form, nullptr, output);
  EXPECT_EQ(Text(output),
            "<cells><cell row=\"1\" col=\"1\" list_cap=\"Форма «А»\">Бухгалтерский баланс</cell>"
            "</cells>");
}

TEST_F(CopyParser, RefusesWhatIsNotAWholeDocument) {
  ScratchFolder scratch;
  const std::string broken = scratch / "broken.xmlm";
  testing::WriteFile(broken, "<fastgrid><cells><cell row=\"1\">x</cells>");
  const std::string cut = scratch / "cut.xmlm";
  testing::WriteFile(cut, "<fastgrid><cells>");
  const std::string empty = scratch / "empty.xmlm";
  testing::WriteFile(empty, "");
  for (const std::string& file : {broken, cut, empty, scratch / "missing.xmlm"}) {
    TMemoryStream output;
    EXPECT_THROW(CopyFormForUpload(file, nullptr, output), EXmlError) << file;
  }
}

// The demo forms with some of their cells disabled, byte for byte.
TEST_F(CopyParser, DemoFormsMatchTheirGoldenCopies) {
  const std::string demo = testing::DemoFolder();
  const std::string golden = std::string(TARQ_TEST_DATA) + "/modelupload/";
  struct Case {
    const char* form;
    std::vector<const char*> disabled;
    int fixedCells;  // cells the keys name
  } cases[] = {
      {"bal.xmlm", {"dem:LegalForm#@date", "dem:Cash#@date", "dem:Cash#@nowhere"}, 2},
      {"pnl.xmlm", {"dem:Revenue#@yb-@date"}, 1},
      {"rcv.xmlm", {"dem:ReceivableAmount#@date#dem:CounterpartyAxis#*"}, 1},
  };
  for (const Case& c : cases) {
    THashTree keys;
    for (const char* key : c.disabled) keys.FindOrAdd(key);
    TMemoryStream output;
    CopyFormForUpload(demo + "/forms/" + c.form, &keys, output);
    const std::optional<std::string> expected = testing::ReadFile(golden + c.form);
    ASSERT_TRUE(expected.has_value()) << c.form;
    EXPECT_EQ(Text(output), *expected) << c.form;
    int fixed = 0;
    for (size_t at = expected->find("\">x"); at != std::string::npos;
         at = expected->find("\">x", at + 1))
      ++fixed;
    EXPECT_EQ(fixed, c.fixedCells) << c.form;
  }
}

}  // namespace
}  // namespace tarq
