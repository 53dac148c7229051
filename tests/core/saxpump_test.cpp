#include "core/saxpump.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/saxparser.h"
#include "platform/streams.h"
#include "platform/xmlpush.h"
#include "scratchfolder.h"

namespace tarq {
namespace {

// Every event as one entry, with the names and attributes as a reader sees
// them; throws at the start tag numbered throwAt (from 1) when given.
class EventLog : public TCustomXmlScanner {
 public:
  std::vector<std::string> events;
  int throwAt = 0;

  void MapPrefix(const std::string& uri, std::string& prefix) override {
    events.push_back("map " + uri + " " + prefix);
    if (uri == "http://example.com/renamed") prefix = "mine";
  }
  void StartElement(const std::string& name, TAttrList& attrs) override {
    std::string event = "<" + name + "#" + std::to_string(NameId() >= 0);
    for (int i = 0; i < attrs.Count(); ++i) event += " " + attrs.GetName(i) + "=" + attrs.GetValueAt(i);
    event += " | a=" + attrs.GetValue("a") + " p:q=" + attrs.GetValue("mine:q");
    events.push_back(event);
    if (++starts_ == throwAt) throw std::runtime_error("handler failed");
  }
  void EndElement(const std::string& name) override { events.push_back("</" + name); }
  void Characters(const std::string& text) override { events.push_back("'" + text + "'"); }

 private:
  int starts_ = 0;
};

// A document well over the size that is read on a worker, with what a
// reader must see exactly: namespaces declared on the way and renamed,
// attributes in namespaces and with entities, mixed content, CDATA, blank
// and empty elements, texts that libxml2 hands over in pieces, comments and
// processing instructions.
std::string LargeDocument() {
  std::string xml =
      "<?xml version='1.0' encoding='utf-8'?>\n<root xmlns='http://example.com/default'"
      " xmlns:p='http://example.com/renamed'>\n";
  const std::string longText(700, 'x');
  // Many blocks of events, whatever size is enough for a worker.
  const size_t size = std::max<size_t>(3 * TSaxEventPump::kMinimumBytes, 3 << 20);
  for (int i = 0; xml.size() < size; ++i) {
    const std::string n = std::to_string(i);
    xml += "  <p:item a=' spaced &amp; &lt;" + n + " ' p:q='q" + n + "' b=''>\n"
           "    <leaf>  value " + n + "  </leaf>\n"
           "    <blank>   \n  </blank><empty/>\n"
           "    <mixed>one <b>two</b> three &#38; four</mixed>\n"
           "    <cdata><![CDATA[ <raw> & ]]> after</cdata>\n"
           "    <!-- a comment --><?pi data?>\n"
           "    <long>" + longText + "Ё" + longText + "</long>\n";
    if (i % 50 == 0) xml += "    <x:late xmlns:x='http://example.com/late" + n + "' x:at='" + n + "'/>\n";
    xml += "  </p:item>\n";
  }
  return xml + "</root>\n";
}

struct Outcome {
  std::vector<std::string> events;
  std::string error;  // of the parse, or of the exception it raised
};

Outcome ReadStream(const std::string& xml, bool onWorker, int throwAt = 0) {
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream.SetPosition(0);
  EventLog log;
  log.throwAt = throwAt;
  log.SetStream(&stream);
  log.SetReadOnWorker(onWorker);
  Outcome outcome;
  try {
    log.Parse();
    outcome.error = log.ParseError().Text();
  } catch (const std::runtime_error& e) {
    outcome.error = std::string("raised: ") + e.what();
  }
  outcome.events = std::move(log.events);
  return outcome;
}

class SaxEventPumpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXml(); }
};

TEST_F(SaxEventPumpTest, AWorkerDeliversWhatAParseOnThisThreadDelivers) {
  const std::string xml = LargeDocument();
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream.SetPosition(0);
  ASSERT_TRUE(TSaxEventPump::Suits(stream));

  const Outcome direct = ReadStream(xml, false);
  const Outcome pumped = ReadStream(xml, true);
  ASSERT_EQ(direct.error, "");
  ASSERT_GT(direct.events.size(), 10000u);
  EXPECT_EQ(pumped.error, "");
  EXPECT_EQ(pumped.events, direct.events);
  // The entries show what the comparison covers.
  const std::vector<std::string>& e = direct.events;
  auto has = [&](const std::string& event) { return std::find(e.begin(), e.end(), event) != e.end(); };
  EXPECT_TRUE(has("<mine:item#1 a=spaced & <0 mine:q=q0 b= | a=spaced & <0 p:q=q0"));
  EXPECT_TRUE(has("'value 0'"));
  EXPECT_TRUE(has("''")) << "a blank element's text is an empty one";
  EXPECT_TRUE(has("'three & four'")) << "mixed content keeps the text after the last child";
  EXPECT_TRUE(has("'<raw> &  after'"));
  EXPECT_TRUE(has("map http://example.com/late50 x"));
  EXPECT_TRUE(has("<x:late#1 xmlns:x=http://example.com/late50 x:at=50 | a= p:q="));
}

TEST_F(SaxEventPumpTest, AFileIsReadOnAWorkerToo) {
  testing::ScratchFolder scratch;
  const std::string xml = LargeDocument();
  const std::string path = scratch / "large.xml";
  testing::WriteFile(path, xml);
  EventLog direct, pumped;
  direct.SetFileName(path);
  pumped.SetFileName(path);
  pumped.SetReadOnWorker(true);
  direct.ParseStrict();
  pumped.ParseStrict();
  EXPECT_EQ(pumped.events, direct.events);
}

TEST_F(SaxEventPumpTest, ATruncatedDocumentEndsWithTheSameEventsAndError) {
  const std::string xml = LargeDocument();
  for (size_t cut : {xml.size() / 2, xml.size() - 20}) {
    const std::string truncated = xml.substr(0, cut);
    const Outcome direct = ReadStream(truncated, false);
    const Outcome pumped = ReadStream(truncated, true);
    EXPECT_NE(direct.error, "") << cut;
    EXPECT_EQ(pumped.error, direct.error) << cut;
    EXPECT_EQ(pumped.events, direct.events) << cut;
  }
}

TEST_F(SaxEventPumpTest, AnExceptionOfAHandlerEndsTheParseThere) {
  const std::string xml = LargeDocument();
  // Early, while the worker is still far ahead, and late.
  for (int at : {3, 10000}) {
    const Outcome direct = ReadStream(xml, false, at);
    const Outcome pumped = ReadStream(xml, true, at);
    EXPECT_EQ(direct.error, "raised: handler failed") << at;
    EXPECT_EQ(pumped.error, direct.error) << at;
    EXPECT_EQ(pumped.events, direct.events) << at;
  }
}

// A memory stream is read where it lies, but libxml2 copies what it is fed
// into a buffer of its own: fed a megabyte at a time, that buffer took fresh
// memory at every parse of a small document. It holds a small piece at most.
TEST_F(SaxEventPumpTest, LibxmlIsFedTheDocumentInSmallPieces) {
  const std::string xml = LargeDocument();
  struct TLargest {
    static void Start(void* context, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                      int, const xmlChar**) {
      TXmlPushParser* driver = TXmlPushParser::From(context);
      if (driver == nullptr) return;
      const xmlParserInput* input = driver->Context()->input;
      auto& largest = *static_cast<ptrdiff_t*>(driver->Owner());
      largest = std::max<ptrdiff_t>(largest, input->end - input->base);
    }
  };
  xmlSAXHandler handler;
  InitReadingHandler(handler);
  handler.startElementNs = &TLargest::Start;
  ptrdiff_t largest = 0;
  TXmlPushParser parser(&handler, &largest, {}, TXmlInput::Utf8, 0);
  parser.Parse(std::string_view(xml));
  EXPECT_FALSE(parser.Error().Failed());
  EXPECT_GT(largest, 0);
  EXPECT_LE(largest, ptrdiff_t{256} << 10);
}

TEST_F(SaxEventPumpTest, OnlyLargeMemoryAndFileStreamsSuit) {
  TMemoryStream small;
  small.WriteBuffer("<a/>", 4);
  small.SetPosition(0);
  EXPECT_FALSE(TSaxEventPump::Suits(small));
  const std::string xml = LargeDocument();
  TMemoryStream large;
  large.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  large.SetPosition(large.Size() - 10);
  EXPECT_FALSE(TSaxEventPump::Suits(large)) << "what is left counts";
  large.SetPosition(0);
  EXPECT_TRUE(TSaxEventPump::Suits(large));
}

}  // namespace
}  // namespace tarq
