#include "platform/xmldom.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/xmlpush.h"
#include "tests/platform/answershapes.h"
#include "tests/platform/stderrcapture.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

class XmlDomTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXml(); }
  void SetUp() override {
    char pattern[] = "/tmp/xmldom_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

TEST_F(XmlDomTest, ReadsNamespacesCDataEmptyElementsAndText) {
  struct Case {
    const char* xml;
    const char* xpath;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      // A default namespace leaves names as written; XPath sees no prefix.
      {"<r xmlns='urn:a'><v>1</v></r>", "/*/*", "v", "1"},
      {"<p:r xmlns:p='urn:p'><p:v a='x'>2</p:v></p:r>", "/*/*", "p:v", "2"},
      {"<r><![CDATA[<a> & b]]></r>", "/r", "r", "<a> & b"},
      {"<r><e/><f></f></r>", "/r/f", "f", ""},
      // Text gathers descendants, trimmed only at the ends.
      {"<r>\n  <a> one </a>\n  <b>two  three</b>\n</r>", "/r", "r", "one two  three"},
      {"<r a='&lt;&amp;&quot;'/>", "/r/@a", "a", "<&\""},
      {"<r>caf\xC3\xA9 \xD0\xB8</r>", "/r", "r", "caf\xC3\xA9 \xD0\xB8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TXmlDocument doc;
    ASSERT_TRUE(doc.TryLoadXML(c.xml)) << doc.ParseError().Text();
    TXmlNode node = doc.SelectSingleNode(c.xpath);
    ASSERT_TRUE(node);
    EXPECT_EQ(node.Name(), c.name);
    EXPECT_EQ(node.Text(), c.text);
  }
}

// The nodes a document would hold are counted as it is read: one over the
// budget refuses it, with the reason in the user's words, before the tree
// is made. Elements, attributes (with their values), namespace declarations,
// texts, comments and processing instructions count; a text that arrives in
// many pieces is one node.
TEST_F(XmlDomTest, ADocumentPastItsNodeBudgetIsRefused) {
  const std::string longText(200000, 't');
  const struct {
    std::string xml;
    int64_t nodes;  // what the document holds
  } cases[] = {
      {"<r/>", 1},
      {"<r><a/><a/><a/></r>", 4},
      {"<r a=\"1\" b=\"2\"/>", 5},
      {"<r xmlns=\"urn:x\" xmlns:p=\"urn:p\"><p:a/></r>", 4},
      {"<r>text<a/>more</r>", 4},
      {"<!--c--><?pi x?><r><![CDATA[d]]></r>", 4},
      {"<r>" + longText + "</r>", 2},
      {"<r>&amp;&lt;x</r>", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml.substr(0, 60));
    TXmlDocument fits;
    EXPECT_TRUE(fits.TryLoadXML(c.xml, c.nodes)) << fits.ParseError().Text();
    EXPECT_FALSE(fits.DocumentElement().IsNull());
    TMemoryStream stream;
    stream.WriteBuffer(c.xml.data(), static_cast<int64_t>(c.xml.size()));
    stream.SetPosition(0);
    TXmlDocument over;
    EXPECT_FALSE(over.TryLoadFromStream(stream, c.nodes - 1));
    EXPECT_TRUE(over.ParseError().Refused);
    EXPECT_EQ(over.ParseError().Message,
              "В документе больше " + std::to_string(c.nodes - 1) + " узлов, он не загружен");
    EXPECT_TRUE(over.DocumentElement().IsNull());
    // A broken document is not one over its budget.
    TXmlDocument broken;
    EXPECT_FALSE(broken.TryLoadBytes(c.xml + "<", c.nodes));
    EXPECT_FALSE(broken.ParseError().Refused);
  }
  // Many small elements stop at the budget, long before the input's end.
  std::string many = "<r>";
  for (int i = 0; i < 100000; ++i) many += "<a/>";
  many += "</r>";
  TXmlDocument big;
  EXPECT_FALSE(big.TryLoadBytes(many, 1000));
  EXPECT_TRUE(big.ParseError().Refused);
  EXPECT_TRUE(big.TryLoadBytes(many, 100001));
  EXPECT_EQ(big.DocumentElement().ChildElements().size(), 100000u);
}

// A document read under a budget comes from outside: the shapes that cost
// far more than their bytes are refused at once, in the user's words, and
// the tree that does load holds no more than the budget says. Read without
// a budget (the program's own files) they are read as they always were.
TEST_F(XmlDomTest, AnswersThatWouldCostMoreThanTheirBytesAreRefused) {
  constexpr int64_t kNodes = 100'000;
  for (const test::TAnswerShape& shape : test::AnswerShapes(kNodes)) {
    SCOPED_TRACE(shape.Name);
    TXmlDocument bytes;
    EXPECT_FALSE(bytes.TryLoadBytes(shape.Xml, kNodes));
    EXPECT_TRUE(bytes.ParseError().Refused);
    EXPECT_EQ(bytes.ParseError().Text(), shape.Refusal);
    TMemoryStream stream;
    stream.WriteBuffer(shape.Xml.data(), static_cast<int64_t>(shape.Xml.size()));
    stream.SetPosition(0);
    TXmlDocument streamed;
    EXPECT_FALSE(streamed.TryLoadFromStream(stream, kNodes));
    EXPECT_EQ(streamed.ParseError().Message, shape.Refusal);
    TXmlDocument text;
    EXPECT_FALSE(text.TryLoadXML(shape.Xml, kNodes));
    EXPECT_EQ(text.ParseError().Message, shape.Refusal);
  }
  // The program's own files may hold a document type and wide elements.
  const std::vector<test::TAnswerShape> shapes = test::AnswerShapes(kNodes);
  TXmlDocument own;
  ASSERT_TRUE(own.TryLoadXML(shapes[0].Xml)) << own.ParseError().Text();
  EXPECT_EQ(own.SelectNodes("/r/a").size(), 6u);
  ASSERT_TRUE(own.TryLoadXML(test::ElementOfAttributes(2000)));
  EXPECT_EQ(own.DocumentElement().Attributes().size(), 2000u);
  for (const test::TAnswerShape& shape : shapes) {
    if (shape.Refusal != test::kWorkRefused) continue;
    SCOPED_TRACE(shape.Name);
    EXPECT_TRUE(own.TryLoadXML(shape.Xml)) << own.ParseError().Text();
  }
}

// The work a document may ask of the tree builder follows the bytes read
// so far: names looked up through as many declarations as may be in scope
// cost several times a short element's bytes, so such elements are refused
// once their count passes what the bytes before them and the short
// document's allowance pay for, and not before (libxml2 reports an element
// before it has read the end of its tag, so the last one paid for may fall
// either way); a document whose elements are long enough to pay for their
// own lookups loads whatever its length.
TEST_F(XmlDomTest, TheWorkOfLookingUpNamesIsPaidForByTheBytes) {
  constexpr int kScope = TXmlPushParser::kMaxNamespaces;
  const std::string head = test::NamespacesInScope(2, kScope / 2, 0);
  const int64_t headBytes = static_cast<int64_t>(head.size()) - 8;  // without "</r></r>"
  // One "<q:x/>" is looked up through every declaration and both open
  // elements, and is a node; the two elements check their declarations
  // pairwise. The dictionary then holds some 260 names (the prefixes, q,
  // u, r, x and libxml2's own few), each looked up for a step: an item's
  // two, the head's element names and its declarations' prefixes and
  // URIs, and once more those that are new.
  static_assert(TXmlPushParser::kNamesPerStep <= kScope / 2 &&
                kScope / 2 + 16 < 2 * TXmlPushParser::kNamesPerStep);
  const int64_t perItem = kScope + 2 + 1 + 1 + 2;
  const int64_t headNames = 2 * (1 + kScope) + (kScope / 2 + 8);
  const int64_t headWork = 2 * (kScope / 2) * (kScope / 2) / 4 + 2 + kScope + headNames;
  const int64_t paid = TXmlPushParser::kWorkPerByte * (headBytes + TXmlPushParser::kFreeBytes);
  // How many elements are paid for.
  int64_t items = 0;
  while (headWork + (items + 1) * perItem <= paid + TXmlPushParser::kWorkPerByte * 6 * (items + 1)) ++items;
  ASSERT_GT(items, 1000);
  TXmlDocument fits;
  ASSERT_TRUE(fits.TryLoadXML(test::NamespacesInScope(2, kScope / 2, static_cast<int>(items) - 1), 100'000))
      << fits.ParseError().Text();
  EXPECT_EQ(fits.SelectNodes("/r/r/*").size(), static_cast<size_t>(items) - 1);
  TXmlDocument over;
  EXPECT_FALSE(over.TryLoadXML(test::NamespacesInScope(2, kScope / 2, static_cast<int>(items) + 1), 100'000));
  EXPECT_EQ(over.ParseError().Message, test::kWorkRefused);
  EXPECT_TRUE(over.ParseError().Refused);
  // Facts of a filing: a few dozen prefixes declared, each element a line.
  std::string filing = "<xbrl" + test::PrefixDeclarations(60, true) + ">";
  while (filing.size() < (size_t{1} << 20))
    filing += "<q:fact contextRef=\"c1\" unitRef=\"RUB\" decimals=\"0\">1</q:fact>";
  filing += "</xbrl>";
  TXmlDocument long_;
  EXPECT_TRUE(long_.TryLoadXML(filing, 4'000'000)) << long_.ParseError().Text();
  // The widest elements an answer may hold, of the shortest names, checked
  // pairwise: many times what a short document is allowed.
  std::string widest = "<a";
  for (int i = 0; i < TXmlPushParser::kMaxAttributes; ++i) {
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    widest += std::string(" ") + letters[i % 52] + (i < 52 ? "" : std::string(1, letters[i / 52])) + "=\"\"";
  }
  widest += "/>";
  std::string wide = "<r>";
  while (wide.size() < 8 * TXmlPushParser::kFreeBytes) wide += widest;
  wide += "</r>";
  EXPECT_TRUE(long_.TryLoadXML(wide, 4'000'000)) << long_.ParseError().Text();
}

// Every name read is looked up in libxml2's dictionary of names, dearer the
// more names it holds: what a document's names cost is paid for by its
// bytes. Names looked up again and again load while the bytes pay for the
// names held (short names refused past some twenty thousand, AnswerShapes
// refuses short names each new), and names long enough load up to the
// bound on distinct names.
TEST_F(XmlDomTest, TheNamesADocumentBringsArePaidForByItsBytes) {
  constexpr int kMost = TXmlPushParser::kMaxNames;
  const std::string pad = "a_long_name_paid_for_by_its_bytes_";
  // A short name looked up costs a step for every kNamesPerStep names held;
  // "<n12345/>" pays for nine bytes' worth, and a step is its node's.
  constexpr int kPaid = static_cast<int>(TXmlPushParser::kNamesPerStep * (9 * TXmlPushParser::kWorkPerByte - 3));
  const struct {
    const char* name;
    std::string xml;
    bool loads;
  } cases[] = {
      {"short names again, within", test::NewNames(kPaid * 3 / 4, "n", 400'000), true},
      {"short names again, past", test::NewNames(kPaid * 5 / 4, "n", 400'000), false},
      {"long names, at the bound", test::NewNames(kMost - 10, pad, 100'000), true},
      {"long names, past it", test::NewNames(kMost + 10, pad), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXmlDocument answer;
    EXPECT_EQ(answer.TryLoadBytes(c.xml, 4'000'000), c.loads) << answer.ParseError().Text();
    if (c.loads) {
      EXPECT_EQ(answer.DocumentElement().ChildElements().size(),
                static_cast<size_t>(std::count(c.xml.begin(), c.xml.end(), '<') - 2));
    } else {
      EXPECT_TRUE(answer.ParseError().Refused);
    }
  }
  TXmlDocument answer;
  EXPECT_FALSE(answer.TryLoadBytes(cases[1].xml, 4'000'000));
  EXPECT_EQ(answer.ParseError().Message, test::kWorkRefused);
  EXPECT_FALSE(answer.TryLoadBytes(cases[3].xml, 4'000'000));
  EXPECT_EQ(answer.ParseError().Message, test::kNamesRefused);
  // A program's own document is read as it always was.
  EXPECT_TRUE(answer.TryLoadXML(cases[3].xml));
}

// What an answer may hold still loads under a budget: the widest element,
// long comments, values and sections fed on in pieces, markup characters
// inside values, comments, sections and instructions, and text in UTF-8 or
// a single-byte encoding it names.
TEST_F(XmlDomTest, AnswersWithinTheBoundsLoad) {
  const std::string wide = test::ElementOfAttributes(TXmlPushParser::kMaxAttributes);
  const std::string longText(3 << 20, 'v');
  const std::string hidden = "<b " + std::string(400, 'x') + "=\"\" c=d e='f'>";
  const struct {
    const char* name;
    std::string xml;
    std::string probe;  // an XPath that finds one node
  } cases[] = {
      {"widest element", wide, "/r/@a255"},
      {"long comment", "<r><!--" + longText + "--><a/></r>", "/r/a"},
      {"long value", "<r v=\"" + longText + "\"><a/></r>", "/r/a"},
      {"long section", "<r><![CDATA[" + longText + "]]><a/></r>", "/r/a"},
      {"long instruction", "<r><?p " + longText + "?><a/></r>", "/r/a"},
      {"markup inside", "<r a='>=\"=' b=\"'=>\"><!--" + hidden + "--><![CDATA[" + hidden + "]]]]>" +
                            "<?p " + hidden + "?>" + wide.substr(0, wide.size() - 2) + "/></r>",
       "/r/r/@a255"},
      {"windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\"\xcf\xf0\xe8\xe2\xe5\xf2\"/>",
       "/r[@a='Привет']"},
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"Привет\"/>", "/r[@a='Привет']"},
      {"UTF-8 marked", "\xef\xbb\xbf<r a=\"Привет\"/>", "/r[@a='Привет']"},
      {"namespaces at their bound", test::NamespacesInScope(2, TXmlPushParser::kMaxNamespaces / 2, 100),
       "/r/r/*[100]"},
      {"deepest in a namespace", test::DeepInANamespace(255, 100), "//*[100][not(*)]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXmlDocument bytes;
    ASSERT_TRUE(bytes.TryLoadBytes(c.xml, 1000)) << bytes.ParseError().Text();
    EXPECT_FALSE(bytes.SelectSingleNode(c.probe).IsNull());
    TMemoryStream stream;
    stream.WriteBuffer(c.xml.data(), static_cast<int64_t>(c.xml.size()));
    stream.SetPosition(0);
    TXmlDocument streamed;
    ASSERT_TRUE(streamed.TryLoadFromStream(stream, 1000)) << streamed.ParseError().Text();
    EXPECT_EQ(streamed.SaveToString(), bytes.SaveToString());
  }
  TXmlDocument over;
  EXPECT_FALSE(over.TryLoadBytes(test::ElementOfAttributes(TXmlPushParser::kMaxAttributes + 1), 1000));
  EXPECT_EQ(over.ParseError().Message, test::kAttributesRefused);
}

// An answer is measured in its bytes, so it must be in an encoding whose
// bytes are its characters, or one known by its first bytes and read in
// UTF-8 (tests/platform/xmlpush_test.cpp): others are refused under a
// budget, and still read without one.
TEST_F(XmlDomTest, AnswersInMultiByteOrStatefulEncodingsAreRefused) {
  // "あ" in Shift_JIS, whose second bytes may be ASCII ones.
  const std::string shiftJis = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r a=\"\x82\xa0\"/>";
  const std::string utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r a=\"+BB8-\"/>";
  const struct {
    const char* name;
    std::string xml;
    std::string refusal;
  } cases[] = {
      {"Shift_JIS", shiftJis, "Документ в кодировке Shift_JIS не загружен"},
      {"UTF-7", utf7, "Документ в кодировке UTF-7 не загружен"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXmlDocument answer;
    EXPECT_FALSE(answer.TryLoadBytes(c.xml, 1000));
    EXPECT_TRUE(answer.ParseError().Refused);
    EXPECT_EQ(answer.ParseError().Message, c.refusal);
    TXmlDocument own;
    EXPECT_TRUE(own.TryLoadBytes(c.xml)) << own.ParseError().Text();
  }
}

// libxml2's own bounds, and a declaration it will not take, are said in
// the user's words too, and refuse rather than call the document broken:
// an answer that meets them is never a failure in English (which a page's
// getXML would give as no document at all).
TEST_F(XmlDomTest, LibxmlsOwnBoundsAreSaidInRussian) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  std::string loop = "<!DOCTYPE r [<!ENTITY e \"<a/>&e;\">]><r>&e;</r>";
  const std::string huge(11'000'000, 'x');
  const std::string longer = "В документе есть текст длиннее 10000000 байт, он не загружен";
  constexpr int64_t kAny = TXmlDocument::kAnyNodes, kAnswer = 4'000'000;
  const struct {
    const char* name;
    std::string xml;
    int64_t nodes;
    std::string message;
  } cases[] = {
      {"depth", deep, kAny, "Вложенность элементов в документе больше 256, он не загружен"},
      {"entity loop", loop, kAny, "В документе ссылки на сущности образуют цикл, он не загружен"},
      {"text", "<r>" + huge + "</r>", kAnswer, longer},
      {"section", "<r><![CDATA[" + huge + "]]></r>", kAnswer, longer},
      {"comment", "<r><!--" + huge + "--></r>", kAnswer, longer},
      {"instruction", "<r><?p " + huge + "?></r>", kAnswer, longer},
      {"value", "<r a=\"" + huge + "\"/>", kAnswer, longer},
      {"name", "<r" + std::string(60'000, 'n') + "/>", kAnswer,
       "В документе есть имя длиннее 50000 знаков, он не загружен"},
      {"UTF-16 declared", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", kAnswer,
       "Документ в кодировке UTF-16 не загружен"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXmlDocument doc;
    EXPECT_FALSE(doc.TryLoadBytes(c.xml, c.nodes));
    EXPECT_TRUE(doc.ParseError().Refused);
    EXPECT_EQ(doc.ParseError().Text(), c.message);
  }
  // libxml2 looks over a construct fed in one piece no further than its
  // lookup bound.
  TXmlPushParser parser(nullptr, nullptr, {}, TXmlInput::Declared, 0);
  parser.Parse("<r a=\"" + huge + "\"/>");
  EXPECT_TRUE(parser.Error().Refused);
  EXPECT_EQ(parser.Error().Text(), "В документе есть конструкция длиннее 10000000 байт, он не загружен");
}

// A parse told to stop stops where it is, the document failed (not
// refused), however much was left.
TEST_F(XmlDomTest, ALoadToldToStopStopsThere) {
  std::string many = "<r>";
  for (int i = 0; i < 100'000; ++i) many += "<a/>";
  many += "</r>";
  int asked = 0;
  TXmlDocument doc;
  EXPECT_FALSE(doc.TryLoadBytes(many, 1'000'000, [&] { return ++asked < 10; }));
  EXPECT_EQ(asked, 10);
  EXPECT_FALSE(doc.ParseError().Refused);
  EXPECT_EQ(doc.ParseError().Message, "Чтение документа прервано");
  EXPECT_TRUE(doc.DocumentElement().IsNull());
  asked = 0;
  EXPECT_TRUE(doc.TryLoadBytes(many, 1'000'000, [&] { return ++asked > 0; }));
  EXPECT_GT(asked, 100'000);
}

TEST_F(XmlDomTest, BlankTextBetweenElementsIsDropped) {
  TXmlDocument doc;
  doc.LoadXML("<r>\n  <a>x</a>\n  <b/>\n</r>");
  EXPECT_EQ(doc.DocumentElement().Xml(), "<r><a>x</a><b/></r>");
  EXPECT_EQ(doc.SelectNodes("/r/node()").size(), 2u);
}

TEST_F(XmlDomTest, FilesFollowTheirDeclaredEncodingTextInMemoryIsUtf8) {
  const std::string cyrillic = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80";  // пример
  std::string file = WriteFile(
      "cp1251.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<r a=\"" +
                        Utf8ToCp1251(cyrillic) + "\">" + Utf8ToCp1251(cyrillic) + "</r>");
  TXmlDocument doc;
  doc.LoadFromFile(file);
  EXPECT_EQ(doc.DocumentElement().Text(), cyrillic);
  EXPECT_EQ(doc.DocumentElement().GetAttribute("a"), cyrillic);

  TFileStream stream(file, fmOpenRead);
  TXmlDocument fromStream;
  fromStream.LoadFromStream(stream);
  EXPECT_EQ(fromStream.DocumentElement().Text(), cyrillic);

  // The same declaration on text already decoded into memory is ignored.
  TXmlDocument fromText;
  fromText.LoadXML("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>" + cyrillic + "</r>");
  EXPECT_EQ(fromText.DocumentElement().Text(), cyrillic);
}

TEST_F(XmlDomTest, MalformedDocumentsFailWithTheirLine) {
  struct Case {
    const char* xml;
    int line;
  };
  const Case cases[] = {
      {"", 0},
      {"<r>\n<a>\n", 0},  // truncated
      {"<r>\n<a></b>\n</r>", 2},
      {"<r a='1' a='2'/>", 1},
      {"<r/>\n<s/>", 2},
      {"<r>\n<p:a/></r>", 2},  // prefix never declared
      {"<r>&undefined;</r>", 1},
      {"text", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TXmlDocument doc("old");
    EXPECT_FALSE(doc.TryLoadXML(c.xml));
    EXPECT_TRUE(doc.ParseError().Failed());
    EXPECT_FALSE(doc.DocumentElement()) << "a failed load leaves an empty document";
    if (c.line > 0) {
      EXPECT_EQ(doc.ParseError().Line, c.line);
      EXPECT_NE(doc.ParseError().Text().find("line " + std::to_string(c.line)), std::string::npos)
          << doc.ParseError().Text();
    }
    try {
      doc.LoadXML(c.xml);
      ADD_FAILURE() << "no exception";
    } catch (const EXmlError& e) {
      EXPECT_EQ(e.Message(), e.Error().Text());
      EXPECT_FALSE(e.Error().Message.empty());
    }
  }
}

// A file with no document in it is said to be empty, or not XML, in the
// user's words; a document that breaks off keeps libxml2's reason.
TEST_F(XmlDomTest, InputWithNoDocumentIsToldAsWhatItIs) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "Документ пуст"},
      {"blank", " \r\n\t\n", "Документ пуст"},
      {"plain text", "Итого по строке 100: 5", "Документ не является XML-документом"},
      {"text after blanks", "\n\n  ABC", "Документ не является XML-документом"},
      {"a spreadsheet row", "a;b;c\n1;2;3\n", "Документ не является XML-документом"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = WriteFile("input.xml", c.bytes);
    TXmlDocument doc;
    EXPECT_FALSE(doc.TryLoadFromFile(file));
    EXPECT_EQ(doc.ParseError().Message, c.message);
    EXPECT_EQ(doc.ParseError().Source, file);
    TXmlDocument text;
    EXPECT_FALSE(text.TryLoadXML(c.bytes));
    EXPECT_EQ(text.ParseError().Message, c.message);
  }
  TXmlDocument truncated;
  EXPECT_FALSE(truncated.TryLoadXML("<r>\n<a>"));
  EXPECT_NE(truncated.ParseError().Message, "Документ пуст");
  EXPECT_NE(truncated.ParseError().Message, "Документ не является XML-документом");
}

TEST_F(XmlDomTest, MissingFileFailsTheLenientLoadAndRaisesInTheStrictOne) {
  std::string missing = (dir_ / "none.xml").string();
  TXmlDocument doc;
  EXPECT_FALSE(doc.TryLoadFromFile(missing));
  EXPECT_EQ(doc.ParseError().Source, missing);
  EXPECT_THROW(doc.LoadFromFile(missing), EInOutError);
}

TEST_F(XmlDomTest, NothingOutsideTheBytesIsReadAndEntitiesAreNotExpanded) {
  WriteFile("secret.txt", "SECRET");
  WriteFile("defaults.dtd", "<!ATTLIST r extra CDATA \"FROM-DTD\">\n<!ENTITY e \"FROM-DTD\">");
  std::string secret = (dir_ / "secret.txt").string();
  std::string dtd = (dir_ / "defaults.dtd").string();
  const std::string docs[] = {
      "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" + secret + "\">]><r>a&ext;b</r>",
      "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + secret + "\">]><r>a&ext;b</r>",
      "<!DOCTYPE r SYSTEM \"" + dtd + "\"><r>ab</r>",
      "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/none.dtd\"><r>ab</r>",
      "<!DOCTYPE r [<!ENTITY in \"INNER\">]><r>a&in;b</r>",
  };
  for (const std::string& xml : docs) {
    SCOPED_TRACE(xml);
    std::string file = WriteFile("doc.xml", xml);
    TXmlDocument doc;
    ASSERT_TRUE(doc.TryLoadFromFile(file)) << doc.ParseError().Text();
    TXmlNode root = doc.DocumentElement();
    EXPECT_EQ(root.Text(), "ab");
    EXPECT_FALSE(root.HasAttribute("extra"));
    EXPECT_EQ(root.Xml().find("SECRET"), std::string::npos);
  }
}

TEST_F(XmlDomTest, EntityExpansionBombIsRefused) {
  std::string xml = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    xml += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) xml += "&l" + std::to_string(i - 1) + ";";
    xml += "\">";
  }
  xml += "]><r a=\"&l9;\">&l9;</r>";
  TXmlDocument doc;
  EXPECT_FALSE(doc.TryLoadXML(xml));
  EXPECT_TRUE(doc.ParseError().Failed());
}

TEST_F(XmlDomTest, LibxmlPrintsNothing) {
  testing::StderrCapture capture;
  TXmlDocument doc;
  EXPECT_FALSE(doc.TryLoadXML("<r><a></r>"));
  std::string unknown =
      WriteFile("unknown.xml", "<?xml version='1.0' encoding='no-such-encoding'?><r/>");
  EXPECT_FALSE(doc.TryLoadFromFile(unknown));
  std::string bad = WriteFile("bad.xml", "<?xml version='1.0'?><r>\xFF\xFE</r>");
  EXPECT_FALSE(doc.TryLoadFromFile(bad));
  doc.LoadXML("<r/>");
  EXPECT_THROW(doc.SelectNodes("r["), EXmlError);
  EXPECT_THROW(doc.SaveToString("no-such-encoding"), EXmlError);
  EXPECT_EQ(capture.Text(), "");
}

TEST_F(XmlDomTest, XPathSelectsInDocumentOrderAndReportsBadExpressions) {
  TXmlDocument doc;
  doc.LoadXML(
      "<root><history><version id='1'/><version id='2'/></history>"
      "<menu><form key='a' xmlm='f'/><page key='b' xmlm='g'/><form key='c'/></menu></root>");
  TXmlNodeList versions = doc.SelectNodes("//history/version");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].GetAttribute("id"), "2");

  TXmlNode menu = doc.SelectSingleNode("/root/menu");
  TXmlNodeList models = menu.SelectNodes(".//form[@xmlm!='' and @key!=''] | .//page[@xmlm!='']");
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0].GetAttribute("key"), "a");
  EXPECT_EQ(models[1].GetAttribute("key"), "b");

  TXmlNodeList keys = menu.SelectNodes("*/@key");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[2].NodeType(), TXmlNodeType::Attribute);
  EXPECT_EQ(keys[2].Text(), "c");
  EXPECT_EQ(keys[2].Parent().GetAttribute("key"), "c");

  EXPECT_FALSE(menu.SelectSingleNode("nothing"));
  EXPECT_TRUE(menu.SelectNodes("namespace::*").empty());

  const char* bad[] = {"form[", "@p:key", "count(*)", "no-such-function()", ""};
  for (const char* xpath : bad) {
    SCOPED_TRACE(xpath);
    try {
      menu.SelectNodes(xpath);
      ADD_FAILURE() << "no exception";
    } catch (const EXmlError& e) {
      EXPECT_NE(e.Message().find(std::string("\"") + xpath + "\""), std::string::npos)
          << e.Message();
    }
  }
}

TEST_F(XmlDomTest, AttributesAreCreatedChangedAndRemovedByQualifiedName) {
  TXmlDocument doc;
  doc.LoadXML("<r xmlns:x='urn:x' x:a='1' b='2'/>");
  TXmlNode r = doc.DocumentElement();
  EXPECT_EQ(r.GetAttribute("x:a"), "1");
  EXPECT_FALSE(r.HasAttribute("a"));
  EXPECT_EQ(r.GetAttribute("missing", "dflt"), "dflt");

  TXmlNode b = r.SelectSingleNode("@b");
  r.SetAttribute("b", "<&>");
  EXPECT_EQ(b.Text(), "<&>") << "an attribute handle sees the new value";
  r.SetAttribute("x:c", "3");
  r.SetAttribute("c", "");
  EXPECT_EQ(r.Xml(), "<r xmlns:x=\"urn:x\" x:a=\"1\" b=\"&lt;&amp;&gt;\" x:c=\"3\" c=\"\"/>");
  EXPECT_EQ(r.SelectNodes("@*[namespace-uri()='urn:x']").size(), 2u);

  r.RemoveAttribute("b");
  r.RemoveAttribute("absent");
  EXPECT_FALSE(r.HasAttribute("b"));
  EXPECT_EQ(b.Text(), "<&>") << "a removed attribute stays readable";
  EXPECT_EQ(r.Attributes().size(), 3u);

  EXPECT_THROW(r.SetAttribute("a b", "1"), EXmlError);
  EXPECT_THROW(r.SetAttribute("", "1"), EXmlError);
}

TEST_F(XmlDomTest, NodesAreCreatedMovedClonedAndRemoved) {
  TXmlDocument doc("root");
  TXmlNode root = doc.DocumentElement();
  EXPECT_THROW(doc.CreateElement("a/b"), EXmlError);
  EXPECT_THROW(doc.CreateElement(""), EXmlError);

  TXmlNode a = root.AppendChild(doc.CreateElement("a"));
  TXmlNode c = root.AppendChild(doc.CreateElement("c"));
  TXmlNode b = root.InsertBefore(doc.CreateElement("b"), c);
  a.SetText("one");
  b.SetAttribute("k", "v");
  EXPECT_EQ(root.Xml(), "<root><a>one</a><b k=\"v\"/><c/></root>");

  TXmlNode deep = a.CloneNode(true);
  TXmlNode shallow = b.CloneNode(false);
  EXPECT_FALSE(deep.Parent());
  EXPECT_EQ(deep.Xml(), "<a>one</a>");
  EXPECT_EQ(shallow.Xml(), "<b k=\"v\"/>");
  EXPECT_EQ(a.CloneNode(false).Xml(), "<a/>");

  // Moving within the document: c goes first, the clone last.
  root.InsertBefore(c, a);
  root.AppendChild(deep);
  EXPECT_EQ(root.Xml(), "<root><c/><a>one</a><b k=\"v\"/><a>one</a></root>");
  EXPECT_THROW(c.AppendChild(root), EXmlError);
  EXPECT_THROW(root.InsertBefore(doc.CreateElement("x"), shallow), EXmlError);

  root.RemoveChild(b);
  EXPECT_THROW(root.RemoveChild(b), EXmlError);
  EXPECT_EQ(b.GetAttribute("k"), "v");
  EXPECT_FALSE(b.Parent());

  // Replacing the text keeps the old child readable through its handle.
  TXmlNode oldText = a.SelectSingleNode("text()");
  a.SetText("two");
  EXPECT_EQ(oldText.Text(), "one");
  EXPECT_EQ(a.Text(), "two");
  a.SetText("");
  EXPECT_EQ(a.Xml(), "<a/>");

  TXmlDocument other;
  other.LoadXML("<list><item n='1'><sub/></item></list>");
  TXmlNode item = other.SelectSingleNode("/list/item");
  TXmlNode copy = root.AppendChild(item);
  EXPECT_FALSE(copy == item) << "a node of another document is copied";
  EXPECT_EQ(item.Parent().Name(), "list");
  EXPECT_EQ(copy.Xml(), "<item n=\"1\"><sub/></item>");
  EXPECT_EQ(copy.OwnerDocument().DocumentElement(), root);
}

TEST_F(XmlDomTest, MovedElementsKeepTheirNamespaceDeclarations) {
  TXmlDocument doc;
  doc.LoadXML("<r xmlns:p='urn:p'><p:a><p:b/></p:a></r>");
  TXmlDocument target("t");
  TXmlNode copy = target.DocumentElement().AppendChild(doc.SelectSingleNode("/r/*"));
  TXmlDocument reread;
  ASSERT_TRUE(reread.TryLoadXML(target.SaveToString())) << target.SaveToString();
  EXPECT_EQ(reread.SelectNodes("//*[namespace-uri()='urn:p']").size(), 2u);
  EXPECT_EQ(copy.Name(), "p:a");
}

TEST_F(XmlDomTest, NodesOutliveTheirDocumentHandle) {
  TXmlNode orphan;
  TXmlNode inTree;
  {
    TXmlDocument doc;
    doc.LoadXML("<r><a>x</a></r>");
    inTree = doc.SelectSingleNode("/r/a");
    orphan = doc.CreateElement("never-attached");
    orphan.SetText("y");
    doc.LoadXML("<other/>");  // this handle moves on, the nodes keep the old document
  }
  EXPECT_EQ(inTree.Text(), "x");
  EXPECT_EQ(inTree.Parent().Name(), "r");
  EXPECT_EQ(orphan.Text(), "y");
}

TEST_F(XmlDomTest, SetDocumentElementReplacesTheRoot) {
  TXmlDocument doc("first");
  TXmlNode first = doc.DocumentElement();
  doc.SetDocumentElement(doc.CreateElement("second"));
  EXPECT_EQ(doc.DocumentElement().Name(), "second");
  EXPECT_FALSE(first.Parent());
  EXPECT_THROW(doc.SetDocumentElement(TXmlNode()), EXmlError);
}

TEST_F(XmlDomTest, SavesInTheAskedEncodingWithCharacterReferencesForTheRest) {
  const std::string text = "\xD0\xBF\xD1\x80 \xE4\xB8\xAD &";  // "пр 中 &"
  TXmlDocument doc("r");
  TXmlNode root = doc.DocumentElement();
  root.SetAttribute("a", text);
  root.SetText(text);

  std::string cp1251 = doc.SaveToString("windows-1251");
  EXPECT_EQ(cp1251.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << cp1251;
  EXPECT_NE(cp1251.find("<r a=\"\xEF\xF0 &#20013; &amp;\">\xEF\xF0 &#20013; &amp;</r>"),
            std::string::npos)
      << cp1251;

  // Readable UTF-8 for a node, attributes included.
  EXPECT_EQ(root.Xml(), "<r a=\"" + std::string("\xD0\xBF\xD1\x80 \xE4\xB8\xAD &amp;") + "\">" +
                            "\xD0\xBF\xD1\x80 \xE4\xB8\xAD &amp;</r>");
  EXPECT_EQ(root.Xml("windows-1251"), "<r a=\"\xEF\xF0 &#20013; &amp;\">\xEF\xF0 &#20013; &amp;</r>");

  for (const char* encoding : {"windows-1251", "UTF-8"}) {
    SCOPED_TRACE(encoding);
    std::string file = (dir_ / "saved.xml").string();
    doc.SaveToFile(file, encoding);
    TXmlDocument back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.DocumentElement().Text(), text);
    EXPECT_EQ(back.DocumentElement().GetAttribute("a"), text);
  }
  TMemoryStream stream;
  doc.SaveToStream(stream, "UTF-8");
  stream.SetPosition(0);
  TXmlDocument back;
  back.LoadFromStream(stream);
  EXPECT_EQ(back.DocumentElement().Text(), text);
}

TEST_F(XmlDomTest, SeveralThreadsReadOneDocument) {
  TXmlDocument doc;
  std::string xml = "<root>";
  for (int i = 0; i < 50; ++i) xml += "<item n='" + std::to_string(i) + "'>\xD0\xB0" + std::to_string(i) + "</item>";
  doc.LoadXML(xml + "</root>");
  std::string whole = doc.DocumentElement().Xml();
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 100; ++round) {
        TXmlNodeList items = doc.SelectNodes("/root/item[@n >= 25]");
        if (items.size() != 25u || items[0].Text() != "\xD0\xB0" "25") ++mismatches[t];
        if (doc.DocumentElement().Xml() != whole) ++mismatches[t];
        try {
          doc.SelectNodes("item[");
        } catch (const EXmlError&) {
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tarq
