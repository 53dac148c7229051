#include "core/instreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/saxpump.h"
#include "core/xbrlnamespaces.h"
#include "instancexml.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/streams.h"
#include "platform/xmlerror.h"
#include "platform/xmlpush.h"
#include "tests/platform/answershapes.h"
#include "tests/platform/widetext.h"

namespace tarq {
namespace {

using Strings = std::vector<std::string>;

constexpr char kHead[] =
    "<xbrli:xbrl xmlns:xbrli='http://www.xbrl.org/2003/instance'"
    " xmlns:link='http://www.xbrl.org/2003/linkbase' xmlns:xlink='http://www.w3.org/1999/xlink'"
    " xmlns:xbrldi='http://xbrl.org/2006/xbrldi' xmlns:tarq='http://www.tarq.example/xbrl/objects'"
    " xmlns:c='http://example.com/c' xmlns:d='http://example.com/d' xmlns:iso4217='http://www.xbrl.org/2003/iso4217'>";
constexpr char kTail[] = "</xbrli:xbrl>";

std::string Doc(const std::string& body) { return kHead + body + kTail; }

// A context with an entity "s#E" and an instant; extra goes inside the
// context after the period.
std::string ContextXml(const std::string& id, const std::string& date = "2024-12-31",
                       const std::string& extra = "") {
  return "<xbrli:context id='" + id +
         "'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>"
         "<xbrli:period><xbrli:instant>" + date + "</xbrli:instant></xbrli:period>" + extra +
         "</xbrli:context>";
}

const std::string kUnitRub = "<xbrli:unit id='rub'><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>";

// Reads with load into an instance that held a unit before: the file is
// refused with refusal, and the instance holds nothing of it, nor of what
// it held before.
void ExpectRefusedLeavingNothing(const std::function<void(TInstance&)>& load, const std::string& refusal) {
  TInstance instance;
  instance.AddUnit("kept-before", "x:y");
  try {
    load(instance);
    ADD_FAILURE() << "read";
  } catch (const EXmlError& error) {
    EXPECT_EQ(error.Message(), refusal);
    EXPECT_TRUE(error.Error().Refused);
  }
  EXPECT_EQ(instance.Contexts.Count(), 0);
  EXPECT_EQ(instance.Units.Count(), 0) << "the instance holds nothing of a refused file";
  EXPECT_EQ(CountFacts(instance), 0);
}

class InstanceReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXml(); }
  TInstance instance_;
};

TEST_F(InstanceReaderTest, OtherToolsInstanceWithItsOwnPrefixesReadsWhole) {
  LoadXml(instance_, ReadTestFile("other-prefixes.xbrl"));

  EXPECT_EQ(instance_.SchemaRef, "extension/company-2024.xsd") << "the last schema reference";
  const std::string ogrn = "http://www.example.org/ogrn#1027700132195";
  EXPECT_EQ(ContextText(instance_, "ctx_i2024"), ogrn + " | 31.12.2024 |  | ");
  EXPECT_EQ(ContextText(instance_, "ctx_i2024_moscow"),
            ogrn + " | 31.12.2024 | fr-dim:RegionAxis=fr-dim:MoscowMember | ");
  EXPECT_EQ(ContextText(instance_, "ctx_d2024"), ogrn + " | 01.01.2024 31.12.2024 |  | ");
  EXPECT_EQ(ContextText(instance_, "ctx_d2024_loan"),
            ogrn +
                " | 01.01.2024 31.12.2024 | fr-dim:ContractAxis=ДГ-17/2024<fr-dim:ContractNumber>"
                " | fr-dim:ScenarioAxis=fr-dim:ActualMember fr-dim:BranchAxis=042<fr-dim:BranchCode>");
  EXPECT_EQ(instance_.Contexts.Count(), 4);

  EXPECT_EQ(instance_.Units.GetValue("RUB"), "iso4217:RUB");
  EXPECT_EQ(instance_.Units.GetValue("shares"), "xbrli:shares") << "the document's xi: is ours xbrli:";
  EXPECT_EQ(instance_.Units.GetValue("RUB_per_share"), "iso4217:RUB / xbrli:shares");
  EXPECT_EQ(instance_.Units.Count(), 3);

  EXPECT_EQ(FactText(instance_, "ctx_i2024", "fr:Assets"), "1250000000 [RUB -3]");
  EXPECT_EQ(FactText(instance_, "ctx_i2024_moscow", "fr:Assets"), "730000000 [RUB -3]");
  EXPECT_EQ(FactText(instance_, "ctx_i2024", "fr:IssuedShares"), "1000000 [shares 0]");
  EXPECT_EQ(FactText(instance_, "ctx_d2024", "fr:EarningsPerShare"), "12.57 [RUB_per_share 2]");
  EXPECT_EQ(FactText(instance_, "ctx_d2024", "fr:DividendsDeclared"), " [RUB 0]");
  EXPECT_EQ(FactText(instance_, "ctx_d2024_loan", "fr:LoanInterest"), "-") << "a precision is not kept";
  EXPECT_EQ(FactText(instance_, "ctx_d2024_loan", "fr:LoanDescription"),
            "Кредит на пополнение оборотных средств & рефинансирование");
  EXPECT_EQ(CountFacts(instance_), 6) << "the footnote's markup is no fact";

  // The standard namespaces keep our prefixes; the others the document's.
  EXPECT_EQ(instance_.Namespaces.GetValue("xbrli"), kInstanceNamespace);
  EXPECT_EQ(instance_.Namespaces.GetValue("link"), kLinkbaseNamespace);
  EXPECT_EQ(instance_.Namespaces.GetValue("fr-dim"), "http://example.com/xbrl/fr/2024-01-01/dimensions");
  EXPECT_EQ(instance_.Namespaces.GetValue("iso4217"), "http://www.xbrl.org/2003/iso4217");
  EXPECT_EQ(instance_.Namespaces.FindNode("xi"), nullptr);
  EXPECT_FALSE(instance_.Changed()) << "a base load";
}

// A form names its namespaces with its own prefixes: a document read for it
// takes them whatever it calls those namespaces, in concepts and in member
// texts, and its own use of one of them for another namespace is moved
// aside.
TEST_F(InstanceReaderTest, OwnPrefixesNameTheirNamespacesWhateverTheDocumentCallsThem) {
  TStringList own;
  own.Add("d=http://example.com/d");
  own.Add("c=http://example.com/c");
  const std::string doc =
      "<xbrli:xbrl xmlns:xbrli='http://www.xbrl.org/2003/instance' xmlns:xbrldi='http://xbrl.org/2006/xbrldi'"
      " xmlns:x='http://example.com/d' xmlns:d='http://example.com/other'>" +
      ContextXml("c1", "2024-12-31",
                 "<xbrli:scenario><xbrldi:explicitMember dimension='x:Axis'>x:Member</xbrldi:explicitMember>"
                 "</xbrli:scenario>") +
      "<x:A contextRef='c1'>1</x:A><d:A contextRef='c1'>2</d:A></xbrli:xbrl>";
  TMemoryStream stream;
  stream.WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
  stream.SetPosition(0);
  EXPECT_EQ(instance_.LoadFromStream(stream, 0, &own), Strings{});
  EXPECT_EQ(FactText(instance_, "c1", "d:A"), "1");
  EXPECT_EQ(FactText(instance_, "c1", "d1:A"), "2");
  EXPECT_EQ(ContextText(instance_, "c1"), "s#E | 31.12.2024 |  | d:Axis=d:Member");
  EXPECT_EQ(instance_.Namespaces.GetValue("d"), "http://example.com/d");
  EXPECT_EQ(instance_.Namespaces.GetValue("d1"), "http://example.com/other");
  EXPECT_EQ(instance_.Namespaces.FindNode("x"), nullptr);
  EXPECT_EQ(instance_.Namespaces.FindNode("c"), nullptr) << "a namespace the document has not is not declared";

  // Without them the document's own prefixes stand.
  stream.SetPosition(0);
  TInstance plain;
  EXPECT_EQ(plain.LoadFromStream(stream, 0), Strings{});
  EXPECT_EQ(FactText(plain, "c1", "x:A"), "1");
  EXPECT_EQ(FactText(plain, "c1", "d:A"), "2");
}

TEST_F(InstanceReaderTest, FactsBeforeTheirContextsAndUnitsLandInThem) {
  LoadXml(instance_, ReadTestFile("contexts-after-facts.xbrl"));

  const std::string lei = "http://standards.iso.org/iso/17442#5493001KJTIIGC8Y1R12";
  EXPECT_EQ(ContextText(instance_, "D-2024Q1-RET"),
            lei + " | 01.01.2024 31.03.2024 |  | bs:CustomerAxis=bs:RetailMember");
  EXPECT_EQ(ContextText(instance_, "D-2024Q1-CORP"),
            lei + " | 01.01.2024 31.03.2024 |  | bs:CustomerAxis=bs:CorporateMember");
  EXPECT_EQ(ContextText(instance_, "I-2024-03-31"), lei + " | 31.03.2024 |  | ");
  EXPECT_EQ(FactText(instance_, "D-2024Q1-RET", "bs:Deposits"), "1500.25 [EUR INF]");
  EXPECT_EQ(FactText(instance_, "D-2024Q1-CORP", "bs:Deposits"), "98000 [EUR INF]");
  EXPECT_EQ(FactText(instance_, "I-2024-03-31", "bs:CapitalRatio"), "0.1375 [ratio 4]");
  EXPECT_EQ(FactText(instance_, "I-2024-03-31", "bs:ReportingOfficer"), "J. Smith");
  EXPECT_EQ(instance_.Units.GetValue("ratio"), "xbrli:pure") << "an unprefixed QName in the default namespace";
  EXPECT_EQ(instance_.SchemaRef, "bank-stats-2024.xsd");

  // Found through the selection index too, as a grid asks.
  TReadVersion read(instance_);
  TFactsList list;
  instance_.FindFacts(read.Number(), list, nullptr, true, "", nullptr, nullptr, nullptr, "", "bs:Deposits");
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(InstanceReaderTest, ProblemsAreReportedAndReadingGoesOn) {
  struct Case {
    std::string body;
    Strings errors;
  };
  const std::string entity = "<xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>";
  const std::vector<Case> cases = {
      {"<link:schemaRef xlink:type='simple' xlink:href=''/>", {"unknown schema for XBRL instance"}},
      // A unit or context that is not taken is passed over with all it holds.
      {kUnitRub + kUnitRub, {"Repeated unit definition: rub"}},
      {"<xbrli:measure>x:y</xbrli:measure>", {"xbrli:measure item without xbrli:unit"}},
      {ContextXml("c1") + ContextXml("c1", "2023-12-31"), {"Context redeclared: c1"}},
      {"<tarq:modelIndex model='m' index='1'/>", {"tarq:modelIndex outside xbrli:context"}},
      {"<tarq:infoOption id='o'>v</tarq:infoOption>", {"tarq:infoOption outside tarq:instanceInfo"}},
      {entity, {"xbrli:entity outside xbrli:context"}},
      {"<xbrli:period><xbrli:instant>2024-01-01</xbrli:instant></xbrli:period>", {"xbrli:period outside xbrli:context"}},
      {"<xbrli:scenario/>", {"xbrli:scenario outside xbrli:context"}},
      {ContextXml("c1", "2024-12-31", "<xbrli:scenario><xbrldi:explicitMember>d:M</xbrldi:explicitMember></xbrli:scenario>"),
       {"xbrldi:explicitMember must have valid dimension attribute"}},
      {ContextXml("c1", "2024-12-31", "<xbrldi:explicitMember dimension='d:A'>d:X</xbrldi:explicitMember>"),
       {"xbrldi:explicitMember outside scenario or segment"}},
      {ContextXml("c1") + "<c:A>1</c:A>", {"contextRef not defined for fact c:A", "unknown contextRef  for fact c:A"}},
      {ContextXml("c1") + "<c:A contextRef='c1' decimals='0'>1</c:A>", {"unitRef not defined for fact c:A"}},
      {ContextXml("c1") + "<c:A contextRef='c1' unitRef='usd' precision='INF'>1</c:A>",
       {"unknown unitRef usd for fact c:A"}},
      {"<c:A contextRef='nowhere'>1</c:A>", {"unknown contextRef nowhere for fact c:A"}},
      {ContextXml("c1") + "<c:A contextRef='c1'>1</c:A><c:A contextRef='c1'>2</c:A>",
       {"repeated fact with the same context c:A, context c1"}},
      {ContextXml("c1", "31/12/2024"),
       {"illegal date \"31/12/2024\" at \"xbrli:instant\" in context \"c1\"", "context c1 is not read"}},
      {ContextXml("c1", "2024-12-31",
                  "<xbrli:scenario><xbrldi:explicitMember dimension='d:A'>d:X</xbrldi:explicitMember>"
                  "<xbrldi:explicitMember dimension='d:A'>d:Y</xbrldi:explicitMember>"
                  "<xbrldi:typedMember dimension='d:T'><d:v>1</d:v></xbrldi:typedMember>"
                  "<xbrldi:typedMember dimension='d:T'><d:v>2</d:v></xbrldi:typedMember></xbrli:scenario>"),
       {"only one domain member allowed in dimension in context c1",
        "only one domain member allowed in typed dimension in context c1"}},
      {"<xbrli:context id='c1'><xbrli:period><xbrli:instant>2024-12-31</xbrli:instant>"
       "<xbrli:startDate>2024-01-01</xbrli:startDate></xbrli:period></xbrli:context>",
       {"entity identifier not defined for context c1", "entity identifier scheme not defined for context c1",
        "xbrli:instant must be used along for context c1",
        "xbrli:startDate must be used with xbrli:endDate for context c1", "context c1 is not read"}},
      {"<xbrli:context id='c1'><xbrli:entity><xbrli:identifier>E</xbrli:identifier></xbrli:entity>"
       "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>",
       {"entity identifier scheme not defined for context c1"}},
  };
  for (const Case& c : cases) {
    TInstance instance;
    EXPECT_EQ(ReadReportingErrors(instance, Doc(c.body)), c.errors) << c.body;
  }

  TInstance instance;
  // Reading goes on: the foreign root stands where xbrli:xbrl should.
  EXPECT_EQ(ReadReportingErrors(instance, "<x:root xmlns:x='http://example.com/x' xmlns:xbrli='" +
                                              std::string(kInstanceNamespace) + "'>" + ContextXml("c1") +
                                              "<c:A xmlns:c='http://example.com/c' contextRef='c1'>1</c:A></x:root>"),
            (Strings{"root tag of XBRL instance must be xbrli:xbrl"}));
  EXPECT_EQ(FactText(instance, "c1", "c:A"), "1");
}

TEST_F(InstanceReaderTest, PartsOfTheInstanceStandOnlyWhereXbrlLetsThem) {
  // Each misplaced element is reported and passed over with all it holds; what
  // stands around it is read as if it were not there.
  struct Case {
    std::string xml;
    Strings errors;
    bool factOfC1 = true;  // c:A of c1 with the value 1 is read
  };
  const std::string inner = "<xbrli:context id='b'>y</xbrli:context>";
  const std::vector<Case> cases = {
      // A context inside the member of a context being read.
      {"<xbrli:xbrl xmlns:xbrli='http://www.xbrl.org/2003/instance' xmlns:xbrldi='http://xbrl.org/2006/xbrldi'>"
       "<xbrli:context id='a'><xbrli:segment><xbrldi:explicitMember dimension='d:x'>" + inner +
           "</xbrldi:explicitMember></xbrli:segment></xbrli:context></xbrli:xbrl>",
       {"prefix of dimension d:x is not declared in context a", "entity identifier not defined for context a",
        "entity identifier scheme not defined for context a", "xbrli:period not defined for context a",
        "context a is not read"},
       false},
      // The same with the dimension's prefix declared.
      {Doc(ContextXml("c1", "2024-12-31",
                      "<xbrli:scenario><xbrldi:explicitMember dimension='d:x'>" + inner +
                          "</xbrldi:explicitMember></xbrli:scenario>") +
           "<c:A contextRef='c1'>1</c:A>"),
       {"xbrli:context is not allowed in xbrldi:explicitMember", "member of dimension d:x in context c1 is empty",
        "context c1 is not read", "fact c:A in context c1 is not read: the context was not read"},
       false},
      {Doc(ContextXml("c1", "2024-12-31",
                      "<xbrli:scenario><xbrldi:typedMember dimension='d:T'><d:v>1</d:v>" + ContextXml("c2") +
                          "</xbrldi:typedMember></xbrli:scenario>") +
           "<c:A contextRef='c1'>1</c:A><c:A contextRef='c2'>2</c:A>"),
       {"xbrli:context is not allowed in xbrldi:typedMember", "unknown contextRef c2 for fact c:A"}},
      {Doc(ContextXml("c1", "2024-12-31", ContextXml("c2")) + "<c:A contextRef='c1'>1</c:A>"),
       {"xbrli:context is not allowed in xbrli:context"}},
      {Doc(ContextXml("c1") + "<c:A contextRef='c1'>" + ContextXml("c2") + "</c:A>"),
       {"fraction or other content of fact c:A in context c1 is not read: a fact keeps a plain value only"},
       false},
      {Doc(ContextXml("c1", "2024-12-31", kUnitRub) + "<c:A contextRef='c1'>1</c:A>"),
       {"xbrli:unit is not allowed in xbrli:context"}},
      {Doc("<xbrli:unit id='u'>" + ContextXml("c1") + "</xbrli:unit>"), {"xbrli:context is not allowed in xbrli:unit"},
       false},
      {Doc(ContextXml("c1", "2024-12-31", "<xbrli:scenario>" + ContextXml("c2") + "</xbrli:scenario>") +
           "<c:A contextRef='c1'>1</c:A>"),
       {"xbrli:context is not allowed in xbrli:scenario"}},
      {Doc(ContextXml("c1", "2024-12-31", "<xbrli:period><c:A contextRef='c1'>1</c:A></xbrli:period>")),
       {"second xbrli:period in context c1"},
       false},
      {Doc("<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier>"
           "<xbrli:identifier scheme='s'>F</xbrli:identifier></xbrli:entity><xbrli:entity/>"
           "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period>"
           "<xbrli:scenario/><xbrli:scenario/></xbrli:context><c:A contextRef='c1'>1</c:A>"),
       {"second xbrli:identifier in context c1", "second xbrli:entity in context c1",
        "second xbrli:scenario in context c1"}},
      {Doc("<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>"
           "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant><c:A contextRef='c1'>1</c:A>"
           "<xbrli:entity/></xbrli:period></xbrli:context><c:B contextRef='c1'>2</c:B>"),
       {"c:A is not allowed in xbrli:period", "xbrli:entity is not allowed in xbrli:period"},
       false},
      {Doc(ContextXml("c1", "2024-12-31", "<xbrli:xbrl/>") + "<c:A contextRef='c1'>1</c:A>"),
       {"xbrli:xbrl is not allowed in xbrli:context"}},
      {Doc(ContextXml("c1") + "<xbrli:scenario><xbrldi:explicitMember dimension='d:A'>d:X</xbrldi:explicitMember>"
                              "</xbrli:scenario><c:A contextRef='c1'>1</c:A>"),
       {"xbrli:scenario outside xbrli:context"}},
  };
  for (const Case& c : cases) {
    TInstance instance;
    EXPECT_EQ(ReadReportingErrors(instance, c.xml), c.errors) << c.xml;
    if (c.factOfC1) {
      EXPECT_EQ(FactText(instance, "c1", "c:A"), "1") << "what stands around it is read: " << c.xml;
    }
  }
  TInstance instance;
  ReadReportingErrors(instance, cases[2].xml);  // the typed member holding a context
  EXPECT_EQ(ContextText(instance, "c1"), "s#E | 31.12.2024 |  | d:T=1<d:v>");
  EXPECT_EQ(instance.Contexts.Count(), 1);
}

// What the instance cannot hold as the document has it is read right or left
// out with a problem, never kept changed.
TEST_F(InstanceReaderTest, WhatCannotBeKeptIsReportedNeverChanged) {
  struct Case {
    std::string body;
    Strings errors;
    std::string context;  // ContextText of c1
    std::string fact;     // FactText of c:A in c1
  };
  const std::string unitP = "<xbrli:unit id='p'><xbrli:measure>xbrli:pure</xbrli:measure></xbrli:unit>";
  const std::string plain = "s#E | 31.12.2024 |  | ";
  auto scenario = [](const std::string& members) {
    return ContextXml("c1", "2024-12-31", "<xbrli:scenario>" + members + "</xbrli:scenario>");
  };
  const std::string notRead = "fact c:A in context c1 is not read: the context was not read";
  const std::vector<Case> cases = {
      // A fraction is no plain value: not its denominator.
      {ContextXml("c1") + unitP +
           "<c:A contextRef='c1' unitRef='p'><xbrli:numerator>1</xbrli:numerator>"
           "<xbrli:denominator>3</xbrli:denominator></c:A>",
       {"fraction or other content of fact c:A in context c1 is not read: a fact keeps a plain value only"},
       plain, "-"},
      {ContextXml("c1") + "<c:T><c:A contextRef='c1'>1</c:A><c:B contextRef='c1'>2</c:B></c:T>",
       {"tuple c:T is not read: tuples are not kept (2 facts in it)"}, plain, "-"},
      // A tuple is reported by the facts it loses, at any depth, and a
      // tuple that holds none loses nothing.
      {ContextXml("c1") +
           "<c:T><c:U><c:A contextRef='c1'>1</c:A><c:B contextRef='c1'>2</c:B></c:U>"
           "<c:U><c:V><c:B contextRef='c1'>3</c:B></c:V></c:U><c:C contextRef='c1'>4</c:C></c:T>",
       {"tuple c:T is not read: tuples are not kept (4 facts in it)"}, plain, "-"},
      {ContextXml("c1") + "<c:T><c:U><c:A>1</c:A></c:U></c:T>",
       {"tuple c:T is not read: tuples are not kept (values without a context in it)"}, plain, "-"},
      {ContextXml("c1") + "<c:Indicators/><c:List>\n  </c:List><c:T><c:U/><c:U> </c:U></c:T>"
           "<c:A contextRef='c1'>1</c:A>",
       {}, plain, "1"},
      {ContextXml("c1") + "<c:A contextRef='c1'>1</c:A><c:A contextRef='c1'>2</c:A>",
       {"repeated fact with the same context c:A, context c1"}, plain, "1"},
      // A typed member is one element with a value.
      {scenario("<xbrldi:typedMember dimension='d:T'><d:addr><d:street>Main</d:street><d:city>X</d:city>"
                "</d:addr></xbrldi:typedMember>") + "<c:A contextRef='c1'>1</c:A>",
       {"typed member d:addr of dimension d:T in context c1 holds elements, which are not kept",
        "context c1 is not read", notRead},
       "-", "-"},
      {scenario("<xbrldi:typedMember dimension='d:T'><d:a>1</d:a><d:b>2</d:b></xbrldi:typedMember>") +
           "<c:A contextRef='c1'>1</c:A>",
       {"typed member of dimension d:T in context c1 holds more than one element", "context c1 is not read", notRead},
       "-", "-"},
      {scenario("<xbrldi:typedMember dimension='d:T'>7</xbrldi:typedMember>") + "<c:A contextRef='c1'>1</c:A>",
       {"typed member of dimension d:T in context c1 holds no element", "context c1 is not read", notRead}, "-", "-"},
      // The instance keeps an empty typed member, which it writes nil.
      {scenario("<xbrldi:typedMember dimension='d:T'><d:v xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'"
                " xsi:nil='true'/></xbrldi:typedMember>") + "<c:A contextRef='c1'>1</c:A>",
       {}, "s#E | 31.12.2024 |  | d:T=<d:v>", "1"},
      {scenario("<xbrldi:typedMember dimension='d:T'><d:v/></xbrldi:typedMember>") + "<c:A contextRef='c1'>1</c:A>",
       {"typed member d:v of dimension d:T in context c1 is empty: it is read as nil"},
       "s#E | 31.12.2024 |  | d:T=<d:v>", "1"},
      {scenario("<xbrldi:typedMember dimension='d:T'><d:v xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'"
                " xsi:nil='true'>5</d:v></xbrldi:typedMember>") + "<c:A contextRef='c1'>1</c:A>",
       {"nil typed member d:v of dimension d:T in context c1 has a value", "context c1 is not read", notRead},
       "-", "-"},
      {scenario("<xbrldi:explicitMember dimension='d:D'> </xbrldi:explicitMember>") + "<c:A contextRef='c1'>1</c:A>",
       {"member of dimension d:D in context c1 is empty", "context c1 is not read", notRead}, "-", "-"},
      // A prefix means what its innermost declaration says, and only there.
      {scenario("<xbrldi:explicitMember xmlns:d='http://example.com/other' dimension='d:D'>d:M"
                "</xbrldi:explicitMember><xbrldi:explicitMember dimension='d:E'>d:N</xbrldi:explicitMember>") +
           "<c:A contextRef='c1'>1</c:A>",
       {}, "s#E | 31.12.2024 |  | d1:D=d1:M d:E=d:N", "1"},
      {scenario("<xbrldi:explicitMember xmlns:e='http://example.com/d' dimension='e:D'>e:M</xbrldi:explicitMember>") +
           "<c:A contextRef='c1'>1</c:A>",
       {}, "s#E | 31.12.2024 |  | d:D=d:M", "1"},
      {scenario("<xbrldi:explicitMember dimension='x:D'>d:M</xbrldi:explicitMember>") + "<c:A contextRef='c1'>1</c:A>",
       {"prefix of dimension x:D is not declared in context c1", "context c1 is not read", notRead}, "-", "-"},
      {scenario("<xbrldi:explicitMember dimension='d:D'>x:M</xbrldi:explicitMember>") + "<c:A contextRef='c1'>1</c:A>",
       {"prefix of member x:M is not declared in context c1", "context c1 is not read", notRead}, "-", "-"},
      // The entity keeps scheme and identifier apart at its last "#".
      {"<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='http://s/ids#lei'>E</xbrli:identifier>"
       "</xbrli:entity><xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>"
       "<c:A contextRef='c1'>1</c:A>",
       {}, "http://s/ids#lei#E | 31.12.2024 |  | ", "1"},
      {"<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='s'>E#1</xbrli:identifier>"
       "</xbrli:entity><xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>"
       "<c:A contextRef='c1'>1</c:A>",
       {"entity identifier E#1 in context c1 holds \"#\", which is not kept", "context c1 is not read", notRead},
       "-", "-"},
      // Periods: a date and time is no date; forever is no period set.
      {ContextXml("c1", "2024-12-31T00:00:00") + "<c:A contextRef='c1'>1</c:A>",
       {"illegal date \"2024-12-31T00:00:00\" at \"xbrli:instant\" in context \"c1\"", "context c1 is not read",
        notRead},
       "-", "-"},
      {"<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>"
       "<xbrli:period><xbrli:forever/></xbrli:period></xbrli:context><c:A contextRef='c1'>1</c:A>",
       {}, "s#E |  |  | ", "1"},
      {"<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>"
       "<xbrli:period/></xbrli:context><c:A contextRef='c1'>1</c:A>",
       {"xbrli:period of context c1 is empty", "context c1 is not read", notRead}, "-", "-"},
      {"<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>"
       "<xbrli:period><xbrli:instant></xbrli:instant></xbrli:period></xbrli:context><c:A contextRef='c1'>1</c:A>",
       {"illegal date \"\" at \"xbrli:instant\" in context \"c1\"", "context c1 is not read", notRead}, "-", "-"},
      // The instance keeps decimals, not precision.
      {ContextXml("c1") + unitP + "<c:A contextRef='c1' unitRef='p' precision='4'>1830000</c:A>",
       {"precision of fact c:A in context c1 is not kept: the fact is not read"}, plain, "-"},
      {ContextXml("c1") + unitP + "<c:A contextRef='c1' unitRef='p' precision='INF'>5</c:A>", {}, plain,
       "5 [p INF]"},
      // Nil: a number without a value; a text cannot tell it from an empty one.
      {ContextXml("c1") + unitP +
           "<c:A xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' contextRef='c1' unitRef='p' xsi:nil='true'/>",
       {}, plain, " [p ]"},
      {ContextXml("c1") + "<c:A xmlns:i='http://www.w3.org/2001/XMLSchema-instance' contextRef='c1' i:nil='1'/>",
       {"nil fact c:A in context c1 is read as an empty text"}, plain, ""},
      {ContextXml("c1") + unitP + "<c:A contextRef='c1' unitRef='p' decimals='0'></c:A>",
       {"numeric fact c:A in context c1 has no value: it is read as nil"}, plain, " [p 0]"},
      // Content of a segment that is no member is not kept: a context that
      // differs from another only in it becomes that one.
      {ContextXml("c1", "2024-12-31", "<xbrli:scenario><c:Note>a</c:Note><c:Note>b</c:Note></xbrli:scenario>") +
           ContextXml("c2") + "<c:A contextRef='c1'>1</c:A><c:B contextRef='c2'>2</c:B>",
       {"content of xbrli:scenario other than dimension members is not kept in context c1",
        "context c2 is read as context c1: they differ only in what is not kept"},
       plain, "1"},
  };
  for (const Case& c : cases) {
    TInstance instance;
    EXPECT_EQ(ReadReportingErrors(instance, Doc(c.body)), c.errors) << c.body;
    EXPECT_EQ(ContextText(instance, "c1"), c.context) << c.body;
    EXPECT_EQ(FactText(instance, "c1", "c:A"), c.fact) << c.body;
  }
}

// A load hands its callers the problems, so that they can tell the user.
TEST_F(InstanceReaderTest, LoadFromStreamGivesTheProblems) {
  TMemoryStream stream;
  const std::string xml = Doc(ContextXml("c1") + "<c:A contextRef='c1'>1</c:A><c:A contextRef='c1'>2</c:A>");
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream.SetPosition(0);
  EXPECT_EQ(instance_.LoadFromStream(stream, 0), Strings{"repeated fact with the same context c:A, context c1"});

  std::string many;
  for (int i = 0; i < 1005; ++i) many += "<c:A contextRef='c1'>2</c:A>";
  TMemoryStream repeated;
  const std::string body = Doc(ContextXml("c1") + many);
  repeated.WriteBuffer(body.data(), static_cast<int64_t>(body.size()));
  repeated.SetPosition(0);
  const Strings problems = instance_.LoadFromStream(repeated, 0);
  ASSERT_EQ(problems.size(), TXBRLReader::kMaxProblems + 1);
  EXPECT_EQ(problems.back(), "and 4 more problems");

  // Under a write version as well, where a second fact would replace the first.
  TWriteVersion write(instance_);
  TMemoryStream update;
  const std::string twice = Doc(ContextXml("c1") + "<c:B contextRef='c1'>1</c:B><c:B contextRef='c1'>2</c:B>");
  update.WriteBuffer(twice.data(), static_cast<int64_t>(twice.size()));
  update.SetPosition(0);
  EXPECT_EQ(instance_.LoadFromStream(update, write.Number()),
            Strings{"repeated fact with the same context c:B, context c1"});
  write.Commit();
  EXPECT_EQ(FactText(instance_, "c1", "c:B"), "1");
}

TEST_F(InstanceReaderTest, WhatFailsACheckIsStillTaken) {
  const std::string body =
      ContextXml("c1") +
      // No scheme: still a context.
      "<xbrli:context id='c2'><xbrli:entity><xbrli:identifier>E2</xbrli:identifier></xbrli:entity>"
      "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>"
      // Decimals without a unit: taken without one. An undeclared unit: kept.
      "<c:A contextRef='c1' decimals='2'>5</c:A><c:B contextRef='c1' unitRef='usd' decimals='0'>6</c:B>"
      "<c:A contextRef='c2'>7</c:A><c:A contextRef='c1'>again</c:A>";
  ReadReportingErrors(instance_, Doc(body));
  EXPECT_EQ(FactText(instance_, "c1", "c:A"), "5 [ 2]") << "the first of a repeated fact stays";
  EXPECT_EQ(FactText(instance_, "c1", "c:B"), "6 [usd 0]");
  EXPECT_EQ(ContextText(instance_, "c2"), "E2 | 31.12.2024 |  | ");
  EXPECT_EQ(FactText(instance_, "c2", "c:A"), "7");
}

TEST_F(InstanceReaderTest, ContextIdsAreKeptOrReplacedAndFactsFollowThem) {
  // 1c is no name: it gets a generated id, and A1 of the document, which
  // comes later with another signature, must not be merged into it.
  const std::string body = ContextXml("c-1", "2024-12-31") + ContextXml("1c", "2023-12-31") +
                           ContextXml("A1", "2022-12-31") + ContextXml("same-as-c-1", "2024-12-31") +
                           "<c:A contextRef='c-1'>1</c:A><c:B contextRef='1c'>2</c:B>"
                           "<c:B contextRef='A1'>3</c:B><c:A contextRef='same-as-c-1'>4</c:A>"
                           "<c:C contextRef='same-as-c-1'>5</c:C>";
  const Strings errors = ReadReportingErrors(instance_, Doc(body));
  EXPECT_EQ(errors, Strings{"repeated fact with the same context c:A, context same-as-c-1"});

  EXPECT_EQ(instance_.Contexts.Count(), 3) << "same-as-c-1 is c-1";
  EXPECT_EQ(ContextText(instance_, "c-1"), "s#E | 31.12.2024 |  | ");
  EXPECT_EQ(FactText(instance_, "c-1", "c:A"), "1");
  EXPECT_EQ(FactText(instance_, "c-1", "c:C"), "5");
  // The generated A1 went to 1c; the document's A1 got the next free id.
  EXPECT_EQ(ContextText(instance_, "A1"), "s#E | 31.12.2023 |  | ");
  EXPECT_EQ(FactText(instance_, "A1", "c:B"), "2");
  EXPECT_EQ(ContextText(instance_, "A2"), "s#E | 31.12.2022 |  | ");
  EXPECT_EQ(FactText(instance_, "A2", "c:B"), "3");
}

TEST_F(InstanceReaderTest, DimensionsWhereverTheyStand) {
  const std::string body =
      "<xbrli:context id='c1'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier>"
      "<xbrli:segment><xbrldi:explicitMember dimension='d:Region'> d:North </xbrldi:explicitMember>"
      "</xbrli:segment></xbrli:entity>"
      "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period>"
      "<xbrli:scenario><xbrldi:typedMember dimension='d:D'><d:val>42</d:val></xbrldi:typedMember>"
      "</xbrli:scenario></xbrli:context>"
      // A segment straight inside the context, as some tools write it.
      "<xbrli:context id='c2'><xbrli:entity><xbrli:identifier scheme='s'>E</xbrli:identifier></xbrli:entity>"
      "<xbrli:segment><xbrldi:explicitMember dimension='d:Region'>d:South</xbrldi:explicitMember>"
      "</xbrli:segment><xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>"
      "<c:A contextRef='c1'>1</c:A><c:A contextRef='c2'>2</c:A>";
  EXPECT_EQ(ReadReportingErrors(instance_, Doc(body)), Strings{});
  EXPECT_EQ(ContextText(instance_, "c1"), "s#E | 31.12.2024 | d:Region=d:North | d:D=42<d:val>");
  EXPECT_EQ(ContextText(instance_, "c2"), "s#E | 31.12.2024 | d:Region=d:South | ");
}

TEST_F(InstanceReaderTest, UnitsWithoutMeasureAndWithSeveral) {
  const std::string body =
      "<xbrli:unit id='none'/>"
      "<xbrli:unit id='area'><xbrli:measure>c:m</xbrli:measure><xbrli:measure>c:m</xbrli:measure></xbrli:unit>"
      "<xbrli:unit id='speed'><xbrli:divide><xbrli:unitNumerator><xbrli:measure>c:km</xbrli:measure>"
      "</xbrli:unitNumerator><xbrli:unitDenominator><xbrli:measure>c:h</xbrli:measure></xbrli:unitDenominator>"
      "</xbrli:divide></xbrli:unit>";
  EXPECT_EQ(ReadReportingErrors(instance_, Doc(body)), Strings{});
  EXPECT_EQ(instance_.Units.GetValue("none"), std::string(kInstanceNamespace) + "#pure");
  EXPECT_EQ(instance_.Units.GetValue("area"), "c:m * c:m");
  EXPECT_EQ(instance_.Units.GetValue("speed"), "c:km / c:h");
}

TEST_F(InstanceReaderTest, ForeignNamespacesCannotTakeOurPrefixes) {
  // A namespace of the document bound to "link" and one bound to a prefix
  // that ends in "link": both are concepts, neither is linkbase markup.
  const std::string xml =
      "<x:xbrl xmlns:x='http://www.xbrl.org/2003/instance' xmlns:link='http://example.com/not-linkbase'"
      " xmlns:hyperlink='http://example.com/hyper' xmlns:tarq='http://example.com/other-tarq'"
      " xmlns:xbrldi='http://xbrl.org/2006/xbrldi'>" +
      ContextXml("c1", "2024-12-31",
                 "<x:scenario><xbrldi:explicitMember dimension='link:Axis'>link:Member</xbrldi:explicitMember>"
                 "</x:scenario>") +
      "<link:Revenue contextRef='c1'>1</link:Revenue><hyperlink:Clicks contextRef='c1'>2</hyperlink:Clicks>"
      "<tarq:Other contextRef='c1'>3</tarq:Other></x:xbrl>";
  // ContextXml writes xbrli: names; give that prefix to the instance namespace too.
  std::string doc = xml;
  doc.insert(doc.find(" xmlns:link"), " xmlns:xbrli='http://www.xbrl.org/2003/instance'");
  LoadXml(instance_, doc);

  EXPECT_EQ(instance_.Namespaces.GetValue("link"), kLinkbaseNamespace);
  EXPECT_EQ(instance_.Namespaces.GetValue("tarq"), kMakerNamespace);
  EXPECT_EQ(instance_.Namespaces.GetValue("link1"), "http://example.com/not-linkbase");
  EXPECT_EQ(instance_.Namespaces.GetValue("tarq1"), "http://example.com/other-tarq");
  EXPECT_EQ(FactText(instance_, "c1", "link1:Revenue"), "1");
  EXPECT_EQ(FactText(instance_, "c1", "hyperlink:Clicks"), "2");
  EXPECT_EQ(FactText(instance_, "c1", "tarq1:Other"), "3");
  EXPECT_EQ(ContextText(instance_, "c1"), "s#E | 31.12.2024 |  | link1:Axis=link1:Member")
      << "QNames in values follow the renamed prefix";
}

TEST_F(InstanceReaderTest, ExtensionsOfTheMakerAreRead) {
  const std::string body =
      "<tarq:instanceInfo id='form'><tarq:infoOption id='period'>2024</tarq:infoOption>"
      "<tarq:infoOption id='author'>Иванов</tarq:infoOption></tarq:instanceInfo>" +
      ContextXml("c1", "2024-12-31", "<tarq:modelIndex model='bal' index='7'/><tarq:modelIndex model='x' index='n/a'/>") +
      "<c:A contextRef='c1' _addInfo='bal:r1.2:c3'>1</c:A>";
  EXPECT_EQ(ReadReportingErrors(instance_, Doc(body)), Strings{});
  EXPECT_EQ(instance_.InfoOptions.FindNode("form")->GetChildren()->GetValue("author"), "Иванов");
  EXPECT_EQ(instance_.InfoOptions.FindNode("form")->GetChildren()->GetValue("period"), "2024");
  EXPECT_EQ(instance_.FindContext("c1")->GetModelIndex("bal"), 7);
  EXPECT_EQ(instance_.FindContext("c1")->ModelIndexes()->FindNode("x")->IntValue, 0);
  EXPECT_EQ(FactText(instance_, "c1", "c:A"), "1 {bal:r1.2:c3}");
}

TEST_F(InstanceReaderTest, ImpossibleDateRaisesAndLeavesNothing) {
  EXPECT_THROW(LoadXml(instance_, Doc(ContextXml("c1", "2024-02-30") + "<c:A contextRef='c1'>1</c:A>")),
               EConvertError);
  EXPECT_EQ(instance_.Contexts.Count(), 0);
}

TEST_F(InstanceReaderTest, DocumentsThatDoNotParseToTheirEndAreRefused) {
  const std::string whole = ReadTestFile("other-prefixes.xbrl");
  // Cut anywhere before the root's end tag; a few whole-document faults.
  std::vector<std::string> broken;
  for (size_t cut = 0; cut < whole.size() - 12; cut += 97) broken.push_back(whole.substr(0, cut));
  broken.push_back(whole.substr(0, whole.rfind("</xi:xbrl>") + 5));
  broken.push_back(Doc(ContextXml("c1") + "<c:A contextRef='c1'>1</c:B>"));
  broken.push_back(Doc(ContextXml("c1") + "<c:A contextRef='c1'>a & b</c:A>"));
  broken.push_back(Doc("<undeclared:A contextRef='c1'>1</undeclared:A>"));
  broken.push_back(Doc("") + "<second/>");
  broken.push_back("");

  for (const std::string& xml : broken) {
    TInstance instance;
    instance.AddUnit("kept-before", "x:y");
    EXPECT_THROW(LoadXml(instance, xml), EXmlError) << xml.size() << " bytes: " << xml.substr(0, 200);
    EXPECT_EQ(instance.Contexts.Count(), 0);
    EXPECT_EQ(instance.Units.Count(), 0) << "the instance holds nothing that could pass for the document";
    EXPECT_EQ(CountFacts(instance), 0);
  }

  // The same reader used leniently delivers what came before the fault.
  TRecordingReader reader(instance_);
  reader.SetXMLText(whole.substr(3, whole.find("<fr:IssuedShares") - 3));
  {
    TInstance::TBaseLoad load(instance_);
    reader.Parse();
  }
  EXPECT_TRUE(reader.ParseError().Failed());
  EXPECT_EQ(FactText(instance_, "ctx_i2024_moscow", "fr:Assets"), "730000000 [RUB -3]");
}

// An XBRL file comes from outside: shaped to cost far more than its bytes,
// it is refused at once in the user's words, read on one thread or on a
// worker, and the instance holds nothing of it.
TEST_F(InstanceReaderTest, FilesThatWouldCostMoreThanTheirBytesAreRefused) {
  // Facts of concepts each new, short ones, enough for a worker to read.
  std::string concepts;
  for (int i = 0; concepts.size() < (5u << 19); ++i) concepts += "<c:n" + std::to_string(i) + "/>";
  // Declarations of p0, p1, ... on each of levels nested elements, then
  // facts looked up through them all.
  const auto nested = [](int levels, int perLevel, int facts) {
    std::string open, close;
    for (int level = 0; level < levels; ++level) {
      open += "<c:r";
      for (int i = 0; i < perLevel; ++i) open += " xmlns:p" + std::to_string(i) + "='u'";
      open += ">";
      close += "</c:r>";
    }
    for (int i = 0; i < facts; ++i) open += "<c:A/>";
    return open + close;
  };
  // Prefixes declared 255 at a time, 256 levels deep in all, then facts.
  std::string scope;
  for (int level = 0; level < 256; ++level) scope += "<c:r" + test::PrefixDeclarations(255, false) + ">";
  scope += std::string(200'000 / 8, ' ');
  for (int i = 0; i < 10'000; ++i) scope += "<c:A/>";
  for (int level = 0; level < 256; ++level) scope += "</c:r>";
  std::string instructions;
  for (int i = 0; i < TXmlPushParser::kMaxNames + 10; ++i)
    instructions += "<?t_a_long_instruction_target_paid_for_by_its_bytes_" + std::to_string(i) + "?>";
  const struct {
    const char* name;
    std::string xml;
    const std::string& refusal;
  } cases[] = {
      {"concepts each new", Doc(concepts), test::kWorkRefused},
      {"declarations over 254 levels", Doc(nested(254, 3, 1000)), test::kNamespacesRefused},
      {"names looked up through 250 levels of declarations", Doc(nested(250, 2, 20'000)), test::kWorkRefused},
      {"attributes of one element", Doc(test::ElementOfAttributes(200'000)), test::kAttributesRefused},
      {"declarations in scope", Doc(scope), test::kNamespacesRefused},
      {"more names than a file may bring",
       Doc(test::NewNames(TXmlPushParser::kMaxNames + 10, "c:a_long_concept_name_paid_for_by_its_bytes_")),
       test::kNamesRefused},
      {"instructions of targets each new after the root", Doc("") + instructions, test::kNamesRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefusedLeavingNothing([&](TInstance& instance) { LoadXml(instance, c.xml); }, c.refusal);
  }
}

// No XBRL file needs a document type: one that holds it is refused at its
// "<!DOCTYPE", whatever its declarations would cost (an endless chain of
// parameter entities, a quote that hides the attributes' bound, hundreds of
// thousands of entities), in one piece or in small ones, and the instance
// holds nothing of it; quotes in comments leave the bound of attributes as
// it is without them.
TEST_F(InstanceReaderTest, FilesWithADocumentTypeAreRefusedAtOnce) {
  const std::string root = Doc(ContextXml("c1") + kUnitRub + "<c:B contextRef='c1' unitRef='rub' decimals='0'>12</c:B>");
  for (const test::TAnswerShape& shape : test::RefusedAtOnce("<?xml version='1.0' encoding='UTF-8'?>\n", root)) {
    SCOPED_TRACE(shape.Name);
    for (const size_t piece : {size_t{13}, shape.Xml.size()}) {
      ExpectRefusedLeavingNothing(
          [&](TInstance& instance) {
            test::TPieceStream stream(shape.Xml, piece);
            instance.LoadFromStream(stream, 0);
          },
          shape.Refusal);
    }
  }
}

// An XBRL file in UTF-16 or UTF-32, as other tools may write one, reads as
// its UTF-8 form does: small on this thread from a stream that hands over a
// few bytes at a time, large on a worker; its bounds hold in it.
TEST_F(InstanceReaderTest, FilesInUtf16ReadAsTheirUtf8Form) {
  const std::string report = "Отчёт о прибылях \xF0\x9F\x98\x80 и убытках";
  const std::string small = Doc(ContextXml("c1") + kUnitRub + "<c:A contextRef='c1'>" + report +
                                "</c:A><c:B contextRef='c1' unitRef='rub' decimals='0'>12</c:B>");
  std::string facts = kUnitRub;
  for (int c = 0; c < 80; ++c) facts += ContextXml("c" + std::to_string(c), std::to_string(2000 + c) + "-12-31");
  for (int i = 0; facts.size() < (3u << 20); ++i) {
    const std::string name = "c:T" + std::to_string(i % 1000);
    facts += "<" + name + " contextRef='c" + std::to_string(i / 1000) + "'>Ёж \xF0\x9F\x98\x80 " +
             std::to_string(i) + "</" + name + ">";
  }
  const std::string large = Doc(facts);
  const test::TWideForm forms[] = {{"UTF-16LE", true}, {"UTF-16BE", true}, {"UTF-32LE", true}};
  for (const std::string& xml : {small, large}) {
    TInstance utf8;
    ASSERT_EQ(LoadXml(utf8, xml), Strings{});
    const std::string expected = SaveXml(utf8);
    for (const test::TWideForm& form : forms) {
      SCOPED_TRACE(std::string(form.Name) + ", " + std::to_string(xml.size()) + " bytes");
      const std::string wide = test::Widen(xml, form);
      TInstance instance;
      if (xml.size() < TSaxEventPump::kMinimumBytes) {
        test::TPieceStream stream(wide, 3);
        EXPECT_EQ(instance.LoadFromStream(stream, 0), Strings{});
        EXPECT_EQ(FactText(instance, "c1", "c:A"), report);
      } else {
        EXPECT_EQ(LoadXml(instance, wide), Strings{});
      }
      EXPECT_EQ(SaveXml(instance), expected);
    }
  }
  TInstance instance;
  try {
    LoadXml(instance, test::Widen(Doc(test::ElementOfAttributes(300)), {"UTF-16BE", true}));
    ADD_FAILURE() << "read";
  } catch (const EXmlError& error) {
    EXPECT_EQ(error.Message(), test::kAttributesRefused);
  }
}

// A filing's shape reads whole, whatever its size: a few dozen namespaces,
// thousands of contexts and tens of thousands of concepts, each reported
// once, with a unit and dimensions, as filing tools write them.
TEST_F(InstanceReaderTest, RealShapedFilingsRead) {
  constexpr int kNamespaces = 40, kConcepts = 30'000, kContexts = 3'000;
  std::string xml = std::string(kHead).substr(0, std::string(kHead).size() - 1);
  for (int n = 0; n < kNamespaces; ++n)
    xml += " xmlns:ns" + std::to_string(n) + "='http://www.example.org/taxonomy/2024/part" + std::to_string(n) + "'";
  xml += ">" + kUnitRub;
  for (int i = 0; i < kContexts; ++i) {
    const std::string member = "<xbrli:scenario><xbrldi:explicitMember dimension='d:Region'>d:Region" +
                               std::to_string(i % 85) + "</xbrldi:explicitMember><xbrldi:explicitMember "
                               "dimension='d:Product'>d:Product" + std::to_string(i / 85) +
                               "</xbrldi:explicitMember></xbrli:scenario>";
    xml += ContextXml("ctx_" + std::to_string(i), "2024-12-31", member);
  }
  for (int i = 0; i < kConcepts; ++i) {
    const std::string name = "ns" + std::to_string(i % kNamespaces) + ":AmountOfSomethingReported" + std::to_string(i);
    xml += "<" + name + " contextRef='ctx_" + std::to_string(i % kContexts) + "' unitRef='rub' decimals='-3' id='f" +
           std::to_string(i) + "'>" + std::to_string(1000 * i) + "</" + name + ">";
  }
  xml += kTail;
  ASSERT_GT(xml.size(), 4u << 20);
  EXPECT_EQ(LoadXml(instance_, xml), Strings{});
  EXPECT_EQ(instance_.Contexts.Count(), kContexts);
  EXPECT_EQ(CountFacts(instance_), kConcepts);
  EXPECT_EQ(FactText(instance_, "ctx_7", "ns7:AmountOfSomethingReported3007"), "3007000 [rub -3]");
}

TEST_F(InstanceReaderTest, MergesIntoAnOpenWriteVersion) {
  LoadXml(instance_, Doc(ContextXml("c1") + kUnitRub + "<c:A contextRef='c1' unitRef='rub' decimals='0'>1</c:A>"));
  const std::string update =
      Doc(ContextXml("other-id") + ContextXml("c9", "2020-01-01") +
          "<c:A contextRef='other-id' unitRef='rub' decimals='2' _addInfo='k'>2</c:A>"
          "<c:B contextRef='c9'>new</c:B>");
  {
    TWriteVersion write(instance_);
    LoadXml(instance_, update, write.Number());
    EXPECT_EQ(FactText(instance_, "c1", "c:A"), "1 [rub 0]") << "not committed yet";
    write.Commit();
  }
  EXPECT_EQ(FactText(instance_, "c1", "c:A"), "2 [rub 2] {k}") << "the same signature is the same context";
  EXPECT_EQ(instance_.Contexts.Count(), 2);
  EXPECT_EQ(instance_.FindContext("c9"), nullptr) << "a merge generates ids";
  EXPECT_EQ(FactText(instance_, "A1", "c:B"), "new");
}

// A document large enough to be read on a worker, with what the reader must
// get right in order: contexts declared after their facts, one signature
// under two ids, ids that are replaced, repeated facts and facts of unknown
// contexts and units, in runs of one context and out of them.
std::string LargeInstance() {
  std::string body = kUnitRub + ContextXml("late", "2023-01-01");
  for (int i = 0; body.size() < (3u << 20); ++i) {
    const std::string n = std::to_string(i);
    const std::string member = "<xbrli:scenario><xbrldi:explicitMember dimension='d:R'>d:M" +
                               std::to_string(i % 7) + "</xbrldi:explicitMember><xbrldi:typedMember"
                               " dimension='d:N'><d:n>" + n + "</d:n></xbrldi:typedMember></xbrli:scenario>";
    body += ContextXml("c" + n, "2024-12-" + std::to_string(10 + i % 20), member);
    if (i % 100 == 0) body += ContextXml(n + "x", "2024-12-" + std::to_string(10 + i % 20), member);
    for (const char* name : {"c:A", "c:B", "c:C"})
      body += std::string("<") + name + " contextRef='c" + n + "' unitRef='rub' decimals='0'>" +
              std::to_string(i * 3) + "</" + name + ">";
    body += "<c:T contextRef='c" + std::to_string(i / 2) + "'>text &amp; " + n + "</c:T>";
    if (i % 97 == 0) body += "<c:A contextRef='c" + n + "'>again</c:A>";
    if (i % 89 == 0) body += "<c:A contextRef='nowhere'>1</c:A><c:U contextRef='c0' unitRef='no' decimals='1'>1</c:U>";
    if (i % 50 == 0) body += "<c:L contextRef='later" + n + "'>early</c:L>";
  }
  for (int i = 0; i < 3000; i += 50) body += ContextXml("later" + std::to_string(i), "2022-06-30");
  return Doc(body);
}

TEST_F(InstanceReaderTest, ALargeDocumentReadOnAWorkerFillsTheInstanceAlike) {
  const std::string xml = LargeInstance();
  TSaveOptions extended;
  extended.Extended = true;
  struct Read {
    std::string saved;
    Strings errors;
  };
  auto read = [&](bool onWorker) {
    TInstance instance;
    TMemoryStream stream;
    stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    stream.SetPosition(0);
    TRecordingReader reader(instance);
    reader.SetStream(&stream);
    reader.SetReadOnWorker(onWorker);
    {
      TInstance::TBaseLoad load(instance);
      reader.ParseStrict();
    }
    return Read{SaveXml(instance, extended), reader.Errors};
  };
  const Read direct = read(false);
  const Read pumped = read(true);
  ASSERT_GT(direct.saved.size(), 1u << 20);
  EXPECT_EQ(pumped.saved, direct.saved);
  EXPECT_EQ(pumped.errors, direct.errors);
  EXPECT_GT(direct.errors.size(), 50u);

  // LoadFromStream reads it on a worker.
  LoadXml(instance_, xml);
  EXPECT_EQ(SaveXml(instance_, extended), direct.saved);
  EXPECT_EQ(FactText(instance_, "c1", "c:T"), "text & 2");
  EXPECT_EQ(FactText(instance_, "later0", "c:L"), "early") << "late contexts of one signature are one";
  EXPECT_EQ(instance_.FindContext("later100"), nullptr);
  EXPECT_EQ(FactText(instance_, "c97", "c:A"), "291 [rub 0]") << "a repeated fact leaves the first";
}

TEST(IsXmlNameTest, LatinLetterThenLettersDigitsUnderscoreAndHyphen) {
  for (const char* good : {"c", "c-1", "A12", "ctx_2024", "Z-z_9"}) EXPECT_TRUE(IsXmlName(good)) << good;
  for (const char* bad : {"", "1c", "_c", "-c", "c.1", "c:1", "c 1", "контекст"})
    EXPECT_FALSE(IsXmlName(bad)) << bad;
}

}  // namespace
}  // namespace tarq
