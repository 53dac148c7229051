/*
 * Drives TCustomXmlScanner through Recorder, a subclass that turns each callback into text so that
 * a whole parse can be compared with one expected line. A document comes in by SetXMLText,
 * SetXMLBytes, SetStream or SetFileName. Parse stores a failure in ParseError, while ParseStrict
 * raises EXmlError with the same message. MapPrefix runs for each declared URI before the start
 * event of the element that declares it. The cases cover prefix remapping, attribute lookup,
 * encodings including UTF-16, which source wins, malformed input, references to outside files,
 * handler exceptions, libxml2 output on stderr and documents inside compiled help files.
 */
#include "core/saxparser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "chmfixture.h"
#include "core/saxpump.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/xmlpush.h"
#include "scratchfolder.h"
#include "tests/platform/stderrcapture.h"
#include "tests/platform/widetext.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

const char kInstanceUri[] = "http://www.xbrl.org/2003/instance";
const char kXlinkUri[] = "http://www.w3.org/1999/xlink";

// Writes every event into one line: <name attr=value ...> 'text' </name>.
class Recorder : public TCustomXmlScanner {
 public:
  // Keyed by namespace URI. A URI found here has its prefix overwritten in MapPrefix; any other
  // URI keeps the prefix the parser proposes.
  std::map<std::string, std::string> prefixes;  // URI -> prefix the reader wants
  // Called after the tag is logged, so a check can look at the attribute list while its element is
  // current.
  std::function<void(const std::string&, TAttrList&)> onStart;
  // Receives one short tag per callback ("map uri", "start name", "text t", "end name"); tests use
  // it to check order and to throw in the middle of a parse.
  std::function<void(const std::string& event)> onEvent;
  // Grows in call order; tests compare it as a whole string.
  std::string log;

  void MapPrefix(const std::string& uri, std::string& prefix) override {
    Event("map " + uri);
    auto it = prefixes.find(uri);
    if (it != prefixes.end()) prefix = it->second;
  }
  void StartElement(const std::string& name, TAttrList& attrs) override {
    std::string text = "<" + name;
    // Attributes are listed in the order the list gives, with namespace declarations included and
    // the reader's prefix in front of a namespaced name.
    for (int i = 0; i < attrs.Count(); ++i) text += " " + attrs.GetName(i) + "=" + attrs.GetValueAt(i);
    log += text + ">";
    // The log is written before Event, so an exception thrown from onEvent still leaves this tag
    // in the log.
    Event("start " + name);
    if (onStart) onStart(name, attrs);
  }
  void EndElement(const std::string& name) override {
    log += "</" + name + ">";
    Event("end " + name);
  }
  void Characters(const std::string& text) override {
    log += "'" + text + "'";
    Event("text " + text);
  }

 private:
  void Event(const std::string& event) {
    if (onEvent) onEvent(event);
  }
};

// Parses strictly with the given URI-to-prefix map and returns the event line; a malformed
// document raises EXmlError out of here.
std::string Read(const std::string& xml, std::map<std::string, std::string> prefixes = {}) {
  Recorder reader;
  reader.prefixes = std::move(prefixes);
  reader.SetXMLText(xml);
  reader.ParseStrict();
  return reader.log;
}

class SaxParserTest : public ::testing::Test {
 protected:
  // Runs once, before any test in the suite parses.
  static void SetUpTestSuite() { InitXml(); }
  // Each test gets its own folder for the files it writes.
  ScratchFolder scratch_;
};

TEST_F(SaxParserTest, HandlersSeeNamesAttributesNamespacesAndTexts) {
  struct Case {
    std::string xml;
    std::map<std::string, std::string> prefixes;
    std::string events;
  };
  // In the first case, x is bound to the instance URI, which the reader maps to xbrli. So x:xbrl
  // logs as xbrli:xbrl, while the declaration attribute keeps its written name, xmlns:x.
  const Case cases[] = {
      // The reader's prefix replaces the document's; the declaration is listed.
      {"<x:xbrl xmlns:x='" + std::string(kInstanceUri) + "'><x:context id='c1'/></x:xbrl>",
       {{kInstanceUri, "xbrli"}},
       "<xbrli:xbrl xmlns:x=" + std::string(kInstanceUri) +
           "><xbrli:context id=c1></xbrli:context></xbrli:xbrl>"},
      // Unmapped namespaces keep the document's prefix; no namespace, the local name.
      {"<p:r xmlns:p='urn:p'><q/></p:r>", {}, "<p:r xmlns:p=urn:p><q></q></p:r>"},
      {"<r xmlns='urn:a'><v>1</v></r>", {}, "<r xmlns=urn:a><v>'1'</v></r>"},
      {"<r xmlns='urn:a'><v/></r>", {{"urn:a", "a"}}, "<a:r xmlns=urn:a><a:v></a:v></a:r>"},
      // The first prefix chosen for a URI holds.
      {"<a xmlns:p='u'><b xmlns:q='u'><q:c/></b></a>", {},
       "<a xmlns:p=u><b xmlns:q=u><p:c></p:c></b></a>"},
      {"<r><![CDATA[ <a> & b ]]></r>", {}, "<r>'<a> & b'</r>"},
      {"<r><a> b </a><e/><f></f><g>  \n </g></r>", {},
       "<r><a>'b'</a><e></e><f></f><g>''</g></r>"},
      {"<r>x<b/>y</r>", {}, "<r><b></b>'y'</r>"},
      {"<r a='1 &amp; 2' b='&lt;&#38;&#x26;' c=' t '/>", {}, "<r a=1 & 2 b=<&& c=t></r>"},
      {"<r xmlns:l='" + std::string(kXlinkUri) + "' l:href='h'/>",
       {{kXlinkUri, "xlink"}},
       "<r xmlns:l=" + std::string(kXlinkUri) + " xlink:href=h></r>"},
      // Entities are not expanded; DTD defaults are not applied.
      {"<!DOCTYPE r [<!ENTITY e 'E'>]><r a='x&e;y'>p&e;q&e;</r>", {}, "<r a=xy>'pq'</r>"},
      {"<!DOCTYPE r [<!ATTLIST r d CDATA 'dflt'>]><r a='1'/>", {}, "<r a=1></r>"},
      {"<?xml version='1.0'?><!-- c --><?pi x?><r><!-- c -->t</r>", {}, "<r>'t'</r>"},
  };
  // As the cases show, texts and attribute values arrive trimmed (' b ' logs as b and ' t ' as t).
  // A blank-only element gives an empty text, an element with children reports only the text after
  // its last child, and character references are decoded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Read(c.xml, c.prefixes), c.events);
  }
}

// Both declarations on r are mapped before 'start r'; a default namespace the reader gives no
// prefix is stored with an empty prefix.
TEST_F(SaxParserTest, NamespacesAreMappedBeforeTheElementThatDeclaresThem) {
  Recorder reader;
  std::vector<std::string> events;
  reader.onEvent = [&](const std::string& e) { events.push_back(e); };
  reader.SetXMLText("<r xmlns='urn:a' xmlns:b='urn:b'><b:c/></r>");
  reader.ParseStrict();
  const std::vector<std::string> expected = {"map urn:a", "map urn:b", "start r",
                                             "start b:c", "end b:c",   "end r"};
  EXPECT_EQ(events, expected);
  // Both mapping tables can still be read after ParseStrict returns, and they hold this parse's
  // bindings.
  ASSERT_NE(reader.PrefixUris().Find("b"), nullptr);
  EXPECT_EQ(*reader.PrefixUris().Find("b"), "urn:b");
  ASSERT_NE(reader.UriPrefixes().Find("urn:a"), nullptr);
  EXPECT_EQ(*reader.UriPrefixes().Find("urn:a"), "");
}

TEST_F(SaxParserTest, AttributesAreFoundByTheReadersPrefixes) {
  Recorder reader;
  reader.prefixes = {{"urn:x", "x"}, {kXlinkUri, "xlink"}};
  int checked = 0;
  reader.onStart = [&](const std::string& name, TAttrList& a) {
    if (name != "r") return;
    ++checked;
    // Three xmlns declarations come first, then q:a at index 3 (listed under the reader's prefix
    // x), a, k:href, n and bad.
    EXPECT_EQ(a.Count(), 8);
    EXPECT_EQ(a.GetName(0), "xmlns:q");
    EXPECT_EQ(a.GetName(3), "x:a");
    EXPECT_EQ(a.GetValue("x:a"), "1");
    // The document's own prefix is not the reader's: no such namespace, so
    // the attribute without namespace answers.
    EXPECT_EQ(a.GetValue("q:a"), "2");
    // A plain name finds the attribute without a namespace, even though a default namespace is
    // declared on the element.
    EXPECT_EQ(a.GetValue("a"), "2");
    EXPECT_EQ(a.GetValue("xlink:href"), "target");
    // An unprefixed name does not match the xlink attribute, so the supplied default comes back.
    EXPECT_EQ(a.GetValue("href", "none"), "none");
    // Declarations are looked up by their written names, xmlns and xmlns:q, with no remapping.
    EXPECT_EQ(a.GetValue("xmlns:q"), "urn:x");
    EXPECT_EQ(a.GetValue("xmlns"), "urn:d");
    EXPECT_EQ(a.GetValue("xmlns:zz", "none"), "none");
    EXPECT_EQ(a.GetValue("missing", "dflt"), "dflt");
    EXPECT_EQ(a.GetValue("missing"), "");
    // The value is trimmed before conversion, so ' 12 ' gives 12; an unparsable value or a missing
    // name returns the supplied default.
    EXPECT_EQ(a.GetInteger("n", 0), 12);
    EXPECT_EQ(a.GetInteger("bad", 7), 7);
    EXPECT_EQ(a.GetInteger("missing", 5), 5);
    // An index outside 0..Count()-1 gives an empty string rather than failing.
    EXPECT_EQ(a.GetName(-1), "");
    EXPECT_EQ(a.GetName(8), "");
    EXPECT_EQ(a.GetValueAt(8), "");
  };
  reader.SetXMLText(
      "<r xmlns:q='urn:x' xmlns='urn:d' xmlns:k='" + std::string(kXlinkUri) +
      "' q:a=' 1 ' a='2' k:href='target' n=' 12 ' bad='x1'/>");
  reader.ParseStrict();
  EXPECT_EQ(checked, 1);
}

TEST_F(SaxParserTest, ReadsFilesStreamsAndTextInTheirEncodings) {
  const std::string cyrillic = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80";  // пример
  // The bytes declare windows-1251 and carry the text converted to it, so a correct read yields
  // the UTF-8 original found in expected.
  const std::string bytes = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<r a=\"" +
                            Utf8ToCp1251(cyrillic) + "\">" + Utf8ToCp1251(cyrillic) + "</r>";
  const std::string expected = "<r a=" + cyrillic + ">'" + cyrillic + "'</r>";
  std::string file = scratch_ / "cp1251.xml";
  testing::WriteFile(file, bytes);

  Recorder fromFile;
  fromFile.SetFileName(file);
  fromFile.ParseStrict();
  EXPECT_EQ(fromFile.log, expected);

  TMemoryStream stream;
  stream.WriteBuffer("JUNK", 4);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Parsing starts at the current position, so the four junk bytes before it are never read.
  stream.SetPosition(4);  // read from where the stream stands
  Recorder fromStream;
  fromStream.SetStream(&stream);
  fromStream.ParseStrict();
  EXPECT_EQ(fromStream.log, expected);

  Recorder fromText;
  // Matching expected shows that text given as a string is taken as UTF-8, whatever encoding it
  // declares.
  fromText.SetXMLText("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\"" + cyrillic +
                      "\">" + cyrillic + "</r>");
  fromText.ParseStrict();
  EXPECT_EQ(fromText.log, expected);
}

// A document from outside in UTF-16 reads as its UTF-8 form by every road
// of the reading base: a stream handing over a few bytes at a time, a file,
// bytes in memory (with no byte-order mark, so that they hold NULs), and a
// large stream read on a worker.
TEST_F(SaxParserTest, DocumentsFromOutsideInUtf16ReadByEveryRoad) {
  // The loop stops just past 3 MiB (3u << 20 bytes), so the last road passes TSaxEventPump::Suits
  // and runs on a worker.
  std::string inner = "<r xmlns:c='urn:c'>";
  for (int i = 0; inner.size() < (3u << 20); ++i)
    inner += "<c:f n='" + std::to_string(i % 1000) + "' note='\xF0\x9F\x98\x80'>Отчёт \xF0\x9F\x98\x80 " +
             std::to_string(i) + "</c:f>";
  inner += "</r>";
  // Parse is used instead of ParseStrict so that a failure shows the error text in the test
  // message.
  const auto read = [](const std::function<void(Recorder&)>& source, bool onWorker = false) {
    Recorder reader;
    reader.SetFromOutside(true);
    reader.SetReadOnWorker(onWorker);
    source(reader);
    reader.Parse();
    EXPECT_FALSE(reader.ParseError().Failed()) << reader.ParseError().Text();
    return reader.log;
  };
  const std::string utf8 = "<?xml version='1.0' encoding='UTF-8'?>" + inner;
  // The UTF-8 parse is the reference log that every UTF-16 road must match exactly.
  const std::string expected = read([&](Recorder& reader) { reader.SetXMLText(utf8); });
  ASSERT_NE(expected.find("<c:f n=7 note=\xF0\x9F\x98\x80>'Отчёт \xF0\x9F\x98\x80 7'</c:f>"), std::string::npos);

  const std::string declared = "<?xml version='1.0' encoding='UTF-16'?>" + inner;
  const std::string le = test::Widen(declared, {"UTF-16LE", true});
  // The big-endian copy is the one used for the in-memory bytes without a byte-order mark.
  const std::string be = test::Widen(declared, {"UTF-16BE", false});
  // Hands the bytes out in pieces of 5, so two-byte units are split across reads.
  test::TPieceStream pieces(be, 5);
  EXPECT_EQ(read([&](Recorder& reader) { reader.SetStream(&pieces); }), expected);
  const std::string file = scratch_ / "utf16.xml";
  testing::WriteFile(file, le);
  EXPECT_EQ(read([&](Recorder& reader) { reader.SetFileName(file); }), expected);
  EXPECT_EQ(read([&](Recorder& reader) { reader.SetXMLBytes(be); }), expected);
  TMemoryStream large;
  large.WriteBuffer(le.data(), static_cast<int64_t>(le.size()));
  large.SetPosition(0);
  // Confirms the stream is large enough for the worker road, so the last check really goes through
  // TSaxEventPump.
  ASSERT_TRUE(TSaxEventPump::Suits(large));
  EXPECT_EQ(read([&](Recorder& reader) { reader.SetStream(&large); }, true), expected);
}

TEST_F(SaxParserTest, SourcePreferenceIsFileThenStreamThenText) {
  std::string file = scratch_ / "f.xml";
  testing::WriteFile(file, "<file/>");
  TMemoryStream stream;
  stream.WriteBuffer("<stream/>", 9);

  Recorder reader;
  reader.SetXMLText("<text/>");
  reader.SetStream(&stream);
  reader.SetFileName(file);  // drops the text
  reader.ParseStrict();
  EXPECT_EQ(reader.log, "<file></file>");

  reader.log.clear();
  reader.SetXMLText("<text/>");  // clears the file name
  EXPECT_EQ(reader.FileName(), "");
  // The earlier parse left the stream at its end; reading starts at the current position, so it
  // must be rewound.
  stream.SetPosition(0);
  reader.ParseStrict();
  EXPECT_EQ(reader.log, "<stream></stream>");

  reader.log.clear();
  // With no file and no stream left, the text set above is what gets read.
  reader.SetStream(nullptr);
  reader.ParseStrict();
  EXPECT_EQ(reader.log, "<text></text>");

  Recorder empty;
  // Having no source at all is a parse failure: Parse records it and ParseStrict raises it.
  empty.Parse();
  EXPECT_TRUE(empty.ParseError().Failed());
  EXPECT_THROW(empty.ParseStrict(), EXmlError);
}

TEST_F(SaxParserTest, MissingFilesAreErrorsOfTheParse) {
  Recorder reader;
  reader.SetFileName(scratch_ / "none.xml");
  EXPECT_NO_THROW(reader.Parse());
  EXPECT_TRUE(reader.ParseError().Failed());
  // The error's Source field names the file that could not be opened.
  EXPECT_EQ(reader.ParseError().Source, scratch_ / "none.xml");
  EXPECT_THROW(reader.ParseStrict(), EXmlError);
  EXPECT_EQ(reader.log, "");
}

TEST_F(SaxParserTest, MalformedDocumentsDeliverTheEventsBeforeTheirError) {
  struct Case {
    std::string xml;
    std::string events;
    int line;
  };
  // Ten entities, each after l0 referring ten times to the one before, so l9 would expand to 10^9
  // copies of 'lol'; the expected log shows the parse fails right after <r>.
  std::string bomb = "<!DOCTYPE r [<!ENTITY l0 'lol'>";
  for (int i = 1; i <= 9; ++i) {
    bomb += "<!ENTITY l" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) bomb += "&l" + std::to_string(i - 1) + ";";
    bomb += "'>";
  }
  bomb += "]><r>&l9;</r>";
  // A line of 0 leaves the error line unchecked; the other cases pin the line, counted from 1,
  // where the fault is reported.
  const Case cases[] = {
      {"<r><a>1</a>\n<b>", "<r><a>'1'</a><b>", 0},  // truncated
      {"<r><a>\n</b></r>", "<r><a>", 2},
      {"<r>\n<p:x/><y/></r>", "<r>", 2},  // undeclared prefix: nothing after it
      {"<r/>\n<s/>", "<r></r>", 2},
      {"", "", 0},
      {"<r a='1' a='2'/>", "", 1},
      {"<r>\xFF</r>", "<r>", 1},
      {bomb, "<r>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Recorder reader;
    reader.SetXMLText(c.xml);
    EXPECT_NO_THROW(reader.Parse());
    EXPECT_EQ(reader.log, c.events);
    EXPECT_TRUE(reader.ParseError().Failed());
    if (c.line > 0) {
      EXPECT_EQ(reader.ParseError().Line, c.line) << reader.ParseError().Text();
    }
    try {
      reader.ParseStrict();
      ADD_FAILURE() << "no exception";
    } catch (const EXmlError& e) {
      // ParseStrict raises the same message that Parse records, so both paths report one text.
      EXPECT_EQ(e.Message(), reader.ParseError().Text());
    }
  }
}

TEST_F(SaxParserTest, NothingOutsideTheDocumentIsRead) {
  testing::WriteFile(scratch_ / "secret.txt", "SECRET");
  testing::WriteFile(scratch_ / "defaults.dtd", "<!ATTLIST r extra CDATA 'FROM-DTD'>");
  // Each document points outside itself: a system entity by relative path and by file URL, an
  // external DTD that would add attribute extra, and a public DTD at a local address. All four
  // must give the same log, with no file text, no extra attribute and the entity reference
  // dropped.
  const std::string docs[] = {
      "<!DOCTYPE r [<!ENTITY ext SYSTEM 'secret.txt'>]><r a='1'>a&ext;b</r>",
      "<!DOCTYPE r [<!ENTITY ext SYSTEM 'file://" + (scratch_ / "secret.txt") +
          "'>]><r a='1'>a&ext;b</r>",
      "<!DOCTYPE r SYSTEM 'defaults.dtd'><r a='1'>ab</r>",
      "<!DOCTYPE r PUBLIC '-//X//DTD X//EN' 'http://127.0.0.1:9/x.dtd'><r a='1'>ab</r>",
  };
  for (const std::string& xml : docs) {
    SCOPED_TRACE(xml);
    std::string file = scratch_ / "doc.xml";
    testing::WriteFile(file, xml);
    Recorder reader;
    reader.SetFileName(file);
    reader.ParseStrict();
    EXPECT_EQ(reader.log, "<r a=1>'ab'</r>");
  }
}

TEST_F(SaxParserTest, AnExceptionOfAHandlerEndsTheParseAndLeavesIt) {
  struct Boom : std::runtime_error {
    Boom() : std::runtime_error("boom") {}
  };
  // One event of each kind, so the throw is tried in MapPrefix, StartElement, Characters and
  // EndElement in turn.
  const char* where[] = {"map urn:b", "start b", "text 1", "end b"};
  for (const char* event : where) {
    SCOPED_TRACE(event);
    Recorder reader;
    std::vector<std::string> seen;
    reader.onEvent = [&](const std::string& e) {
      seen.push_back(e);
      if (e == event) throw Boom();
    };
    reader.SetXMLText("<r><b xmlns:x='urn:b'>1</b><c/></r>");
    // The handler's own exception type comes out of Parse unchanged, rather than being turned into
    // a parse error.
    EXPECT_THROW(reader.Parse(), Boom);
    EXPECT_EQ(seen.back(), event) << "no event after the exception";

    // The reader is whole afterwards.
    reader.onEvent = nullptr;
    reader.log.clear();
    reader.SetXMLText("<z/>");
    reader.ParseStrict();
    EXPECT_EQ(reader.log, "<z></z>");
    // No binding from the interrupted parse remains; <z/> declares none, so the table is empty.
    EXPECT_EQ(reader.UriPrefixes().Count(), 0u);
  }
}

TEST_F(SaxParserTest, LibxmlPrintsNothing) {
  // Collects the process's standard error for this scope, so any message libxml2 printed would
  // show up here.
  testing::StderrCapture capture;
  for (const char* xml : {"<r><a></r>", "<r>\n<p:x/></r>", "<r>&e;</r>", "<r>\xC3</r>"}) {
    Recorder reader;
    reader.SetXMLText(xml);
    reader.Parse();
    EXPECT_TRUE(reader.ParseError().Failed());
  }
  EXPECT_EQ(capture.Text(), "");
}

TEST_F(SaxParserTest, ReadsADocumentInsideACompiledHelpFile) {
  const std::string cyrillic = "\xD1\x81\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0";  // справка
  fs::create_directories(scratch_ / "src");
  fs::create_directories(scratch_ / ("help " + cyrillic));
  // The help file sits in a folder whose name holds a space and non-ASCII text, so the escaped
  // address must be decoded to find it.
  std::string chm = scratch_ / ("help " + cyrillic + "/my dicts.chm");
  ASSERT_EQ(testing::BuildChm(chm, scratch_ / "src",
                              {{"sub/list.xml", "<?xml version='1.0' encoding='windows-1251'?>"
                                                "<dict><item key='1'>" +
                                                    Utf8ToCp1251(cyrillic) + "</item></dict>"}}),
            "");
  // The address names the folder in Windows-1251 escapes, as the system's
  // configuration does.
  std::string folder = scratch_.Path();
  std::string address = "mk:@MSITStore:" + folder +
                        "/help%20%F1%EF%F0%E0%E2%EA%E0/my%20dicts.chm::/sub/list.xml";
  Recorder reader;
  reader.SetFileName(address);
  reader.ParseStrict();
  EXPECT_EQ(reader.log, "<dict><item key=1>'" + cyrillic + "'</item></dict>");
  // FileName keeps the address without its scheme prefix, with the escapes as given.
  EXPECT_EQ(reader.FileName(), folder + "/help%20%F1%EF%F0%E0%E2%EA%E0/my%20dicts.chm::/sub/list.xml");

  Recorder missing;
  // An inner path the help file lacks fails the parse without events, just like a missing file.
  missing.SetFileName("ms-its:@MSITSTORE:" + folder + "/help%20%F1%EF%F0%E0%E2%EA%E0/my%20dicts.chm::/none.xml");
  EXPECT_NO_THROW(missing.Parse());
  EXPECT_EQ(missing.log, "");
  EXPECT_TRUE(missing.ParseError().Failed());
  EXPECT_THROW(missing.ParseStrict(), EXmlError);
}

}  // namespace
}  // namespace tarq
