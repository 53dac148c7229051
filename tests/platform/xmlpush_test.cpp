#include "platform/xmlpush.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>

#include "platform/streams.h"
#include "platform/xmldom.h"
#include "tests/platform/answershapes.h"
#include "tests/platform/widetext.h"

namespace tarq {
namespace {

constexpr int64_t kNodes = 100'000;

// An XBRL-like document: Cyrillic in names' values and texts, a character
// beyond the first 65 536 (two UTF-16 code units) in a text and an
// attribute, a comment and a CDATA section.
const std::string kBody =
    "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\" xmlns:c=\"urn:c\">\n"
    " <xbrli:context id=\"c1\"><xbrli:entity><xbrli:identifier scheme=\"s\">Ёлка</xbrli:identifier>"
    "</xbrli:entity></xbrli:context>\n"
    " <!-- отчёт -->\n"
    " <c:Name contextRef=\"c1\" note=\"\xF0\x9F\x98\x80 знак\">Отчёт о прибылях \xF0\x9F\x98\x80 и убытках</c:Name>\n"
    " <c:Note contextRef=\"c1\"><![CDATA[ <сырые> & данные ]]></c:Note>\n"
    "</xbrli:xbrl>\n";

std::string Declared(const char* encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" + kBody;
}

const test::TWideForm kForms[] = {
    {"UTF-16LE", true},  {"UTF-16BE", true},  {"UTF-16LE", false},
    {"UTF-16BE", false}, {"UTF-32LE", true},  {"UTF-32BE", false},
};

std::string Family(const test::TWideForm& form) {
  return std::string(form.Name).substr(0, 6);
}

class XmlPushTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXml(); }
};

// A document from outside in UTF-16 (with a byte-order mark, or known by
// its "<?"), or in UTF-32, reads as its UTF-8 form does, however its bytes
// come: one at a time, the boundaries then inside code units and between
// the two halves of a pair, or a few, or all at once. Its declaration's
// encoding is no cause to decode it again.
TEST_F(XmlPushTest, DocumentsInUtf16OrUtf32ReadAsTheirUtf8Form) {
  TXmlDocument utf8;
  ASSERT_TRUE(utf8.TryLoadBytes(Declared("UTF-8"), kNodes)) << utf8.ParseError().Text();
  const std::string expected = utf8.DocumentElement().Xml();
  ASSERT_NE(expected.find("о прибылях \xF0\x9F\x98\x80 и"), std::string::npos) << expected;
  ASSERT_NE(expected.find("note=\"\xF0\x9F\x98\x80 знак\""), std::string::npos) << expected;
  for (const test::TWideForm& form : kForms) {
    const std::string wide = test::Widen(Declared(Family(form).c_str()), form);
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, wide.size()}) {
      SCOPED_TRACE(std::string(form.Name) + (form.Bom ? " with" : " without") +
                   " a byte-order mark, pieces of " + std::to_string(piece));
      test::TPieceStream stream(wide, piece);
      TXmlDocument doc;
      ASSERT_TRUE(doc.TryLoadFromStream(stream, kNodes)) << doc.ParseError().Text();
      EXPECT_EQ(doc.DocumentElement().Xml(), expected);
    }
    TXmlDocument whole;
    ASSERT_TRUE(whole.TryLoadBytes(wide, kNodes)) << whole.ParseError().Text();
    EXPECT_EQ(whole.DocumentElement().Xml(), expected);
  }
  // Without a budget (the program's own files) libxml2 reads UTF-16 itself,
  // as it always did.
  TXmlDocument own;
  ASSERT_TRUE(own.TryLoadBytes(test::Widen(Declared("UTF-16"), {"UTF-16LE", true}))) << own.ParseError().Text();
  EXPECT_EQ(own.DocumentElement().Xml(), expected);
  // Only a byte-order mark: a document with nothing in it.
  TXmlDocument empty;
  EXPECT_FALSE(empty.TryLoadBytes("\xFF\xFE", kNodes));
  EXPECT_EQ(empty.ParseError().Message, "Документ пуст");
}

// Bytes that are no character of the encoding (half a pair, a code unit cut
// short at the end, a value beyond Unicode) refuse the document where they
// stand, whichever piece they come in (libxml2 itself would let the last
// odd byte or half a pair pass).
TEST_F(XmlPushTest, BytesThatAreNoCharacterRefuseTheDocumentAtTheirOffset) {
  const test::TWideForm le{"UTF-16LE", true}, be{"UTF-16BE", false}, le32{"UTF-32LE", true};
  const std::string declaration = "<?xml version=\"1.0\"?>";
  const struct {
    const char* name;
    test::TWideForm form;
    std::string before;
    std::string bad;
    std::string after;
  } cases[] = {
      {"a first half not followed by a second", le, "<r>", std::string("\x3D\xD8", 2), "x</r>"},
      {"a second half alone", be, declaration + "<r>", std::string("\xDE\x00", 2), "</r>"},
      {"a first half at the end", le, "<r/>", std::string("\x3D\xD8", 2), ""},
      {"an odd byte at the end", be, declaration + "<r/>", std::string("\x00", 1), ""},
      {"beyond Unicode", le32, "<r>", std::string("\x00\x00\x11\x00", 4), "</r>"},
  };
  for (const auto& c : cases) {
    const std::string head = test::Widen(c.before, c.form);
    const std::string bytes = head + c.bad + test::Widen(c.after, {c.form.Name, false});
    const std::string message = "В документе в кодировке " + std::string(c.form.Name) +
                                " неверная последовательность байтов по смещению " +
                                std::to_string(head.size()) + ", он не загружен";
    for (size_t piece : {size_t{1}, size_t{3}, bytes.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      test::TPieceStream stream(bytes, piece);
      TXmlDocument doc;
      EXPECT_FALSE(doc.TryLoadFromStream(stream, kNodes));
      EXPECT_EQ(doc.ParseError().Message, message);
      EXPECT_TRUE(doc.ParseError().Refused);
    }
  }
}

// The bounds of a document from outside hold in UTF-16 as in UTF-8, and
// the work is paid for as in UTF-8: by the bytes libxml2 reads, not by the
// twice as many the same markup takes in UTF-16.
TEST_F(XmlPushTest, TheBoundsHoldInUtf16) {
  for (const test::TAnswerShape& shape : test::AnswerShapes(kNodes)) {
    SCOPED_TRACE(shape.Name);
    TXmlDocument doc;
    EXPECT_FALSE(doc.TryLoadBytes(test::Widen(shape.Xml, {"UTF-16LE", true}), kNodes));
    EXPECT_TRUE(doc.ParseError().Refused);
    EXPECT_EQ(doc.ParseError().Message, shape.Refusal);
  }
  // An element of attributes one more than allowed, in small pieces.
  const std::string wide = test::Widen(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
          test::ElementOfAttributes(TXmlPushParser::kMaxAttributes + 1),
      {"UTF-16BE", false});
  test::TPieceStream stream(wide, 7);
  TXmlDocument doc;
  EXPECT_FALSE(doc.TryLoadFromStream(stream, kNodes));
  EXPECT_EQ(doc.ParseError().Message, test::kAttributesRefused);
  // And one at the bound reads.
  TXmlDocument widest;
  EXPECT_TRUE(widest.TryLoadBytes(
      test::Widen(test::ElementOfAttributes(TXmlPushParser::kMaxAttributes), {"UTF-16LE", true}), kNodes))
      << widest.ParseError().Text();
}

// Counts the elements a parse hands on.
struct TElementCounter {
  int Elements = 0;
  static void Start(void* context, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                    int, const xmlChar**) {
    if (TXmlPushParser* parser = TXmlPushParser::From(context))
      ++static_cast<TElementCounter*>(parser->Owner())->Elements;
  }
};

// Reads a document from outside with a SAX handler that counts elements.
TXmlError ReadFromOutside(TStream& stream, int* elements = nullptr) {
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = &TElementCounter::Start;
  TElementCounter counter;
  TXmlPushParser parser(&handler, &counter, {}, TXmlInput::Declared, 0);
  parser.SetFromOutside();
  parser.Parse(stream);
  if (elements != nullptr) *elements = counter.Elements;
  return parser.Error();
}

// The same, bytes read piece bytes at a time.
TXmlError ReadFromOutside(const std::string& bytes, size_t piece, int* elements = nullptr) {
  test::TPieceStream stream(bytes, piece);
  return ReadFromOutside(stream, elements);
}

// A document from outside with a document type is refused at its
// "<!DOCTYPE", before libxml2 reads a declaration of it, by a reader of
// events as by one of trees: nothing of it is handed on, however it is
// shaped to cost. A quote in a comment, an instruction or a section leaves
// the bound of attributes as it is without one.
TEST_F(XmlPushTest, DocumentsFromOutsideAreRefusedAtOnce) {
  for (const test::TAnswerShape& shape : test::RefusedAtOnce("<?xml version=\"1.0\"?>\n", "<r><a/></r>")) {
    SCOPED_TRACE(shape.Name);
    for (size_t piece : {size_t{1}, size_t{7}, shape.Xml.size()}) {
      if (piece == 1 && shape.Xml.size() > 100'000) continue;
      int elements = -1;
      const TXmlError error = ReadFromOutside(shape.Xml, piece, &elements);
      EXPECT_TRUE(error.Refused) << error.Text();
      EXPECT_EQ(error.Message, shape.Refusal);
      // Nothing past the root's start tag, nothing at all at a document type.
      EXPECT_LE(elements, shape.Refusal == test::kDocumentTypeRefused ? 0 : 1);
    }
    TXmlDocument doc;
    EXPECT_FALSE(doc.TryLoadBytes(shape.Xml, kNodes));
    EXPECT_EQ(doc.ParseError().Message, shape.Refusal);
  }
}

// The scan ahead of libxml2 ends every construct where libxml2 does, so an
// element at the bound of attributes reads after quotes, ">" and the
// closing characters of other constructs standing where they may, and one
// attribute more is refused, however the bytes are split.
TEST_F(XmlPushTest, TheScanEndsEveryConstructWhereLibxml2Does) {
  const std::string before =
      "<?xml version='1.0'?>\n<?note a \"quote' and > ? ?>\n<!-- it's \"a\" > note - -->\n"
      "<r a='x > \" y' b=\"' >\"><!-- ' --><![CDATA[ ' \" > ] ]] ]]]><?p ' > ?><e a='>'>'\"&gt;</e>\n";
  const auto doc = [&](int attributes) { return before + test::ElementOfAttributes(attributes) + "</r>"; };
  for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, size_t{64}}) {
    SCOPED_TRACE(piece);
    int elements = 0;
    const TXmlError read = ReadFromOutside(doc(TXmlPushParser::kMaxAttributes), piece, &elements);
    EXPECT_FALSE(read.Failed()) << read.Text();
    EXPECT_EQ(elements, 3);
    const TXmlError refused = ReadFromOutside(doc(TXmlPushParser::kMaxAttributes + 1), piece);
    EXPECT_EQ(refused.Message, test::kAttributesRefused);
  }
}

// A process asked to stop stops every document from outside being read,
// where it stands; once it may read again, they read.
TEST_F(XmlPushTest, AStopEndsTheReadingOfDocumentsFromOutside) {
  std::string xml = "<r>";
  while (xml.size() < (1u << 20)) xml += "<a b='1'>text</a>";
  xml += "</r>";
  // A stream that asks for the stop once the reading is under way.
  class TStopping : public test::TPieceStream {
   public:
    using TPieceStream::TPieceStream;
    int64_t Read(void* buffer, int64_t count) override {
      if (++reads_ == 3) TXmlPushParser::SetStopReading(true);
      return TPieceStream::Read(buffer, count);
    }
    int reads_ = 0;
  };
  // Whatever fails here, the stop does not outlive the test.
  struct TStopBack {
    ~TStopBack() { TXmlPushParser::SetStopReading(false); }
  } stopBack;
  TStopping stream(xml, 4096);
  int elements = 0;
  EXPECT_EQ(ReadFromOutside(stream, &elements).Message, "Чтение документа прервано");
  EXPECT_GT(elements, 0);
  EXPECT_LT(elements, 1000);
  // The program's own documents are not the stop's to end.
  TXmlDocument own;
  EXPECT_TRUE(own.TryLoadXML(xml)) << own.ParseError().Text();
  TXmlDocument answer;
  EXPECT_FALSE(answer.TryLoadBytes(xml, kNodes * 10));
  TXmlPushParser::SetStopReading(false);
  EXPECT_FALSE(ReadFromOutside(xml, 65536).Failed());
}

// libxml2's words for faults of a document a user brings reach the user
// in Russian.
TEST_F(XmlPushTest, FaultsOfADocumentAreSaidInRussian) {
  const struct {
    std::string xml;
    std::string said;
  } cases[] = {
      {std::string("<r a='1\0'/>", 11), "В документе недопустимый знак с кодом 0x0"},
      {"<r>\xFF\xFE</r>", "Документ не в кодировке UTF-8, а другой кодировки не называет (байты 0xFF 0xFE 0x3C 0x2F)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const TXmlError error = ReadFromOutside(c.xml, c.xml.size());
    EXPECT_EQ(error.Message, c.said);
    EXPECT_FALSE(error.Refused);
    TXmlDocument own;
    EXPECT_FALSE(own.TryLoadBytes(c.xml));
    EXPECT_EQ(own.ParseError().Message, c.said);
  }
  TXmlDocument own;
  EXPECT_FALSE(own.TryLoadXML("<!DOCTYPE r [ x ]><r/>"));
  EXPECT_EQ(own.ParseError().Message, "Ошибка в объявлении типа документа (DOCTYPE)");
}

}  // namespace
}  // namespace tarq
