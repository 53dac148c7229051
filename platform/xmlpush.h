// The one way bytes reach libxml2 in this system: a push parser with network
// access, DTD loading and entity substitution off, fed from memory or a
// TStream, that stops at the first error and keeps it. The DOM and the SAX
// reading base are both built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmlerror.h"

struct _xmlParserCtxt;
struct _xmlSAXHandler;
struct _xmlDoc;

namespace tarq {

class TStream;
class TMarkupScanner;
class TUtf8Decoder;

// Prepares libxml2 for the process: initialises the parser and installs an
// external-entity loader that refuses everything, so that no code path can
// fetch a DTD, an entity or a URL. Called by the program's start-up (and by
// tests) before any XML is read; later calls do nothing (every parse makes
// one, so the loader is in place even if start-up was skipped).
void InitXml();

// For a document from outside in UTF-16 or UTF-32, known by its first
// bytes as a parse of one knows it: true, with the UTF-8 form the parse
// reads (without its byte-order mark; a declared encoding is then
// ignored) in utf8, or with utf8 empty when bytes in it are no character of
// that encoding. False for a document in neither.
bool WideDocumentAsUtf8(std::string_view bytes, std::string& utf8);

// How the bytes name their encoding.
enum class TXmlInput {
  Declared,  // a file or stream: the byte-order mark or declaration decides
  Utf8,      // text in memory, already UTF-8: a declared encoding is ignored
};

// One parse. With a SAX handler its callbacks receive the parser context as
// their first argument; From() turns that back into this object, or into
// nullptr for callbacks that must be ignored. Without a handler libxml2
// builds a document tree (TakeDocument).
class TXmlPushParser {
 public:
  // options: extra XML_PARSE_* flags; those that load or substitute anything
  // are removed. sourceName names the input in errors; it is never opened.
  TXmlPushParser(const _xmlSAXHandler* handler, void* owner, const std::string& sourceName,
                 TXmlInput input, int options);
  ~TXmlPushParser();
  TXmlPushParser(const TXmlPushParser&) = delete;
  TXmlPushParser& operator=(const TXmlPushParser&) = delete;

  // A document from outside (an answer, a page, a file a user imports or
  // transfers) is read so that its cost follows its bytes, refusing
  // (Error().Refused) what would not: a document type, at its "<!DOCTYPE",
  // before libxml2 reads any of it (no such document needs one, and its
  // declarations are where a few bytes become nodes without number or
  // work without end, also unexpanded); an element of more than
  // kMaxAttributes attributes, counted in the bytes before libxml2 sees
  // the tag (it checks and links them in time that grows with their number
  // squared), and bytes in an encoding where a byte below 0x80 is not that
  // ASCII character, in which the count could not be made. A document in
  // UTF-16 or UTF-32, known by its first bytes as XML knows it, is turned
  // into UTF-8 as it is fed (bytes that are no character of it refuse the
  // document), and libxml2 reads that: everything below is counted in the
  // bytes libxml2 reads, so a document costs the same in any of them as in
  // UTF-8, whatever bytes its characters take there. A construct
  // still open at the end of what was fed is fed on in pieces at least as
  // long as itself, since libxml2 looks it over again at every piece.
  //
  // libxml2 looks up every name in a namespace through the declarations in
  // scope and the open elements, one by one, and checks an element's
  // attributes and declarations pairwise: that work follows the document's
  // shape, not its bytes. So such a document is also refused once more
  // than kMaxNamespaces declarations are in scope at an element (real
  // documents declare a few dozen; one element alone may declare
  // kMaxAttributes, and a few such levels stay well within), and once its
  // work passes kWorkPerByte steps a byte read so far, plus what
  // kFreeBytes more would pay for (a short document may be odd at no real
  // cost). The work is counted before each element is handed on: a step a
  // node, a step for each declaration in scope and each open element a
  // name may be looked up through, half a step a pair.
  //
  // Every name read (and, in a tree, every short text) is also looked up
  // in the parse's dictionary, whose table libxml2 2.9 stops growing at
  // 4608 chains: past that, every lookup walks a chain that grows with the
  // names the document has brought, and a document of new names costs
  // their number squared. So a lookup costs a step for every kNamesPerStep
  // names held, a new name twice that (it walks its whole chain), and a
  // document of more than kMaxNames distinct names is refused: a filing's
  // names are the concepts it reports, at most some tens of thousands, and
  // the few dozen of XBRL itself, each long enough to pay for its lookup.
  // At these rates the dearest shapes read no slower than three times
  // short empty elements of the same length (bench_answerxml), and a
  // filing's names, a few dozen declarations and thousands of concepts,
  // cost a step or two a byte.
  void SetFromOutside();
  static constexpr int kMaxAttributes = 256;
  static constexpr int kMaxNamespaces = 2 * kMaxAttributes;
  static constexpr int64_t kWorkPerByte = 12;
  static constexpr int64_t kFreeBytes = 64 << 10;
  static constexpr int64_t kNamesPerStep = 256;
  static constexpr int kMaxNames = 50'000;

  // For a parse that builds a tree from outside: SetFromOutside, and the
  // parse fails, with a message saying so, once the document would hold
  // more than nodes nodes (elements, attributes and their values,
  // namespace declarations, texts, comments, processing instructions,
  // entity references). An element's nodes are counted before libxml2
  // makes them: four bytes of markup become a node of well over a hundred,
  // so a byte bound alone lets a modest answer fill the memory. The tree
  // builder keeps a short text's or value's characters in the dictionary,
  // so each other node counts as a name looked up.
  void SetNodeBudget(int64_t nodes);

  // Asked between pieces and, for a document from outside, before each
  // element (and under a node budget each node) is handed on; false stops
  // the parse, which then fails (not refused).
  void SetKeepGoing(std::function<bool()> keepGoing) { keepGoing_ = std::move(keepGoing); }

  // A process asked to stop (a batch run at its stop signal, a server
  // shutting down) stops every parse of a document from outside where
  // SetKeepGoing's answer is asked, as a false answer would: no document
  // may hold the process past its stop. Safe in a signal handler; false
  // lets later parses read again.
  static void SetStopReading(bool stop);

  // Feed the whole source, from the stream's current position to its end, and
  // finish. A failure of the stream itself propagates; an exception captured
  // from a callback is rethrown here once libxml2 has returned.
  void Parse(TStream& source);
  void Parse(std::string_view bytes);

  // The parser behind a callback's context, or nullptr when the callback
  // belongs to libxml2's look inside an entity's replacement text (never
  // delivered: entities are not expanded) or the parse has stopped.
  static TXmlPushParser* From(void* context);

  void* Owner() const { return owner_; }
  _xmlParserCtxt* Context() const { return context_; }

  // Called from a callback's catch block: keeps the exception and stops.
  void Capture(std::exception_ptr exception);

  // The first error; Failed() is false when a whole well-formed document
  // was read. Input that is empty or blank, or not XML at all, is said to
  // be so in the user's words.
  const TXmlError& Error() const { return error_; }

  // The tree built without a handler; nullptr after an error. The caller
  // frees it (xmlFreeDoc).
  _xmlDoc* TakeDocument();

 private:
  struct TCallbacks;
  friend struct TCallbacks;
  friend bool WideDocumentAsUtf8(std::string_view bytes, std::string& utf8);

  // Feed takes the bytes as they come, Decode turns a wide encoding's into
  // UTF-8, FeedDecoded checks the encoding a declaration names, Push counts
  // and hands on.
  bool Feed(const char* data, size_t size, bool last);
  bool Decode(const char* data, size_t size, bool last);
  bool FeedDecoded(const char* data, size_t size, bool last);
  bool Push(const char* data, size_t size, bool last);
  bool CheckEncoding();
  // Asks keepGoing_; false once it said to stop, the parse stopped.
  bool GoOn();
  // How many bytes to feed next.
  size_t PieceSize() const;
  void Finish();

  _xmlParserCtxt* context_ = nullptr;
  void* owner_;
  // The handler's own callbacks (the tree builder's, or the reader's), which
  // the counting ones pass on to.
  std::unique_ptr<_xmlSAXHandler> inner_;
  int64_t nodeBudget_ = std::numeric_limits<int64_t>::max();
  int64_t nodes_ = 0;
  // The steps of the parse so far (see SetFromOutside).
  int64_t work_ = 0;
  // The names in the dictionary when the last element was counted.
  int64_t names_ = 0;
  // The namespace declarations of each open element, and their sum.
  std::vector<int> declared_;
  int64_t inScope_ = 0;
  std::function<bool()> keepGoing_;
  TXmlInput input_;
  // The markup of a document from outside, followed ahead of libxml2.
  std::unique_ptr<TMarkupScanner> scanner_;
  // A document from outside in UTF-16 or UTF-32, known by its first
  // kMarkBytes bytes (held in first_ until they are), is read in UTF-8.
  static constexpr size_t kMarkBytes = 4;
  std::string first_;
  bool wideChecked_ = false;
  std::unique_ptr<TUtf8Decoder> decoder_;
  std::string decoded_;
  // The first bytes, until four are known; whether the encoding libxml2
  // took from the declaration has been checked.
  std::string head_;
  bool encodingChecked_ = false;
  bool stopped_ = false;
  // Nothing but blanks fed so far.
  bool blank_ = true;
  TXmlError error_;
  std::exception_ptr exception_;
};

}  // namespace tarq
