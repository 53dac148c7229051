/*
 * Checks how an instance is written as XBRL text. SaveXml turns a TInstance into a document with
 * CRLF line ends and tab indents, and most tests compare it with exact expected text or search it
 * for fragments. TSaveOptions switches on the extended elements, short display texts, a leading
 * comment, another schema href or a filter of contexts and concepts. Many tests read the written
 * text back with LoadXml and write it again, to show the output parses to the same data and bytes.
 * Facts reach the instance only through TFacts, whose write version commits when it is destroyed,
 * so facts must be set before the object dies and SaveXml is called.
 */
#include "core/instwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contextfixture.h"
#include "core/dimensions.h"
#include "core/instance.h"
#include "instancexml.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/xmlpush.h"

namespace tarq {
namespace {

// Every line, the last included, gets "\r\n" after it, so joined pieces of expected text meet at
// line boundaries. An empty list gives an empty string.
std::string CrlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Writes facts under a write version and commits them.
class TFacts {
 public:
  // instance_ is declared before write_, so it is bound before the write version is opened on the
  // same instance.
  explicit TFacts(TInstance& instance) : instance_(instance), write_(instance) {}
  // Used as a temporary, as in TFacts(instance_).Set(...).Set(...), the commit runs at the end of
  // that full statement, before the next line saves.
  ~TFacts() { write_.Commit(); }
  TFacts& Set(const std::string& context, const std::string& conceptName, const std::string& value,
              const std::string& unit = "", const std::string& decimals = "", const std::string& key = "") {
    // Set takes the concept and value first for readability and passes them on in the order
    // SetFact expects, all under this object's one version number.
    instance_.SetFact(write_.Number(), context, key, decimals, unit, value, conceptName);
    return *this;
  }

 private:
  TInstance& instance_;
  TWriteVersion write_;
};

class InstanceWriterTest : public ::testing::Test {
 protected:
  // Runs once before the first test of this suite.
  static void SetUpTestSuite() { InitXml(); }

  // An instance with each kind of part: namespaces used in several ways and
  // one unused, explicit and typed members, both period forms, a compound
  // unit, info options and model indexes.
  void MakeSample() {
    instance_.AddNamespace("c", "http://example.com/c");
    instance_.AddNamespace("d", "http://example.com/d");
    instance_.AddNamespace("v", "http://example.com/v");
    // The "unused" prefix is never referenced, and the expected declarations below leave it out.
    instance_.AddNamespace("unused", "http://example.com/unused");
    instance_.AddNamespace("iso4217", "http://www.xbrl.org/2003/iso4217");
    instance_.SchemaRef = "c.xsd";
    instance_.AddUnit("rub", "iso4217:RUB");
    instance_.AddUnit("eps", "iso4217:RUB / xbrli:shares");
    instance_.SetInfoOption("form", "period", "2024");
    // An option with an empty value is not written: the extended output holds only the "period"
    // option.
    instance_.SetInfoOption("form", "empty", "");
    TDimensions scenario;
    scenario.AddDimension("d:Region")->SetMember("d:North");
    TDimensions segment;
    TDimension* contract = segment.AddDimension("d:Contract");
    contract->SetMember("No 5");
    contract->SetTypedElement("d:num");
    instance_.FindOrAddContext("http://s#E1", Instant(kDec31), nullptr, "c1", &segment, &scenario)
        ->SetModelIndex("bal", 3);
    instance_.FindOrAddContext("http://s#E1", Duration(EncodeDate(2024, 1, 1), kDec31), nullptr, "c2",
                               nullptr, nullptr);
    // The key "bal:r1:c1" on c:A is written only in extended mode, as the _addInfo attribute. c:D
    // has an empty value and no unit, so it is written as an empty element.
    TFacts(instance_)
        .Set("c1", "c:A", "100", "rub", "2", "bal:r1:c1")
        .Set("c1", "c:B", "v:Yes")
        .Set("c2", "c:C", "1.5", "eps", "2")
        .Set("c2", "c:D", "");
  }

  TInstance instance_;
};

TEST_F(InstanceWriterTest, PlainAndExtendedDocuments) {
  MakeSample();
  // Split at the end of c1's scenario, so the extended expectation can insert the modelIndex line
  // before c1 is closed.
  const std::string contexts1 = CrlfLines({
      "\t<xbrli:context id=\"c1\">",
      "\t\t<xbrli:entity>",
      "\t\t\t<xbrli:identifier scheme=\"http://s\">E1</xbrli:identifier>",
      "\t\t<xbrli:segment>",
      "\t\t\t<xbrldi:typedMember dimension=\"d:Contract\">",
      "\t\t\t\t<d:num>No 5</d:num>",
      "\t\t\t</xbrldi:typedMember>",
      "\t\t</xbrli:segment>",
      "\t\t</xbrli:entity>",
      "\t\t<xbrli:period>",
      "\t\t\t<xbrli:instant>2024-12-31</xbrli:instant>",
      "\t\t</xbrli:period>",
      "\t\t<xbrli:scenario>",
      "\t\t\t<xbrldi:explicitMember dimension=\"d:Region\">d:North</xbrldi:explicitMember>",
      "\t\t</xbrli:scenario>",
  });
  // Unit "eps" comes before "rub" here, the reverse of the order they were added. A divided unit
  // writes one measure on each side of xbrli:divide.
  const std::string contexts2 = CrlfLines({
      "\t</xbrli:context>",
      "\t<xbrli:context id=\"c2\">",
      "\t\t<xbrli:entity>",
      "\t\t\t<xbrli:identifier scheme=\"http://s\">E1</xbrli:identifier>",
      "\t\t</xbrli:entity>",
      "\t\t<xbrli:period>",
      "\t\t\t<xbrli:startDate>2024-01-01</xbrli:startDate>",
      "\t\t\t<xbrli:endDate>2024-12-31</xbrli:endDate>",
      "\t\t</xbrli:period>",
      "\t</xbrli:context>",
      "\t<xbrli:unit id=\"eps\">",
      "\t\t<xbrli:divide>",
      "\t\t\t<xbrli:unitNumerator>",
      "\t\t\t\t<xbrli:measure>iso4217:RUB</xbrli:measure>",
      "\t\t\t</xbrli:unitNumerator>",
      "\t\t\t<xbrli:unitDenominator>",
      "\t\t\t\t<xbrli:measure>xbrli:shares</xbrli:measure>",
      "\t\t\t</xbrli:unitDenominator>",
      "\t\t</xbrli:divide>",
      "\t</xbrli:unit>",
      "\t<xbrli:unit id=\"rub\">",
      "\t\t<xbrli:measure>iso4217:RUB</xbrli:measure>",
      "\t</xbrli:unit>",
  });
  // Built in two halves because extended output places the tarq declaration between them.
  const std::string namespaces =
      " xmlns:xbrldi=\"http://xbrl.org/2006/xbrldi\" xmlns:iso4217=\"http://www.xbrl.org/2003/iso4217\""
      " xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:xbrli=\"http://www.xbrl.org/2003/instance\"";
  const std::string namespacesEnd =
      " xmlns:link=\"http://www.xbrl.org/2003/linkbase\" xmlns:v=\"http://example.com/v\""
      " xmlns:d=\"http://example.com/d\" xmlns:c=\"http://example.com/c\">";

  // Plain output has no comment, no tarq elements or attributes, and uses the instance's own
  // SchemaRef. c:B is expected before c:A, though c:A was set first.
  EXPECT_EQ(SaveXml(instance_),
            CrlfLines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<xbrli:xbrl" + namespaces + namespacesEnd,
                   "\t<link:schemaRef xlink:type=\"simple\" xlink:href=\"c.xsd\"/>"}) +
                contexts1 + contexts2 +
                CrlfLines({
                    "\t<c:B contextRef=\"c1\">v:Yes</c:B>",
                    "\t<c:A contextRef=\"c1\" unitRef=\"rub\" decimals=\"2\">100</c:A>",
                    "\t<c:C contextRef=\"c2\" unitRef=\"eps\" decimals=\"2\">1.5</c:C>",
                    "\t<c:D contextRef=\"c2\"/>",
                    "</xbrli:xbrl>",
                }));

  TSaveOptions extended;
  extended.Extended = true;
  extended.Comment = "Balance, 2024";
  // SchemaHref replaces the instance's "c.xsd" in the schemaRef element.
  extended.SchemaHref = "other.xsd";
  EXPECT_EQ(SaveXml(instance_, extended),
            CrlfLines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<!-- Balance, 2024 -->",
                   "<xbrli:xbrl" + namespaces + " xmlns:tarq=\"http://www.tarq.example/xbrl/objects\"" +
                       namespacesEnd,
                   "\t<link:schemaRef xlink:type=\"simple\" xlink:href=\"other.xsd\"/>",
                   "\t<tarq:instanceInfo id=\"form\">",
                   "\t\t<tarq:infoOption id=\"period\">2024</tarq:infoOption>",
                   "\t</tarq:instanceInfo>"}) +
                contexts1 + CrlfLines({"\t\t<tarq:modelIndex model=\"bal\" index=\"3\"/>"}) + contexts2 +
                CrlfLines({
                    "\t<c:B contextRef=\"c1\">v:Yes</c:B>",
                    "\t<c:A contextRef=\"c1\" unitRef=\"rub\" decimals=\"2\" _addInfo=\"bal:r1:c1\">100</c:A>",
                    "\t<c:C contextRef=\"c2\" unitRef=\"eps\" decimals=\"2\">1.5</c:C>",
                    "\t<c:D contextRef=\"c2\"/>",
                    "</xbrli:xbrl>",
                }));
}

TEST_F(InstanceWriterTest, FactsInTheMakersNamespaceGoOnlyWithTheExtensions) {
  instance_.AddUnit("u", "c:u");
  instance_.FindOrAddContext("s#E", Instant(kDec31), nullptr, "c1", nullptr, nullptr);
  TFacts(instance_).Set("c1", "tarq:Note", "5", "u", "0");

  const std::string plain = SaveXml(instance_);
  // With the only fact dropped, context c1 and unit u are not written either, showing that
  // contexts and units depend on a written fact using them.
  EXPECT_EQ(plain.find("xbrli:context"), std::string::npos);
  EXPECT_EQ(plain.find("xbrli:unit"), std::string::npos);
  EXPECT_EQ(plain.find("tarq"), std::string::npos);

  TSaveOptions extended;
  extended.Extended = true;
  const std::string full = SaveXml(instance_, extended);
  EXPECT_NE(full.find("<xbrli:context id=\"c1\">"), std::string::npos);
  EXPECT_NE(full.find("<xbrli:unit id=\"u\">"), std::string::npos);
  EXPECT_NE(full.find("\t<tarq:Note contextRef=\"c1\" unitRef=\"u\" decimals=\"0\">5</tarq:Note>\r\n"),
            std::string::npos);
  EXPECT_NE(full.find("xmlns:tarq="), std::string::npos);
}

TEST_F(InstanceWriterTest, DisplayModeCutsLongTextsOnly) {
  instance_.AddUnit("u", "c:u");
  instance_.FindOrAddContext("s#E", Instant(kDec31), nullptr, "c1", nullptr, nullptr);
  struct Case {
    std::string value;
    std::string unit;
    std::string written;
  };
  // Texts over 15 characters are cut to 15 plus "...": the 16-digit value keeps its first 15
  // digits. The Cyrillic case counts characters rather than bytes: "Кредит на попол" is 15
  // characters. The third text, though longer than 15, is kept whole, and a value with a unit is
  // never cut.
  const std::vector<Case> cases = {
      {"123456789012345", "", "123456789012345"},
      {"1234567890123456", "", "123456789012345..."},
      {"see note 1: the text is long, forty chars", "", "see note 1: the text is long, forty chars"},
      {"Кредит на пополнение средств", "", "Кредит на попол..."},
      {"12345678901234567890", "u", "12345678901234567890"},
  };
  {
    // The block ends the TFacts object, committing all five facts before the save below.
    TFacts facts(instance_);
    for (size_t i = 0; i < cases.size(); ++i)
      facts.Set("c1", "c:F" + std::to_string(i), cases[i].value, cases[i].unit);
  }
  TSaveOptions display;
  display.ShortTexts = true;
  const std::string xml = SaveXml(instance_, display);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "c:F" + std::to_string(i);
    EXPECT_NE(xml.find(">" + cases[i].written + "</" + name + ">"), std::string::npos) << cases[i].value;
  }
  // Without ShortTexts the same value is written whole.
  EXPECT_NE(SaveXml(instance_).find(">1234567890123456</c:F1>"), std::string::npos) << "not in plain mode";
}

TEST_F(InstanceWriterTest, WhatIsLeftOut) {
  instance_.AddNamespace("c", "http://example.com/c");
  instance_.AddNamespace("d", "http://example.com/d");
  instance_.AddNamespace("m", "http://example.com/m");
  instance_.AddUnit("unused", "m:thing");
  TDimensions scenario;
  TDimension* dimension = scenario.AddDimension("d:Scenario");
  dimension->SetMember("d:Actual");
  // The member equals the dimension's default, so the dimension is not written and the scenario is
  // left empty.
  dimension->SetDefaultMember("d:Actual");
  instance_.FindOrAddContext("s#E", Instant(kDec31), nullptr, "c1", nullptr, &scenario);
  TFacts(instance_).Set("c1", "c:A", "1");

  const std::string xml = SaveXml(instance_);
  EXPECT_EQ(xml.find("xbrli:scenario"), std::string::npos) << "a default member is not written";
  EXPECT_EQ(xml.find("xbrli:unit"), std::string::npos) << "no written fact uses the unit";
  // The prefix m occurs only in an unwritten unit, yet its declaration is still written.
  EXPECT_NE(xml.find("xmlns:m=\"http://example.com/m\""), std::string::npos)
      << "a prefix in any unit's measure is declared";
  EXPECT_NE(xml.find("xmlns:d=\"http://example.com/d\""), std::string::npos)
      << "the dimension's prefix is declared though it is not written";
  // SchemaRef was never set in this test.
  EXPECT_EQ(xml.find("link:schemaRef"), std::string::npos) << "no schema reference at all";
}

// A typed member without a value is still a member: its context is written
// apart from the one without the dimension, and each keeps its fact.
TEST_F(InstanceWriterTest, ATypedMemberWithoutAValueIsWrittenNil) {
  const std::string document =
      "<xbrli:xbrl xmlns:xbrli='http://www.xbrl.org/2003/instance' xmlns:xbrldi='http://xbrl.org/2006/xbrldi'"
      " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xmlns:c='http://example.com/c'"
      " xmlns:d='http://example.com/d'>"
      "<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>"
      "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>"
      "<xbrli:context id='c2'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>"
      "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period><xbrli:scenario>"
      "<xbrldi:typedMember dimension='d:T'><d:V xsi:nil='true'/></xbrldi:typedMember>"
      "</xbrli:scenario></xbrli:context>"
      "<c:A contextRef='c1'>1</c:A><c:A contextRef='c2'>2</c:A></xbrli:xbrl>";
  // An empty result from LoadXml means the document loaded with no messages. Two contexts show the
  // nil typed member kept c2 apart from c1.
  ASSERT_EQ(LoadXml(instance_, document), std::vector<std::string>{});
  ASSERT_EQ(instance_.Contexts.Count(), 2);

  const std::string xml = SaveXml(instance_);
  // The nil typed value is written with xsi:nil, and the xsi prefix is declared for it.
  EXPECT_NE(xml.find("<xbrldi:typedMember dimension=\"d:T\">\r\n\t\t\t\t<d:V xsi:nil=\"true\"/>\r\n"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""), std::string::npos) << xml;

  TInstance loaded;
  EXPECT_EQ(LoadXml(loaded, xml), std::vector<std::string>{});
  EXPECT_EQ(loaded.Contexts.Count(), 2);
  EXPECT_EQ(ContextText(loaded, "c1"), "s#E | 31.12.2024 |  | ");
  // The text joins the identifier, the date, two empty fields and the dimension. The typed element
  // is shown in angle brackets after the empty member value.
  EXPECT_EQ(ContextText(loaded, "c2"), "s#E | 31.12.2024 |  | d:T=<d:V>");
  EXPECT_EQ(FactText(loaded, "c1", "c:A"), "1");
  EXPECT_EQ(FactText(loaded, "c2", "c:A"), "2");
  // Writing the loaded instance again gives the same bytes.
  EXPECT_EQ(SaveXml(loaded), xml);
}

TEST_F(InstanceWriterTest, FilterNamesContextsAndTheirConcepts) {
  instance_.FindOrAddContext("s#E", Instant(kDec31), nullptr, "c1", nullptr, nullptr);
  instance_.FindOrAddContext("s#E", Instant(EncodeDate(2023, 12, 31)), nullptr, "c2", nullptr, nullptr);
  instance_.FindOrAddContext("s#E", Instant(EncodeDate(2022, 12, 31)), nullptr, "c3", nullptr, nullptr);
  TFacts(instance_).Set("c1", "c:A", "1").Set("c1", "c:B", "2").Set("c2", "c:A", "3").Set("c3", "c:A", "4");
  THashTree filter;
  // Each top-level key names a context, and its children name the concepts to keep in it. Only c:B
  // is kept in c1.
  filter.FindOrAdd("c1")->GetChildren()->FindOrAdd("c:B");
  filter.FindOrAdd("c3");  // named, but no concept of it
  TSaveOptions options;
  options.Filter = &filter;
  const std::string xml = SaveXml(instance_, options);
  EXPECT_NE(xml.find("<c:B contextRef=\"c1\">2</c:B>"), std::string::npos);
  // c2 is not named at all. c3 is named with no concepts, so neither its fact nor its context is
  // written.
  for (const char* absent : {"c:A", "id=\"c2\"", "id=\"c3\""}) EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
}

TEST(XmlEscapeTest, TextsAndAttributeValues) {
  struct Case {
    std::string text, escaped, attribute;
  };
  // In text, &, < and > are escaped, quotes stay, tab and LF stay, but CR becomes &#13;. In
  // attributes, quotes and all three whitespace controls become references. Other control bytes,
  // NUL included, are dropped. The two stray bytes each become "?", while the three-byte sequence
  // is dropped.
  const std::vector<Case> cases = {
      {"plain Текст", "plain Текст", "plain Текст"},
      {"a & b < c > d", "a &amp; b &lt; c &gt; d", "a &amp; b &lt; c &gt; d"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
      {"a\tb\nc\r\nd", "a\tb\nc&#13;\nd", "a&#9;b&#10;c&#13;&#10;d"},
      {std::string("bell\x07 nul") + '\0' + "end", "bell nulend", "bell nulend"},
      {"bad \xFF\xC3 byte \xEF\xBF\xBE!", "bad ?? byte !", "bad ?? byte !"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XmlEscape(c.text), c.escaped) << c.text;
    EXPECT_EQ(XmlEscapeAttribute(c.text), c.attribute) << c.text;
  }
  // A space is put between each pair of adjacent hyphens, so "--" and "-->" cannot occur. A single
  // trailing hyphen stays, control bytes are dropped, and & and < are not escaped.
  EXPECT_EQ(XmlCommentText("a -- b --> c-"), "a - - b - -> c-");
  EXPECT_EQ(XmlCommentText("x---y\x01 & <z>"), "x- - -y & <z>");
}

TEST(XmlEscapeTest, ElementNames) {
  // A name has at most one prefix, may contain non-ASCII letters, and may not start with a digit
  // or hyphen, end in a colon or hold spaces or markup.
  for (const char* good : {"c:A", "ifrs-full:Assets", "_x", "a.b-c:d_1", "ru:Актив"})
    EXPECT_TRUE(IsXmlElementName(good)) << good;
  for (const char* bad : {"", "1a", "c:", ":A", "a:b:c", "c:A x=\"1\"", "c:A/", "-a", "a b"})
    EXPECT_FALSE(IsXmlElementName(bad)) << bad;
}

// Texts users and other documents supply cannot break the document or add
// markup to it: what is written reads back as the same texts.
TEST_F(InstanceWriterTest, HostileTextsStayTexts) {
  instance_.AddNamespace("c", "http://example.com/c");
  instance_.AddNamespace("d", "http://example.com/d");
  instance_.AddUnit("u\"x", "c:u");
  instance_.SetInfoOption("in\"fo", "o<p>", "v & \"w\" </tarq:infoOption>");
  TDimensions scenario;
  // The dimension name and member hold quotes and closing tags that would add an attribute or a
  // fact if they were written without escaping.
  scenario.AddDimension("d:A\" evil=\"1")->SetMember("d:M</xbrldi:explicitMember><c:Evil contextRef=\"c1\">6");
  TDimension* typed = scenario.AddDimension("d:T");
  typed->SetMember("]]> <!-- & -->");
  typed->SetTypedElement("d:v");
  // The identifier splits at its last "#", giving scheme "sch\"eme" and identifier "id<1>&".
  // ContextText below joins them back together.
  const std::string id = instance_.FindOrAddContext("sch\"eme#id<1>&", Instant(kDec31), nullptr, "c1", nullptr,
                                                    &scenario)->GetName();
  instance_.FindContext(id)->SetModelIndex("m\"odel", 2);
  TFacts(instance_)
      .Set(id, "c:A", "1", "u\"x", "2\" onload=\"x", "key\" _addInfo=\"other")
      .Set(id, "c:B", "line 1\r\nline 2 </c:B><c:Evil contextRef=\"c1\">7</c:Evil>");

  TSaveOptions extended;
  extended.Extended = true;
  // The comment and the href are meant to break out of a comment and an attribute. The reads below
  // expect them back unchanged.
  extended.Comment = "not a comment end --> <c:Evil/>";
  extended.SchemaHref = "a.xsd\" x=\"";
  const std::string xml = SaveXml(instance_, extended);

  TInstance loaded;
  ASSERT_NO_THROW(LoadXml(loaded, xml)) << xml;
  EXPECT_EQ(CountFacts(loaded), 2);
  // A lookup that finds no fact gives "-", so no injected c:Evil became a fact.
  EXPECT_EQ(FactText(loaded, "c1", "c:Evil"), "-");
  // The text shows the value, then unit and decimals in brackets, then the key in braces. All
  // three attribute texts survived with their quotes.
  EXPECT_EQ(FactText(loaded, "c1", "c:A"), "1 [u\"x 2\" onload=\"x] {key\" _addInfo=\"other}");
  EXPECT_EQ(FactText(loaded, "c1", "c:B"), "line 1\r\nline 2 </c:B><c:Evil contextRef=\"c1\">7</c:Evil>");
  EXPECT_EQ(ContextText(loaded, "c1"),
            "sch\"eme#id<1>& | 31.12.2024 |  | d:A\" evil=\"1=d:M</xbrldi:explicitMember>"
            "<c:Evil contextRef=\"c1\">6 d:T=]]> <!-- & --><d:v>");
  EXPECT_EQ(loaded.FindContext("c1")->GetModelIndex("m\"odel"), 2);
  EXPECT_EQ(loaded.InfoOptions.FindNode("in\"fo")->GetChildren()->GetValue("o<p>"), "v & \"w\" </tarq:infoOption>");
  EXPECT_EQ(loaded.SchemaRef, "a.xsd\" x=\"");
  EXPECT_EQ(loaded.Units.GetValue("u\"x"), "c:u");
}

TEST_F(InstanceWriterTest, ANameThatCannotBeAnElementRaisesBeforeAnythingIsWritten) {
  instance_.FindOrAddContext("s#E", Instant(kDec31), nullptr, "c1", nullptr, nullptr);
  // The second concept name holds a space and an attribute, so it fails IsXmlElementName.
  TFacts(instance_).Set("c1", "c:A", "1").Set("c1", "c:B onload=\"x\"", "2");
  TMemoryStream stream;
  TReadVersion read(instance_);
  EXPECT_THROW(instance_.SaveToStream(read.Number(), stream, nullptr, "", false, false, ""), EFormatError);
  // The stream is still empty: names are checked before the first byte is written.
  EXPECT_EQ(stream.Size(), 0);

  TInstance typed;
  TDimensions scenario;
  TDimension* dimension = scenario.AddDimension("d:T");
  dimension->SetMember("1");
  // An invalid typed element name is refused in the same way as a bad concept name.
  dimension->SetTypedElement("d:v><evil");
  typed.FindOrAddContext("s#E", Instant(kDec31), nullptr, "c1", nullptr, &scenario);
  TFacts(typed).Set("c1", "c:A", "1");
  EXPECT_THROW(SaveXml(typed), EFormatError);
}

// What is written is XBRL, and reads back as it was: a forever period, a
// nil number, a scheme holding "#"; a period XBRL has no form for is
// refused before anything is written.
TEST_F(InstanceWriterTest, OnlyXbrlIsWrittenAndReadsBackAlike) {
  instance_.AddNamespace("c", "http://example.com/c");
  instance_.AddNamespace("iso4217", "http://www.xbrl.org/2003/iso4217");
  instance_.AddUnit("rub", "iso4217:RUB");
  // A default TPeriod is written as xbrli:forever. The identifier has two "#", and only the last
  // one separates the scheme.
  instance_.FindOrAddContext("http://s/ids#lei#E", TPeriod(), nullptr, "c1", nullptr, nullptr);
  // c:A has a unit and no value, so it becomes a nil number. c:T has neither, so it becomes an
  // empty element.
  TFacts(instance_).Set("c1", "c:A", "", "rub", "2").Set("c1", "c:T", "");
  const std::string xml = SaveXml(instance_);
  EXPECT_NE(xml.find(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<xbrli:identifier scheme=\"http://s/ids#lei\">E</xbrli:identifier>"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<xbrli:period>\r\n\t\t\t<xbrli:forever/>\r\n\t\t</xbrli:period>"), std::string::npos) << xml;
  // The nil element carries unitRef but not decimals, so the fact read back below shows the unit
  // with empty decimals.
  EXPECT_NE(xml.find("<c:A contextRef=\"c1\" unitRef=\"rub\" xsi:nil=\"true\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<c:T contextRef=\"c1\"/>"), std::string::npos) << xml;

  TInstance loaded;
  EXPECT_EQ(LoadXml(loaded, xml), std::vector<std::string>{});
  EXPECT_EQ(ContextText(loaded, "c1"), "http://s/ids#lei#E |  |  | ");
  EXPECT_EQ(FactText(loaded, "c1", "c:A"), " [rub ]");
  EXPECT_EQ(SaveXml(loaded), xml);

  // No declaration of xsi without a nil fact.
  TInstance plain;
  plain.FindOrAddContext("s#E", Instant(kDec31), nullptr, "c1", nullptr, nullptr);
  TFacts(plain).Set("c1", "c:A", "1", "rub", "0");
  // The xsi prefix is declared only when some fact or typed member is nil.
  EXPECT_EQ(SaveXml(plain).find("xsi"), std::string::npos);

  TPeriod both = Duration(EncodeDate(2024, 1, 1), kDec31);
  both.Instant = kDec31;
  // None of these has an XBRL form: a period with both an instant and a duration, and durations
  // with a zero end or a zero start. Each is refused before writing.
  for (const TPeriod& period : {both, Duration(EncodeDate(2024, 1, 1), 0), Duration(0, kDec31)}) {
    TInstance odd;
    odd.FindOrAddContext("s#E", period, nullptr, "c1", nullptr, nullptr);
    TFacts(odd).Set("c1", "c:A", "1");
    TMemoryStream written;
    TReadVersion read(odd);
    EXPECT_THROW(odd.SaveToStream(read.Number(), written, nullptr, "", false, false, ""), EFormatError)
        << period.GetText();
    EXPECT_EQ(written.Size(), 0);
  }
}

// Write, read, write again: the same bytes, in every form.
TEST_F(InstanceWriterTest, RoundTripIsByteStable) {
  MakeSample();
  TDimensions cyrillic;
  cyrillic.AddDimension("d:Контрагент")->SetMember("d:Банк");
  instance_.FindOrAddContext("http://s#E2#x", Instant(kDec31), nullptr, "c-3", &cyrillic, nullptr)
      ->SetModelIndex("bal", 4);
  TFacts(instance_)
      .Set("c-3", "c:Name", "ООО «Ромашка» & партнёры, \"ромашка\"", "", "", "bal:r2:c1")
      .Set("c-3", "c:Long", "A text of forty characters with no colon")
      .Set("c-3", "c:Multi", "line 1\r\nline 2");
  // All four combinations of extended and short-text modes must give the same bytes after one read
  // and write.
  for (bool extended : {false, true})
    for (bool shortTexts : {false, true}) {
      TSaveOptions options;
      options.Extended = extended;
      options.ShortTexts = shortTexts;
      options.Comment = "round trip";
      const std::string first = SaveXml(instance_, options);
      TInstance loaded;
      LoadXml(loaded, first);
      EXPECT_EQ(SaveXml(loaded, options), first) << "extended " << extended << ", display " << shortTexts;
    }

  // Documents read from files, with other prefixes or contexts after facts, must keep their fact
  // count and write stably after their first save.
  for (const char* fixture : {"other-prefixes.xbrl", "contexts-after-facts.xbrl"}) {
    TInstance read;
    LoadXml(read, ReadTestFile(fixture));
    const int facts = CountFacts(read);
    const std::string first = SaveXml(read);
    TInstance again;
    LoadXml(again, first);
    EXPECT_EQ(CountFacts(again), facts) << fixture;
    EXPECT_EQ(SaveXml(again), first) << fixture;
  }
}

}  // namespace
}  // namespace tarq
