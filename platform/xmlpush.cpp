#include "platform/xmlpush.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "platform/xmlcompat.h"

namespace tarq {

namespace {

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

// Flags that would make libxml2 read something beyond the bytes handed to it,
// substitute entities or lift its size limits.
constexpr int kForbiddenOptions = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR |
                                  XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE | XML_PARSE_HUGE |
                                  XML_PARSE_RECOVER;

constexpr size_t kChunk = 1 << 16;

// What the user is told of input that holds no document at all; libxml2
// says "Extra content at the end of the document" of an empty file and
// "Document is empty" of text that is not XML.
constexpr char kEmptyInput[] = "Документ пуст";
constexpr char kNotXml[] = "Документ не является XML-документом";

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

struct TXmlPushParser::TCallbacks {
  // The parser a tree callback works for; nullptr once it has stopped.
  static TXmlPushParser* Counting(void* context) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    auto* self = ctxt != nullptr ? static_cast<TXmlPushParser*>(ctxt->_private) : nullptr;
    return self != nullptr && !self->stopped_ ? self : nullptr;
  }

  // Counts nodes against the budget; past it the parse stops with why.
  static bool Spend(TXmlPushParser& self, void* context, int64_t nodes) {
    self.nodes_ += nodes;
    if (self.nodes_ <= self.nodeBudget_) return true;
    if (!self.error_.Failed()) {
      self.error_.Message =
          "В документе больше " + std::to_string(self.nodeBudget_) + " узлов, он не загружен";
      self.error_.OverBudget = true;
    }
    self.stopped_ = true;
    // The context may be libxml2's own for an entity's replacement text:
    // the document's parse stops as well.
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    if (context != self.context_) xmlStopParser(self.context_);
    return false;
  }

  // The node a callback adds becomes the last child of the open element (or
  // of the document); a text that only grows the one before adds none.
  static xmlNodePtr LastNode(void* context) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    if (ctxt->node != nullptr) return ctxt->node->last;
    return ctxt->myDoc != nullptr ? ctxt->myDoc->last : nullptr;
  }

  template <typename... Args>
  static void Added(void* context, void (*build)(void*, Args...), Args... args) {
    if (Counting(context) == nullptr || build == nullptr) return;
    const xmlNodePtr before = LastNode(context);
    build(context, args...);
    TXmlPushParser* self = Counting(context);
    if (self != nullptr && LastNode(context) != before) Spend(*self, context, 1);
  }

  static void StartElement(void* context, const xmlChar* name, const xmlChar* prefix,
                           const xmlChar* uri, int namespaces, const xmlChar** declared,
                           int attributes, int defaulted, const xmlChar** values) {
    TXmlPushParser* self = Counting(context);
    if (self == nullptr || !Spend(*self, context, 1 + namespaces + 2 * int64_t{attributes}))
      return;
    self->tree_->startElementNs(context, name, prefix, uri, namespaces, declared, attributes,
                                defaulted, values);
  }
  static void Characters(void* context, const xmlChar* text, int length) {
    if (TXmlPushParser* self = Counting(context))
      Added(context, self->tree_->characters, text, length);
  }
  static void Blanks(void* context, const xmlChar* text, int length) {
    if (TXmlPushParser* self = Counting(context))
      Added(context, self->tree_->ignorableWhitespace, text, length);
  }
  static void CData(void* context, const xmlChar* text, int length) {
    if (TXmlPushParser* self = Counting(context))
      Added(context, self->tree_->cdataBlock, text, length);
  }
  static void Comment(void* context, const xmlChar* text) {
    if (TXmlPushParser* self = Counting(context)) Added(context, self->tree_->comment, text);
  }
  static void Instruction(void* context, const xmlChar* target, const xmlChar* data) {
    if (TXmlPushParser* self = Counting(context))
      Added(context, self->tree_->processingInstruction, target, data);
  }
  static void Reference(void* context, const xmlChar* name) {
    if (TXmlPushParser* self = Counting(context)) Added(context, self->tree_->reference, name);
  }

  // Errors of the document and of libxml2's checks of entity replacement
  // texts (which run on a context of their own sharing _private).
  static void OnError(void* context, TXmlErrorArg error) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    auto* self = ctxt != nullptr ? static_cast<TXmlPushParser*>(ctxt->_private) : nullptr;
    if (self != nullptr) TXmlErrorScope::Record(self->error_, error);
  }
};

void InitXml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(&RefuseExternalEntity);
  });
}

TXmlPushParser::TXmlPushParser(const _xmlSAXHandler* handler, void* owner,
                               const std::string& sourceName, TXmlInput input, int options)
    : owner_(owner) {
  // Start-up has done this already; it is repeated so that no parse can run
  // without the refusing entity loader.
  InitXml();
  error_.Source = sourceName;
  xmlSAXHandler sax;
  if (handler != nullptr) {
    sax = *handler;
  } else {
    xmlSAXVersion(&sax, 2);
  }
  sax.initialized = XML_SAX2_MAGIC;
  sax.serror = &TCallbacks::OnError;
  // libxml2 would report these through the printing channels.
  sax.error = nullptr;
  sax.warning = nullptr;
  sax.fatalError = nullptr;
  sax.externalSubset = nullptr;
  sax.resolveEntity = nullptr;

  TXmlErrorScope quiet;
  context_ = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0,
                                     sourceName.empty() ? nullptr : sourceName.c_str());
  if (context_ == nullptr) throw EXmlError("Cannot create an XML parser");
  context_->_private = this;
  options = (options | XML_PARSE_NONET) & ~kForbiddenOptions;
  if (input == TXmlInput::Utf8) options |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(context_, options);
  // The process-wide defaults may say otherwise; this parse does neither.
  context_->replaceEntities = 0;
  context_->loadsubset = 0;
  context_->validate = 0;
}

TXmlPushParser::~TXmlPushParser() {
  if (context_ == nullptr) return;
  // Without a tree handler, myDoc holds only the declarations of the DTD.
  if (context_->myDoc != nullptr) xmlFreeDoc(context_->myDoc);
  context_->myDoc = nullptr;
  xmlFreeParserCtxt(context_);
}

TXmlPushParser* TXmlPushParser::From(void* context) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  auto* self = static_cast<TXmlPushParser*>(ctxt->_private);
  if (self == nullptr || self->context_ != ctxt) return nullptr;
  if (self->stopped_) return nullptr;
  if (self->exception_ || self->error_.Failed()) {
    // Events end at the first error, also one libxml2 would read past.
    self->stopped_ = true;
    xmlStopParser(ctxt);
    return nullptr;
  }
  return self;
}

void TXmlPushParser::Capture(std::exception_ptr exception) {
  if (!exception_) exception_ = exception;
  if (!stopped_) {
    stopped_ = true;
    xmlStopParser(context_);
  }
}

void TXmlPushParser::SetNodeBudget(int64_t nodes) {
  xmlSAXHandlerPtr sax = context_->sax;
  if (!tree_) tree_ = std::make_unique<xmlSAXHandler>(*sax);
  nodeBudget_ = nodes;
  sax->startElementNs = &TCallbacks::StartElement;
  sax->characters = &TCallbacks::Characters;
  sax->ignorableWhitespace = &TCallbacks::Blanks;
  sax->cdataBlock = &TCallbacks::CData;
  sax->comment = &TCallbacks::Comment;
  sax->processingInstruction = &TCallbacks::Instruction;
  sax->reference = &TCallbacks::Reference;
}

bool TXmlPushParser::Feed(const char* data, size_t size, bool last) {
  if (stopped_) return false;
  if (blank_) blank_ = std::all_of(data, data + size, IsXmlBlank);
  TXmlErrorScope quiet;
  xmlParseChunk(context_, data, static_cast<int>(size), last ? 1 : 0);
  if (!error_.Failed() && quiet.First().Failed()) {
    std::string source = error_.Source;
    error_ = quiet.First();
    error_.Source = source;
  }
  if (exception_ || error_.Failed()) stopped_ = true;
  return !stopped_;
}

void TXmlPushParser::Finish() {
  if (!stopped_) Feed(nullptr, 0, true);
  if (exception_) std::rethrow_exception(exception_);
  if (!error_.Failed() && (!context_->wellFormed || !context_->nsWellFormed)) {
    // libxml2 always reports why; this only guards against a silent failure.
    error_.Message = "The document is not well-formed";
  }
  if (!error_.Failed()) return;
  if (blank_) {
    error_.Message = kEmptyInput;
    error_.Line = error_.Column = 0;
  } else if (context_->errNo == XML_ERR_DOCUMENT_EMPTY) {
    error_.Message = kNotXml;
  }
}

void TXmlPushParser::Parse(TStream& source) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    int64_t n = source.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n <= 0) break;
    if (!Feed(buffer.data(), static_cast<size_t>(n), false)) break;
  }
  Finish();
}

void TXmlPushParser::Parse(std::string_view bytes) {
  // libxml2 copies each chunk into its input buffer: small chunks keep that
  // buffer small and warm, where a megabyte at a time made it take fresh
  // memory at every parse.
  while (!bytes.empty()) {
    size_t n = std::min(bytes.size(), kChunk);
    if (!Feed(bytes.data(), n, false)) break;
    bytes.remove_prefix(n);
  }
  Finish();
}

_xmlDoc* TXmlPushParser::TakeDocument() {
  xmlDocPtr doc = context_->myDoc;
  context_->myDoc = nullptr;
  if (doc != nullptr && (error_.Failed() || exception_)) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  return doc;
}

}  // namespace tarq
