#include "platform/xmlpush.h"

#include <iconv.h>
#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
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

// Whether each byte of the encoding is one character on its own, those
// below 0x80 the ASCII ones: then markup is found in the bytes as libxml2
// finds it in the text. UTF-8 needs no such check (libxml2 reads it as it
// comes); wider and stateful encodings fail it.
bool BytesAreCharacters(const char* encoding) {
  iconv_t cd = iconv_open("UTF-8", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool bytewise = true;
  for (int b = 1; b < 256 && bytewise; ++b) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    char out[16];
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      // A byte the encoding lacks fails libxml2's conversion as well; one
      // that begins a longer sequence is no character on its own.
      bytewise = errno == EILSEQ && b >= 0x80;
      continue;
    }
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    const size_t made = static_cast<size_t>(outPtr - out);
    bytewise = b < 0x80 ? made == 1 && out[0] == in
                        : made > 0 && static_cast<unsigned char>(out[0]) >= 0x80;
  }
  iconv_close(cd);
  return bytewise;
}

}  // namespace

// Turns the bytes of a document in a wide encoding into UTF-8 as they are
// fed: a character split between two pieces waits for the rest of it.
class TUtf8Decoder {
 public:
  // The encodings a document from outside may be in besides UTF-8 and the
  // single-byte ones: those its first bytes show (a byte-order mark, or
  // "<?" or "<" in the encoding's form, as XML detects them). A byte
  // below 0x80 is no character there.
  struct TWideEncoding {
    std::string_view Mark;
    // The bytes of the mark that are a byte-order mark, not the document's.
    size_t Skip;
    const char* Name;
    // The bytes of a code unit: so many at most become one byte of UTF-8.
    size_t Unit;
  };
  // The encoding the first bytes show, or nullptr.
  static const TWideEncoding* Detect(std::string_view first) {
    // The four-byte marks first: a UTF-32LE byte-order mark begins as a
    // UTF-16LE one does.
    static constexpr std::array<TWideEncoding, 8> kWide{{
        {{"\x00\x00\xFE\xFF", 4}, 4, "UTF-32BE", 4},
        {{"\xFF\xFE\x00\x00", 4}, 4, "UTF-32LE", 4},
        {{"\x00\x00\x00<", 4}, 0, "UTF-32BE", 4},
        {{"<\x00\x00\x00", 4}, 0, "UTF-32LE", 4},
        {{"\xFE\xFF", 2}, 2, "UTF-16BE", 2},
        {{"\xFF\xFE", 2}, 2, "UTF-16LE", 2},
        {{"\x00<\x00?", 4}, 0, "UTF-16BE", 2},
        {{"<\x00?\x00", 4}, 0, "UTF-16LE", 2},
    }};
    for (const TWideEncoding& wide : kWide)
      if (first.starts_with(wide.Mark)) return &wide;
    return nullptr;
  }

  explicit TUtf8Decoder(const TWideEncoding& encoding)
      : encoding_(encoding), cd_(iconv_open("UTF-8", encoding.Name)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw EXmlError(std::string("Cannot decode ") + encoding.Name);
    consumed_ = encoding.Skip;
  }
  ~TUtf8Decoder() { iconv_close(cd_); }
  TUtf8Decoder(const TUtf8Decoder&) = delete;
  TUtf8Decoder& operator=(const TUtf8Decoder&) = delete;

  const TWideEncoding& Encoding() const { return encoding_; }
  // Where the bytes stopped being characters of the encoding: a sequence
  // no character is, or one the end of the document cut short.
  uint64_t BadAt() const { return consumed_; }

  // The UTF-8 of data into out (replacing it); false at bytes that are no
  // character, or, when last, that end before their character does, out
  // then holding the characters before them.
  bool Decode(const char* data, size_t size, bool last, std::string& out) {
    out.clear();
    if (!carry_.empty()) {
      // The character begun at the end of the last piece, completed from
      // the start of this one.
      const size_t carried = carry_.size();
      const size_t taken = std::min(size, kLongest - carried);
      if (taken > 0) carry_.append(data, taken);
      const char* in = carry_.data();
      size_t left = carry_.size();
      if (!Run(in, left, out)) return false;
      const size_t used = carry_.size() - left;
      if (used <= carried) {
        // Still not whole: this piece held too little of it.
        carry_.erase(0, used);
        return !last;
      }
      carry_.clear();
      data += used - carried;
      size -= used - carried;
    }
    const char* in = data;
    size_t left = size;
    if (!Run(in, left, out)) return false;
    if (left > 0) carry_.assign(in, left);
    return !last || carry_.empty();
  }

 private:
  // The longest sequence of one character in these encodings.
  static constexpr size_t kLongest = 4;

  // Converts from in on, appending to out; stops with left bytes at a
  // character they hold only the start of. False at bytes that are none.
  bool Run(const char*& in, size_t& left, std::string& out) {
    while (left > 0) {
      const size_t at = out.size();
      // Two bytes of the encoding make at most three of UTF-8.
      out.resize(at + left * 2 + kLongest);
      char* to = out.data() + at;
      size_t room = out.size() - at;
      const size_t before = left;
      const size_t done = iconv(cd_, const_cast<char**>(&in), &left, &to, &room);
      const int failure = errno;
      out.resize(static_cast<size_t>(to - out.data()));
      consumed_ += before - left;
      if (done != static_cast<size_t>(-1)) break;
      if (failure == E2BIG) continue;
      return failure == EINVAL;
    }
    return true;
  }

  const TWideEncoding& encoding_;
  iconv_t cd_;
  // The bytes of the document decoded so far, its byte-order mark with them.
  uint64_t consumed_ = 0;
  // The start of a character that the last piece ended within.
  std::string carry_;
};

bool WideDocumentAsUtf8(std::string_view bytes, std::string& utf8) {
  utf8.clear();
  const TUtf8Decoder::TWideEncoding* wide = TUtf8Decoder::Detect(bytes.substr(0, TXmlPushParser::kMarkBytes));
  if (wide == nullptr) return false;
  TUtf8Decoder decoder(*wide);
  bytes.remove_prefix(std::min(wide->Skip, bytes.size()));
  if (!decoder.Decode(bytes.data(), bytes.size(), true, utf8)) utf8.clear();
  return true;
}

namespace {

// The characters of a start tag that its scan stops at: quotes and ">".
constexpr auto kInTag = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {'"', '\'', '>'}) table[c] = true;
  return table;
}();

// The first of those at p or after it, or end; sixteen bytes at a time.
const char* NextInTag(const char* p, const char* end) {
  using TBytes = unsigned char __attribute__((vector_size(16)));
  while (end - p >= 16) {
    TBytes bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    // 0xFF in each byte that is one of them.
    const auto found = (bytes == '"') | (bytes == '\'') | (bytes == '>');
    uint64_t halves[2];
    static_assert(sizeof found == sizeof halves);
    std::memcpy(halves, &found, sizeof halves);
    if constexpr (std::endian::native == std::endian::little) {
      if (halves[0] != 0) return p + std::countr_zero(halves[0]) / 8;
      if (halves[1] != 0) return p + 8 + std::countr_zero(halves[1]) / 8;
    } else if ((halves[0] | halves[1]) != 0) {
      break;
    }
    p += 16;
  }
  while (p < end && !kInTag[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace

// Follows a document's markup in its bytes ahead of libxml2, as far as it
// takes to count a start tag's attributes before libxml2 reads the tag, to
// stop at a document type before libxml2 reads a byte of it, and to know
// how long the construct open at the end of the bytes is. Exact where every
// byte below 0x80 is that ASCII character. With no document type, where a
// declaration's quotes and comments would nest, every construct ends where
// libxml2 ends it: a comment at "-->", a section at "]]>", an instruction
// at "?>", a tag at the first ">" outside its quotes; a quote counts only
// in a start tag. At markup that is not well-formed libxml2 stops before it
// reads what follows, and so does the scan.
class TMarkupScanner {
 public:
  enum class TScan { Read, TooManyAttributes, DocumentType };
  // Follows the bytes on; stops at a start tag of more than max attributes
  // and at a document type, before libxml2 reads either.
  TScan Scan(const char* data, size_t size, int max) {
    const char* const end = data + size;
    for (const char* p = data; p < end; ++p) {
      const char c = *p;
      switch (state_) {
        case kContent: {
          const void* less = std::memchr(p, '<', static_cast<size_t>(end - p));
          if (less == nullptr) {
            p = end - 1;
            break;
          }
          p = static_cast<const char*>(less);
          state_ = kLess;
          start_ = Offset(data, p);
          break;
        }
        case kLess:
          if (c == '!') {
            state_ = kBang;
            bang_ = 0;
          } else if (c == '?') {
            state_ = kInstruction;
            run_ = 0;
          } else if (c == '/') {
            state_ = kEndTag;
          } else {
            state_ = kStartTag;
            quote_ = 0;
            attributes_ = 0;
            if (!InStartTag(p, end, max)) return TScan::TooManyAttributes;
          }
          break;
        case kBang:
          // "<!--", "<![CDATA[" or "<!DOCTYPE", known by their first
          // character; anything else after "<!" is a fault libxml2 stops at.
          if (bang_ == 0) opener_ = c == '-' ? kCommentOpener : c == '[' ? kCDataOpener : kDocTypeOpener;
          if (c != opener_[bang_]) {
            state_ = kUnread;
            return TScan::Read;
          }
          if (opener_[++bang_] == '\0') {
            if (opener_ == kDocTypeOpener) return TScan::DocumentType;
            state_ = opener_ == kCommentOpener ? kComment : kCDataSection;
            run_ = 0;
          }
          break;
        case kComment:
        case kCDataSection: {
          const char close = state_ == kComment ? '-' : ']';
          if (c == close) {
            ++run_;
          } else {
            if (c == '>' && run_ >= 2) state_ = kContent;
            run_ = 0;
          }
          break;
        }
        case kInstruction:
          if (c == '>' && run_ != 0) state_ = kContent;
          run_ = c == '?';
          break;
        case kEndTag: {
          const void* close = std::memchr(p, '>', static_cast<size_t>(end - p));
          if (close == nullptr) {
            p = end - 1;
            break;
          }
          p = static_cast<const char*>(close);
          state_ = kContent;
          break;
        }
        case kStartTag:
          if (!InStartTag(p, end, max)) return TScan::TooManyAttributes;
          break;
        case kUnread:
          return TScan::Read;
      }
    }
    seen_ += size;
    return TScan::Read;
  }

  // The bytes of the construct open at the end of what was scanned; 0
  // between constructs.
  uint64_t OpenBytes() const { return state_ == kContent || state_ == kUnread ? 0 : seen_ - start_; }

 private:
  // kUnread: past a fault at which libxml2 stops reading.
  enum TState { kContent, kLess, kBang, kComment, kCDataSection, kInstruction, kEndTag, kStartTag, kUnread };
  static constexpr char kCommentOpener[] = "--";
  static constexpr char kCDataOpener[] = "[CDATA[";
  static constexpr char kDocTypeOpener[] = "DOCTYPE";

  uint64_t Offset(const char* data, const char* p) const {
    return seen_ + static_cast<uint64_t>(p - data);
  }
  // Follows a start tag from p on, to its ">" (the scan goes on in the
  // content after it) or to the end of the bytes (p then at their last).
  // False at an attribute past max. Outside a document type a quote in a
  // tag only opens or closes a value, and every attribute and namespace
  // declaration has one value: they are counted at their values' opening
  // quotes, two stops each.
  bool InStartTag(const char*& p, const char* end, int max) {
    for (;;) {
      if (quote_ != 0) {
        const void* close = std::memchr(p, quote_, static_cast<size_t>(end - p));
        if (close == nullptr) {
          p = end - 1;
          return true;
        }
        p = static_cast<const char*>(close) + 1;
        quote_ = 0;
      }
      p = NextInTag(p, end);
      if (p == end) {
        p = end - 1;
        return true;
      }
      if (*p == '>') {
        state_ = kContent;
        return true;
      }
      if (++attributes_ > max) return false;
      quote_ = *p;
      ++p;
    }
  }
  TState state_ = kContent;
  uint64_t seen_ = 0;
  uint64_t start_ = 0;
  char quote_ = 0;
  // The opener after "<!" being matched, and how much of it is.
  const char* opener_ = kCommentOpener;
  int bang_ = 0;
  int run_ = 0;
  int attributes_ = 0;
};

struct TXmlPushParser::TCallbacks {
  // The parser a counting callback works for; nullptr once it has stopped,
  // and then the context that called stops as well.
  static TXmlPushParser* Counting(void* context) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    auto* self = ctxt != nullptr ? static_cast<TXmlPushParser*>(ctxt->_private) : nullptr;
    if (self == nullptr) return nullptr;
    if (!self->stopped_ && self->GoOn()) return self;
    xmlStopParser(ctxt);
    return nullptr;
  }

  // Stops the parse, the document refused for why.
  static void Refuse(TXmlPushParser& self, void* context, const std::string& why) {
    if (!self.error_.Failed()) {
      self.error_.Message = why;
      self.error_.Refused = true;
    }
    self.stopped_ = true;
    // The context may be libxml2's own for an entity's replacement text:
    // the document's parse stops as well.
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    if (context != self.context_) xmlStopParser(self.context_);
  }

  // Counts nodes against the budget, and steps besides theirs against the
  // work; past either the parse stops with why.
  static bool Spend(TXmlPushParser& self, void* context, int64_t nodes, int64_t steps) {
    self.nodes_ += nodes;
    if (self.nodes_ <= self.nodeBudget_) return Work(self, context, nodes + steps);
    Refuse(self, context,
           "В документе больше " + std::to_string(self.nodeBudget_) + " узлов, он не загружен");
    return false;
  }

  // Counts steps of the parse against what the bytes read so far
  // allow; past it the parse stops.
  static bool Work(TXmlPushParser& self, void* context, int64_t steps) {
    self.work_ += steps;
    const xmlParserInputPtr in = self.context_->input;
    const int64_t read = in != nullptr ? static_cast<int64_t>(in->consumed) + (in->cur - in->base) : 0;
    if (self.work_ <= kWorkPerByte * (read + kFreeBytes)) return true;
    Refuse(self, context, "Документ слишком сложен для своей длины, он не загружен");
    return false;
  }

  // The steps of names looked up in the parse's dictionary: each walks a
  // chain that grows with the names held, a new one the whole of it. Past
  // kMaxNames the parse stops: -1.
  static int64_t NameSteps(TXmlPushParser& self, void* context, int64_t lookups) {
    const int64_t held = xmlDictSize(self.context_->dict);
    if (held > kMaxNames) {
      Refuse(self, context,
             "В документе больше " + std::to_string(kMaxNames) + " различных имен, он не загружен");
      return -1;
    }
    const int64_t added = std::max<int64_t>(held - self.names_, 0);
    self.names_ = held;
    return (lookups + added) * (held / kNamesPerStep);
  }

  // An element opens: its declarations come into scope, and its name and
  // its attributes' have been looked up in the dictionary; the builder is
  // about to look them up through the declarations and the open elements,
  // and to check its attributes and declarations pairwise. The steps of
  // that, -1 when the parse stopped.
  static int64_t Open(TXmlPushParser& self, void* context, const xmlChar* prefix, const xmlChar* uri,
                      int namespaces, const xmlChar** declared, int attributes, const xmlChar** values) {
    const int64_t depth = static_cast<int64_t>(self.declared_.size());
    self.declared_.push_back(namespaces);
    self.inScope_ += namespaces;
    if (self.inScope_ > kMaxNamespaces) {
      Refuse(self, context,
             "В документе для элемента действует больше " + std::to_string(kMaxNamespaces) +
                 " объявлений пространств имен, он не загружен");
      return -1;
    }
    int64_t lookups = uri != nullptr ? 1 : 0;
    int64_t names = 1 + (prefix != nullptr ? 1 : 0);
    for (int i = 0; i < attributes; ++i) {
      const bool prefixed = values[5 * i + 1] != nullptr;
      lookups += prefixed;
      names += 1 + prefixed;
    }
    // A declaration's prefix and its URI.
    for (int i = 0; i < namespaces; ++i) names += 1 + (declared[2 * i] != nullptr ? 1 : 0);
    // A pair is a pointer compared or followed, half the cost of a step of
    // a lookup, which compares names; there are n * n / 2 pairs of n.
    const int64_t pairs = (int64_t{attributes} * attributes + int64_t{namespaces} * namespaces) / 4;
    const int64_t named = NameSteps(self, context, names);
    return named < 0 ? -1 : lookups * (self.inScope_ + depth + 1) + pairs + named;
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
    if (self == nullptr || LastNode(context) == before) return;
    const int64_t named = NameSteps(*self, context, 1);
    if (named >= 0) Spend(*self, context, 1, named);
  }

  static void StartElement(void* context, const xmlChar* name, const xmlChar* prefix,
                           const xmlChar* uri, int namespaces, const xmlChar** declared,
                           int attributes, int defaulted, const xmlChar** values) {
    TXmlPushParser* self = Counting(context);
    if (self == nullptr) return;
    const int64_t steps = Open(*self, context, prefix, uri, namespaces, declared, attributes, values);
    if (steps < 0 || !Spend(*self, context, 1 + namespaces + 2 * int64_t{attributes}, steps)) return;
    if (self->inner_->startElementNs != nullptr)
      self->inner_->startElementNs(context, name, prefix, uri, namespaces, declared, attributes,
                                   defaulted, values);
  }
  static void EndElement(void* context, const xmlChar* name, const xmlChar* prefix,
                         const xmlChar* uri) {
    TXmlPushParser* self = Counting(context);
    if (self == nullptr) return;
    if (!self->declared_.empty()) {
      self->inScope_ -= self->declared_.back();
      self->declared_.pop_back();
    }
    if (self->inner_->endElementNs != nullptr) self->inner_->endElementNs(context, name, prefix, uri);
  }
  static void Characters(void* context, const xmlChar* text, int length) {
    if (TXmlPushParser* self = Counting(context))
      Added(context, self->inner_->characters, text, length);
  }
  static void Blanks(void* context, const xmlChar* text, int length) {
    if (TXmlPushParser* self = Counting(context))
      Added(context, self->inner_->ignorableWhitespace, text, length);
  }
  static void CData(void* context, const xmlChar* text, int length) {
    if (TXmlPushParser* self = Counting(context))
      Added(context, self->inner_->cdataBlock, text, length);
  }
  static void Comment(void* context, const xmlChar* text) {
    if (TXmlPushParser* self = Counting(context)) Added(context, self->inner_->comment, text);
  }
  static void Instruction(void* context, const xmlChar* target, const xmlChar* data) {
    if (TXmlPushParser* self = Counting(context))
      Added(context, self->inner_->processingInstruction, target, data);
  }
  // Outside a tree, an instruction's target is a name of the dictionary
  // all the same, also after the root element, where no element pays.
  static void NamedInstruction(void* context, const xmlChar* target, const xmlChar* data) {
    TXmlPushParser* self = Counting(context);
    if (self == nullptr) return;
    const int64_t named = NameSteps(*self, context, 1);
    if (named < 0 || !Spend(*self, context, 1, named)) return;
    if (self->inner_->processingInstruction != nullptr)
      self->inner_->processingInstruction(context, target, data);
  }
  static void Reference(void* context, const xmlChar* name) {
    if (TXmlPushParser* self = Counting(context)) Added(context, self->inner_->reference, name);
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
    : owner_(owner), input_(input) {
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

namespace {

std::atomic<bool> stopReading{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

}  // namespace

void TXmlPushParser::SetStopReading(bool stop) { stopReading.store(stop, std::memory_order_relaxed); }

bool TXmlPushParser::GoOn() {
  const bool stop = scanner_ && stopReading.load(std::memory_order_relaxed);
  if (!stop && (!keepGoing_ || keepGoing_())) return true;
  if (!error_.Failed()) error_.Message = "Чтение документа прервано";
  stopped_ = true;
  xmlStopParser(context_);
  return false;
}

void TXmlPushParser::Capture(std::exception_ptr exception) {
  if (!exception_) exception_ = exception;
  if (!stopped_) {
    stopped_ = true;
    xmlStopParser(context_);
  }
}

void TXmlPushParser::SetFromOutside() {
  xmlSAXHandlerPtr sax = context_->sax;
  if (!inner_) inner_ = std::make_unique<xmlSAXHandler>(*sax);
  sax->startElementNs = &TCallbacks::StartElement;
  sax->endElementNs = &TCallbacks::EndElement;
  sax->processingInstruction = &TCallbacks::NamedInstruction;
  if (!scanner_) scanner_ = std::make_unique<TMarkupScanner>();
}

void TXmlPushParser::SetNodeBudget(int64_t nodes) {
  SetFromOutside();
  nodeBudget_ = nodes;
  xmlSAXHandlerPtr sax = context_->sax;
  sax->characters = &TCallbacks::Characters;
  sax->ignorableWhitespace = &TCallbacks::Blanks;
  sax->cdataBlock = &TCallbacks::CData;
  sax->comment = &TCallbacks::Comment;
  sax->processingInstruction = &TCallbacks::Instruction;
  sax->reference = &TCallbacks::Reference;
}

size_t TXmlPushParser::PieceSize() const {
  if (!scanner_) return kChunk;
  // Past the longest text libxml2 takes the document fails anyway; the cap
  // keeps a piece's length an int. The open construct is counted in the
  // bytes libxml2 reads: a wide encoding's piece holds as many code units.
  constexpr uint64_t kLongest = uint64_t{64} << 20;
  const uint64_t unit = decoder_ ? decoder_->Encoding().Unit : 1;
  return static_cast<size_t>(std::clamp<uint64_t>(scanner_->OpenBytes() * unit, kChunk, kLongest));
}

bool TXmlPushParser::CheckEncoding() {
  encodingChecked_ = true;
  const xmlParserInputPtr in = context_->input;
  const xmlCharEncodingHandler* encoder = in != nullptr && in->buf != nullptr ? in->buf->encoder : nullptr;
  if (encoder == nullptr || encoder->name == nullptr || BytesAreCharacters(encoder->name)) return true;
  TCallbacks::Refuse(*this, context_,
                     std::string("Документ в кодировке ") + encoder->name + " не загружен");
  return false;
}

bool TXmlPushParser::Feed(const char* data, size_t size, bool last) {
  if (stopped_) return false;
  if (scanner_ && input_ == TXmlInput::Declared && !wideChecked_) {
    // The first four bytes say whether the document is in a wide encoding.
    const size_t held = std::min(size, kMarkBytes - first_.size());
    if (held > 0) first_.append(data, held);
    data += held;
    size -= held;
    if (first_.size() < kMarkBytes && !last) return true;
    wideChecked_ = true;
    if (const TUtf8Decoder::TWideEncoding* wide = TUtf8Decoder::Detect(first_)) {
      decoder_ = std::make_unique<TUtf8Decoder>(*wide);
      // libxml2 reads UTF-8, and must not take the declaration's
      // "UTF-16" for an encoding to decode again (or a mismatch).
      context_->options |= XML_PARSE_IGNORE_ENC;
    }
    const size_t skip = decoder_ ? std::min(decoder_->Encoding().Skip, first_.size()) : 0;
    if (!Decode(first_.data() + skip, first_.size() - skip, last && size == 0)) return false;
    if (size == 0) return !stopped_;
  }
  return Decode(data, size, last);
}

bool TXmlPushParser::Decode(const char* data, size_t size, bool last) {
  if (!decoder_) return FeedDecoded(data, size, last);
  if (!decoder_->Decode(data, size, last, decoded_)) {
    // What came before the fault is read, as it would be in UTF-8; the
    // fault is no blank either. libxml2 would let a last odd byte or half
    // a pair pass: the document is refused for its form.
    FeedDecoded(decoded_.data(), decoded_.size(), false);
    blank_ = false;
    const TUtf8Decoder::TWideEncoding& wide = decoder_->Encoding();
    TCallbacks::Refuse(*this, context_,
                       "В документе в кодировке " + std::string(wide.Name) +
                           " неверная последовательность байтов по смещению " +
                           std::to_string(decoder_->BadAt()) + ", он не загружен");
    return false;
  }
  return FeedDecoded(decoded_.data(), decoded_.size(), last);
}

bool TXmlPushParser::FeedDecoded(const char* data, size_t size, bool last) {
  if (stopped_) return false;
  if (scanner_ && input_ == TXmlInput::Declared && !encodingChecked_ && size > 0) {
    // The declaration, which may name the encoding, ends at the first '>':
    // libxml2 takes it alone, so that nothing after it is read before the
    // encoding it names is checked.
    const void* close = std::memchr(data, '>', size);
    if (close != nullptr) {
      const size_t head = static_cast<size_t>(static_cast<const char*>(close) - data) + 1;
      if (!Push(data, head, last && head == size) || !CheckEncoding()) return false;
      data += head;
      size -= head;
      if (size == 0) return !stopped_;
    }
  }
  return Push(data, size, last);
}

bool TXmlPushParser::Push(const char* data, size_t size, bool last) {
  if (stopped_ || !GoOn()) return false;
  if (blank_) blank_ = std::all_of(data, data + size, IsXmlBlank);
  if (scanner_ && size > 0) {
    if (head_.size() < 4) {
      head_.append(data, std::min(size, 4 - head_.size()));
      const xmlCharEncoding found =
          head_.size() == 4 ? xmlDetectCharEncoding(reinterpret_cast<const xmlChar*>(head_.data()), 4)
                            : XML_CHAR_ENCODING_NONE;
      if (found != XML_CHAR_ENCODING_NONE && found != XML_CHAR_ENCODING_UTF8) {
        TCallbacks::Refuse(*this, context_, "Документ в кодировке не из однобайтовых и не UTF-8 не загружен");
        return false;
      }
    }
    switch (scanner_->Scan(data, size, kMaxAttributes)) {
      case TMarkupScanner::TScan::Read:
        break;
      case TMarkupScanner::TScan::TooManyAttributes:
        TCallbacks::Refuse(*this, context_,
                           "В элементе документа больше " + std::to_string(kMaxAttributes) +
                               " атрибутов, он не загружен");
        return false;
      case TMarkupScanner::TScan::DocumentType:
        TCallbacks::Refuse(*this, context_,
                           "В документе есть объявление типа документа (DOCTYPE), он не загружен");
        return false;
    }
  }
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
  std::vector<char> buffer;
  for (;;) {
    buffer.resize(PieceSize());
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
    size_t n = std::min(bytes.size(), PieceSize());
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
