/*
 * Turns libxml2's namespace-aware SAX2 callbacks into the virtual operations of TMSXMLParser, and
 * exposes each start tag's raw attribute arrays through TAttrList without copying them. Parse
 * clears the per-document state, picks the source (compiled-help address or file, then stream,
 * then text) and drives a TXmlPushParser, or TSaxEventPump when reading on a worker suits the
 * stream. The static TEvents callbacks find the parser again through the driver's owner and
 * forward to DeliverStart, DeliverText and DeliverEnd, catching exceptions into the driver.
 * Namespace declarations are mapped before an element's name is built, text collects in chars_
 * until the next tag, and element names are cached per Parse by the pointers libxml2 hands over.
 */
#include "core/saxparser.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>

#include <cstring>
#include <memory>

#include "core/chmstorage.h"
#include "core/saxpump.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/xmlpush.h"

namespace tarq {

namespace {

const char* Chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// A null pointer and an empty string count alike, so a URI given as null or as "" both mean no
// namespace.
bool IsEmpty(const xmlChar* s) { return s == nullptr || *s == 0; }

bool Equals(const xmlChar* s, std::string_view text) {
  // strncmp alone would also match a longer s, so the byte after the compared part must be the
  // terminator; for s "ab" and text "a" that byte is 'b' and the result is false.
  return s != nullptr && std::strncmp(Chars(s), text.data(), text.size()) == 0 && s[text.size()] == 0;
}

// libxml2 hands attribute values over without substituting entities: an "&"
// of the text arrives as "&#38;" and an entity reference as "&name;". The
// first becomes "&" again; references are dropped, as entities are not
// expanded anywhere.
std::string AttributeValue(const xmlChar* begin, const xmlChar* end) {
  // The value is not NUL-terminated, so its length comes from the end pointer; a value with no "&"
  // is copied unchanged.
  std::string_view raw(Chars(begin), static_cast<size_t>(end - begin));
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string value;
  value.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] != '&') {
      value += raw[i++];
    } else if (raw.compare(i, 5, "&#38;") == 0) {
      value += '&';
      i += 5;
    } else {
      // Everything from the "&" through the next ";" is dropped, so "a&amp;b" becomes "ab"; an "&"
      // with no ";" after it is kept as a plain character.
      size_t semicolon = raw.find(';', i);
      if (semicolon == std::string_view::npos) {
        value += raw[i++];
      } else {
        i = semicolon + 1;
      }
    }
  }
  return value;
}

// Upper case because Parse searches an upper-cased copy of the file name, so the mark is found in
// any letter case.
constexpr std::string_view kCompiledHelpMark = "@MSITSTORE:";

// Without leading and trailing bytes up to blank, as Trim.
std::string_view Trimmed(std::string_view text) {
  // The cast to unsigned char keeps UTF-8 lead and continuation bytes (0x80 and up) from being
  // trimmed as negative values.
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// ---- TXmlNameMap ----

bool TXmlNameMap::Add(std::string_view key, std::string_view value) {
  // Looking up first keeps the first value of a key; the transparent hash lets a string_view be
  // looked up without building a string.
  if (map_.find(key) != map_.end()) return false;
  map_.emplace(std::string(key), std::string(value));
  return true;
}

const std::string* TXmlNameMap::Find(std::string_view key) const {
  auto it = map_.find(key);
  // The pointer stays valid until Clear, as unordered_map elements do not move on rehash.
  return it != map_.end() ? &it->second : nullptr;
}

// ---- TAttrList ----

std::string_view TAttrList::ValueView(int index, std::string& scratch) const {
  // Declarations are stored as prefix, URI pairs, so the URI of declaration index is at 2 * index
  // + 1; a null URI gives an empty view.
  if (index < namespaceCount_) {
    const xmlChar* uri = namespaces_[2 * index + 1];
    return uri != nullptr ? Trimmed(Chars(uri)) : std::string_view();
  }
  // Attribute positions follow the declarations, five pointers per attribute: local name, prefix,
  // URI, value start, value end.
  const xmlChar** a = attributes_ + 5 * (index - namespaceCount_);
  std::string_view raw(Chars(a[3]), static_cast<size_t>(a[4] - a[3]));
  if (raw.find('&') == std::string_view::npos) return Trimmed(raw);
  // The returned view then points into scratch, so the caller's scratch must outlive it.
  scratch = AttributeValue(a[3], a[4]);
  return Trimmed(scratch);
}

std::string TAttrList::GetName(int index) const {
  if (index < 0 || index >= Count()) return {};
  if (index < namespaceCount_) {
    const xmlChar* prefix = namespaces_[2 * index];
    // A null prefix is the default namespace declaration, named just "xmlns".
    return prefix != nullptr ? "xmlns:" + std::string(Chars(prefix)) : "xmlns";
  }
  const xmlChar** a = attributes_ + 5 * (index - namespaceCount_);
  std::string local = Chars(a[0]);
  if (!IsEmpty(a[2])) {
    // The reader's chosen prefix wins over the document's: if the attribute's URI was mapped to
    // "x", "doc:id" is named "x:id", and a mapping to "" gives plain "id".
    if (const std::string* mapped = parser_.UriPrefixes().Find(Chars(a[2]))) {
      return mapped->empty() ? local : *mapped + ":" + local;
    }
  }
  return a[1] != nullptr ? std::string(Chars(a[1])) + ":" + local : local;
}

std::string TAttrList::GetValueAt(int index) const {
  if (index < 0 || index >= Count()) return {};
  std::string scratch;
  return std::string(ValueView(index, scratch));
}

std::string TAttrList::GetValue(std::string_view name, const std::string& defaultValue) const {
  const int index = IndexOf(name);
  if (index < 0) return defaultValue;
  std::string scratch;
  return std::string(ValueView(index, scratch));
}

// An absent attribute and one with an empty value both give an empty view.
std::string_view TAttrList::GetValueView(std::string_view name, std::string& scratch) const {
  const int index = IndexOf(name);
  return index >= 0 ? ValueView(index, scratch) : std::string_view();
}

const char* TAttrList::UnqualifiedNameAt(int index) const {
  // Declarations are not attributes here, so their indexes give null as well.
  if (index < namespaceCount_ || index >= Count()) return nullptr;
  const xmlChar** a = attributes_ + 5 * (index - namespaceCount_);
  return IsEmpty(a[2]) ? Chars(a[0]) : nullptr;
}

const char* TAttrList::NamespacedNameAt(int index, std::string_view& uri) const {
  if (index < namespaceCount_ || index >= Count()) return nullptr;
  const xmlChar** a = attributes_ + 5 * (index - namespaceCount_);
  if (IsEmpty(a[2])) return nullptr;
  uri = Chars(a[2]);
  return Chars(a[0]);
}

int TAttrList::IndexOf(std::string_view name) const {
  std::string_view prefix;
  std::string_view local = name;
  size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
  }
  // "xmlns" alone looks for the declaration with a null prefix, "xmlns:p" for the one declaring p.
  if (prefix == "xmlns" || (colon == std::string_view::npos && name == "xmlns")) {
    bool isDefault = colon == std::string_view::npos;
    for (int i = 0; i < namespaceCount_; ++i) {
      const xmlChar* declared = namespaces_[2 * i];
      if (isDefault ? declared == nullptr : Equals(declared, local)) return i;
    }
    return -1;
  }
  // A name without a prefix matches only attributes in no namespace.
  if (colon == std::string_view::npos) {
    for (int i = 0; i < attributeCount_; ++i) {
      const xmlChar** a = attributes_ + 5 * i;
      if (IsEmpty(a[2]) && Equals(a[0], local)) return namespaceCount_ + i;
    }
    return -1;
  }
  std::string_view uri;
  // The prefix goes through the reader's chosen-prefix map, not the document's: an unknown prefix
  // leaves uri empty, which matches only attributes without a namespace.
  if (const std::string* found = parser_.PrefixUris().Find(prefix)) uri = *found;
  for (int i = 0; i < attributeCount_; ++i) {
    const xmlChar** a = attributes_ + 5 * i;
    std::string_view attrUri = a[2] != nullptr ? Chars(a[2]) : "";
    if (attrUri == uri && Equals(a[0], local)) return namespaceCount_ + i;
  }
  return -1;
}

int TAttrList::GetInteger(std::string_view name, int defaultValue) const {
  return StrToIntDef(GetValue(name), defaultValue);
}

// ---- TMSXMLParser ----

struct TMSXMLParser::TEvents {
  // The context libxml2 passes is resolved to its push parser, whose owner is the TMSXMLParser
  // given when it was built; null ends the callback silently.
  static TMSXMLParser* Self(void* context, TXmlPushParser*& driver) {
    driver = TXmlPushParser::From(context);
    return driver != nullptr ? static_cast<TMSXMLParser*>(driver->Owner()) : nullptr;
  }

  static void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                           int attributeCount, int defaultedCount, const xmlChar** attributes) {
    TXmlPushParser* driver;
    TMSXMLParser* self = Self(context, driver);
    if (self == nullptr) return;
    // Exceptions must not unwind through libxml2's C frames, so each callback stores them in the
    // driver instead.
    try {
      // Defaults from a DTD are left out: DTDs take no part in reading.
      self->DeliverStart({driver->Context()->dict, localName, prefix, uri}, namespaceCount,
                         namespaces, attributeCount - defaultedCount, attributes);
    } catch (...) {
      driver->Capture(std::current_exception());
    }
  }

  static void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                         const xmlChar* uri) {
    TXmlPushParser* driver;
    TMSXMLParser* self = Self(context, driver);
    if (self == nullptr) return;
    try {
      self->DeliverEnd({driver->Context()->dict, localName, prefix, uri});
    } catch (...) {
      driver->Capture(std::current_exception());
    }
  }

  static void Text(void* context, const xmlChar* text, int length) {
    TXmlPushParser* driver;
    TMSXMLParser* self = Self(context, driver);
    if (self == nullptr) return;
    try {
      // Text may arrive in several pieces; they are appended to chars_ and delivered together at
      // the end tag.
      self->DeliverText(Chars(text), static_cast<size_t>(length));
    } catch (...) {
      driver->Capture(std::current_exception());
    }
  }

  static xmlSAXHandler Handler() {
    xmlSAXHandler handler;
    InitReadingHandler(handler);
    handler.startElementNs = &StartElement;
    handler.endElementNs = &EndElement;
    handler.characters = &Text;
    // CDATA and ignorable whitespace are treated as ordinary text.
    handler.cdataBlock = &Text;
    handler.ignorableWhitespace = &Text;
    return handler;
  }
};

void InitReadingHandler(xmlSAXHandler& handler) {
  // The DTD callbacks stay libxml2's: they keep entity declarations so that
  // references to them are not errors.
  xmlSAXVersion(&handler, 2);
  // With these callbacks null, entity references, processing instructions and comments produce no
  // events.
  handler.reference = nullptr;
  handler.processingInstruction = nullptr;
  handler.comment = nullptr;
}

// The default keeps the document's own prefix; the other defaults ignore their events.
void TMSXMLParser::MapPrefix(const std::string&, std::string&) {}
void TMSXMLParser::StartElement(const std::string&, TAttrList&) {}
void TMSXMLParser::EndElement(const std::string&) {}
void TMSXMLParser::Characters(const std::string&) {}

void TMSXMLParser::SetFileName(const std::string& name) {
  text_.clear();
  hasText_ = false;
  fileName_ = name;
}

// stream_ is left as set and Parse prefers a stream to text, so a caller moving to text must also
// clear the stream.
void TMSXMLParser::SetXMLText(std::string_view text) {
  text_.assign(text);
  hasText_ = true;
  textDeclared_ = false;
  fileName_.clear();
}

void TMSXMLParser::SetXMLBytes(std::string_view bytes) {
  SetXMLText(bytes);
  // Set after SetXMLText, which clears it, so Parse first checks whether these bytes are UTF-8.
  textDeclared_ = true;
}

std::string TMSXMLParser::ElementName(const xmlChar* localName, const xmlChar* prefix,
                                      const xmlChar* uri) const {
  std::string local = Chars(localName);
  // Without a URI there is no prefix to add, so the local name is the whole name.
  if (IsEmpty(uri)) return local;
  if (const std::string* mapped = uriPrefixes_.Find(Chars(uri))) {
    return mapped->empty() ? local : *mapped + ":" + local;
  }
  return prefix != nullptr ? std::string(Chars(prefix)) + ":" + local : local;
}

void TMSXMLParser::DeliverStart(const TElementName& element, int namespaceCount,
                                const xmlChar** namespaces, int attributeCount,
                                const xmlChar** attributes) {
  // Declarations come with their element: map them before its name is built.
  for (int i = 0; i < namespaceCount; ++i) {
    const xmlChar* declaredPrefix = namespaces[2 * i];
    const xmlChar* declaredUri = namespaces[2 * i + 1];
    std::string nsUri = declaredUri != nullptr ? Chars(declaredUri) : "";
    std::string chosen = declaredPrefix != nullptr ? Chars(declaredPrefix) : "";
    MapPrefix(nsUri, chosen);
    // Add keeps the first mapping, so a URI later declared with another prefix keeps its first
    // choice for the whole document, not just for the inner scope.
    uriPrefixes_.Add(nsUri, chosen);
    prefixUris_.Add(chosen, nsUri);
  }
  // Text before a start tag is dropped: in <a> x <b>y</b> z</a>, " x " is lost, "y" goes with </b>
  // and "z" with </a>.
  chars_.clear();
  const std::string& name = CachedElementName(element);
  // The list lives on this stack frame and points into libxml2's arrays, so it is valid only
  // during StartElement.
  TAttrList attrs(*this, namespaceCount, namespaces, attributeCount, attributes);
  StartElement(name, attrs);
}

void TMSXMLParser::DeliverEnd(const TElementName& element) {
  if (!chars_.empty()) {
    // Trimmed where it lies; the text is handed over and then dropped.
    const std::string_view kept = Trimmed(chars_);
    const size_t begin = static_cast<size_t>(kept.data() - chars_.data());
    chars_.resize(begin + kept.size());
    chars_.erase(0, begin);
    Characters(chars_);
    // Cleared so the parent's end tag does not receive this element's text again.
    chars_.clear();
  }
  EndElement(CachedElementName(element));
}

const std::string& TMSXMLParser::CachedElementName(const TElementName& element) {
  const xmlChar* localName = element.Local;
  const xmlChar* prefix = element.Prefix;
  const xmlChar* uri = element.Uri;
  const TNameKey key{localName, uri};
  // The slot index mixes both pointers and drops the low bits, which alignment leaves mostly zero;
  // kNameSlots is a power of two, so the mask keeps indexes 0 to 1023.
  const auto bits = reinterpret_cast<uintptr_t>(localName) ^ (reinterpret_cast<uintptr_t>(uri) >> 4);
  TNameSlot& slot = nameSlots_[(bits >> 3) & (kNameSlots - 1)];
  if (slot.Id >= 0 && slot.Key == key) {
    nameId_ = slot.Id;
    return names_[static_cast<size_t>(slot.Id)];
  }
  auto found = nameIds_.find(key);
  if (found != nameIds_.end()) {
    // A colliding pair simply takes over the slot; the map still holds every pair.
    slot = {key, found->second};
    nameId_ = found->second;
    return names_[static_cast<size_t>(found->second)];
  }
  // Only the dictionary's strings are sure to mean the same for the whole
  // parse. A name whose namespace has no prefix of ours yet (the implicit
  // xml namespace) could be built otherwise later. Neither gets a number.
  if (!IsStable(element) || (!IsEmpty(uri) && uriPrefixes_.Find(Chars(uri)) == nullptr)) {
    nameId_ = -1;
    uncachedName_ = ElementName(localName, prefix, uri);
    // The returned reference is overwritten by the next uncached name.
    return uncachedName_;
  }
  nameId_ = static_cast<int>(names_.size());
  // names_ is a deque, so references returned earlier stay valid as names are appended.
  names_.push_back(ElementName(localName, prefix, uri));
  nameIds_.emplace(key, nameId_);
  slot = {key, nameId_};
  return names_.back();
}

bool TMSXMLParser::IsStable(const TElementName& element) {
  if (element.Dict == nullptr) return element.Stable;
  auto* dict = static_cast<xmlDictPtr>(const_cast<void*>(element.Dict));
  // xmlDictOwns answers 1 when the string lives in the dictionary, and so stays put until the
  // parser is freed.
  return xmlDictOwns(dict, element.Local) == 1 &&
         (element.Uri == nullptr || xmlDictOwns(dict, element.Uri) == 1);
}

void TMSXMLParser::ResetNames() {
  names_.clear();
  nameIds_.clear();
  // Every slot is refilled with Id -1, so no key from an earlier parse can match.
  nameSlots_.assign(kNameSlots, TNameSlot());
  nameId_ = -1;
}

void TMSXMLParser::Prepare(TXmlPushParser& driver) const {
  if (fromOutside_) driver.SetFromOutside();
}

void TMSXMLParser::ParseStream(TStream& stream, const std::string& sourceName) {
  // When the pump declines the stream by returning false, it is read on this thread below.
  if (readOnWorker_ && TSaxEventPump::Suits(stream) &&
      TSaxEventPump::Parse(*this, stream, sourceName, error_))
    return;
  xmlSAXHandler handler = TEvents::Handler();
  // Declared lets the byte-order mark or the XML declaration choose the encoding, as for a file.
  TXmlPushParser parser(&handler, this, sourceName, TXmlInput::Declared, 0);
  Prepare(parser);
  FeedStream(parser, stream);
  error_ = parser.Error();
}

void TMSXMLParser::Parse() {
  // Prefix choices hold per document, so both maps start empty.
  uriPrefixes_.Clear();
  prefixUris_.Clear();
  chars_.clear();
  error_ = TXmlError();
  // The pointers the names were found by belong to the last parse.
  ResetNames();

  if (!fileName_.empty()) {
    size_t mark = UpperCase(fileName_).find(kCompiledHelpMark);
    if (mark != std::string::npos && fileName_.find("::") != std::string::npos) {
      // For "x@MSITStore:C:%20help.chm::/a/b.xml" this leaves "C:%20help.chm::/a/b.xml": storage
      // "C:%20help.chm", decoded to "C: help.chm", and inner "a/b.xml".
      fileName_.erase(0, mark + kCompiledHelpMark.size());
      size_t separator = fileName_.find("::");
      std::string storage = fileName_.substr(0, separator);
      std::string inner = separator != std::string::npos ? fileName_.substr(separator + 2) : "";
      if (!inner.empty()) inner.erase(0, 1);  // the "/" that starts the inner path
      storage = DecodedNameToUtf8(PercentDecode(storage));
      std::unique_ptr<TStream> stream;
      if (OpenStorageStream(storage, inner, stream)) {
        ParseStream(*stream, fileName_);
      } else {
        error_.Source = fileName_;
        error_.Message = "Cannot open \"" + inner + "\" in the compiled-help file \"" + storage + "\"";
      }
      return;
    }
    std::unique_ptr<TStream> file;
    try {
      file = std::make_unique<TFileStream>(fileName_, fmOpenRead | fmShareDenyNone);
    } catch (const EInOutError& e) {
      error_.Source = fileName_;
      error_.Message = e.Message();
      return;
    }
    ParseStream(*file, fileName_);
    return;
  }
  if (stream_ != nullptr) {
    ParseStream(*stream_, {});
    return;
  }
  if (hasText_) {
    xmlSAXHandler handler = TEvents::Handler();
    // A NUL ends the check, but no text holds one: UTF-16 without a
    // byte-order mark does.
    const bool utf8 = !textDeclared_ || (text_.find('\0') == std::string::npos &&
                                         xmlCheckUTF8(BAD_CAST text_.c_str()) != 0);
    TXmlPushParser parser(&handler, this, {}, utf8 ? TXmlInput::Utf8 : TXmlInput::Declared, 0);
    Prepare(parser);
    parser.Parse(text_);
    error_ = parser.Error();
    return;
  }
  // Reached when no file name, stream or text was set; no events are delivered and only this
  // message is recorded.
  error_.Message = "Не задан источник XML-данных";
}

void TMSXMLParser::ParseStrict() {
  Parse();
  // Exceptions from the event operations already leave Parse unchanged; this adds only the
  // recorded parse error.
  if (error_.Failed()) throw EXmlError(error_);
}

}  // namespace tarq
