// The event-driven reading base of every XML reader of the system: a reader
// derives from TCustomXmlScanner, chooses the prefixes it wants to see for
// namespaces (MapPrefix) and receives start tags with their attributes, the
// trimmed text of each element just before its end tag, and end tags.
//
// Parse errors: Parse() reads leniently, as the readers always have: it
// returns normally on a document that is not well-formed, after delivering the
// events before the error, and records the error (ParseError()). Strict
// callers (instance loads, form files, configuration) use ParseStrict(),
// which raises EXmlError for the same error. A missing source is an error of
// the same kind. An exception raised by an event operation ends the parse and
// leaves Parse (and ParseStrict) unchanged.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xmlerror.h"

namespace tarq {

class TStream;
class TMSXMLParser;
class TXmlPushParser;

// A string-keyed map that keeps the first entry of a key.
class TXmlNameMap {
 public:
  // False (and no change) when the key is present.
  bool Add(std::string_view key, std::string_view value);
  // Nullptr when absent.
  const std::string* Find(std::string_view key) const;
  size_t Count() const { return map_.size(); }
  void Clear() { map_.clear(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> map_;
};

// The attributes of one start tag, valid only during StartElement. The
// namespace declarations of the tag come first, named "xmlns:prefix" (or
// "xmlns" for the default namespace) with the URI as value; then the
// attributes in document order.
class TAttrList {
 public:
  TAttrList(const TAttrList&) = delete;
  TAttrList& operator=(const TAttrList&) = delete;

  int Count() const { return namespaceCount_ + attributeCount_; }
  // The name as written, or the prefix the reader mapped the attribute's
  // namespace to, ":" and the local name. Empty for an invalid index.
  std::string GetName(int index) const;
  // The value, trimmed. Empty for an invalid index.
  std::string GetValueAt(int index) const;
  // By name: "prefix:local" looks for local in the namespace the reader's
  // prefix stands for (an unknown prefix means no namespace); a name without
  // ":" looks for an attribute in no namespace; "xmlns:prefix" and "xmlns"
  // find declarations. The trimmed value, or defaultValue when absent.
  std::string GetValue(std::string_view name, const std::string& defaultValue = {}) const;
  // GetValue as an integer; defaultValue when absent or not a number.
  int GetInteger(std::string_view name, int defaultValue) const;
  // GetValue without a copy: a view into the tag (or into scratch when
  // entities had to be replaced), valid during StartElement; empty when
  // absent.
  std::string_view GetValueView(std::string_view name, std::string& scratch) const;
  // For a reader that takes several attributes in one pass: the local name
  // at the index when the attribute is in no namespace (null otherwise), and
  // the value at a valid index as GetValueView gives it.
  const char* UnqualifiedNameAt(int index) const;
  // The local name at the index when the attribute is in a namespace (null
  // otherwise), with that namespace's URI.
  const char* NamespacedNameAt(int index, std::string_view& uri) const;
  // How many namespace declarations come first.
  int NamespaceCount() const { return namespaceCount_; }
  std::string_view GetValueViewAt(int index, std::string& scratch) const {
    return ValueView(index, scratch);
  }

 private:
  friend class TMSXMLParser;
  TAttrList(const TMSXMLParser& parser, int namespaceCount, const unsigned char** namespaces,
            int attributeCount, const unsigned char** attributes)
      : parser_(parser),
        namespaceCount_(namespaceCount),
        namespaces_(namespaces),
        attributeCount_(attributeCount),
        attributes_(attributes) {}
  // The position of the named attribute or declaration, -1 when absent.
  int IndexOf(std::string_view name) const;
  // The trimmed value at a valid position.
  std::string_view ValueView(int index, std::string& scratch) const;

  const TMSXMLParser& parser_;
  int namespaceCount_;
  const unsigned char** namespaces_;  // prefix, URI pairs
  int attributeCount_;
  const unsigned char** attributes_;  // local name, prefix, URI, value, value end
};

class TMSXMLParser {
 public:
  TMSXMLParser() = default;
  virtual ~TMSXMLParser() = default;
  TMSXMLParser(const TMSXMLParser&) = delete;
  TMSXMLParser& operator=(const TMSXMLParser&) = delete;

  // Called for every namespace declaration with the document's prefix; a
  // reader may replace it with the prefix it wants in names. The first
  // choice for a URI (and for a prefix) holds for the rest of the document.
  virtual void MapPrefix(const std::string& uri, std::string& prefix);
  virtual void StartElement(const std::string& name, TAttrList& attrs);
  virtual void EndElement(const std::string& name);
  // The element's text without leading and trailing blanks and control
  // characters, when any text (even blanks) came since the last tag.
  virtual void Characters(const std::string& text);
  // Reads the source: the file name when set, else the stream, else the
  // text. Lenient; see the top of this file.
  virtual void Parse();
  // Parse, then raise EXmlError when the document was not read whole.
  void ParseStrict();

  // A file path, or a compiled-help address "...@MSITStore:file::/inner"
  // (the file part percent-encoded). Drops a text that was set.
  void SetFileName(const std::string& name);
  // A document in memory, UTF-8; its declared encoding is ignored. Clears
  // the file name.
  void SetXMLText(std::string_view text);
  // A document in memory that may be a file's bytes: text that is UTF-8
  // is read as SetXMLText reads it; other bytes as a file's are, their
  // byte-order mark or declaration naming the encoding.
  void SetXMLBytes(std::string_view bytes);
  // Read from its current position; not owned, and must outlive Parse.
  void SetStream(TStream* stream) { stream_ = stream; }
  // Whether a large memory or file stream is parsed on a worker thread
  // while this thread delivers the events (core/saxpump.h): worth it for a
  // reader with much work of its own per element. The events, their order
  // and the outcome are the same either way. Off by default.
  void SetReadOnWorker(bool onWorker) { readOnWorker_ = onWorker; }
  // Whether the documents read come from outside (files a user imports or
  // transfers, answers): then a document that would cost more than its
  // bytes is refused (TXmlPushParser::SetFromOutside), an error that ends
  // the parse as any other. Off by default.
  void SetFromOutside(bool fromOutside) { fromOutside_ = fromOutside; }

  const std::string& FileName() const { return fileName_; }
  TStream* Stream() const { return stream_; }
  // The error of the last Parse; Failed() is false after a whole document.
  const TXmlError& ParseError() const { return error_; }
  // Namespace URI -> chosen prefix, and chosen prefix -> URI, as declared so
  // far in the document being read.
  const TXmlNameMap& UriPrefixes() const { return uriPrefixes_; }
  const TXmlNameMap& PrefixUris() const { return prefixUris_; }
  // During StartElement and EndElement: a small number (from 0) for the
  // name being delivered; two events with the same number in one Parse have
  // the same name, so a reader can keep what it works out from a name by
  // this number. -1 when the name has none.
  int NameId() const { return nameId_; }

 private:
  friend class TAttrList;
  struct TEvents;
  friend struct TEvents;

  friend class TSaxEventPump;

  // An element's name as libxml2 hands it over. Its strings stay where they
  // are, unchanged, for the whole parse when they belong to the parser's
  // dictionary: with Dict given, that is looked up; without, Stable says it.
  struct TElementName {
    const void* Dict;
    const unsigned char* Local;
    const unsigned char* Prefix;
    const unsigned char* Uri;
    bool Stable = false;
  };
  static bool IsStable(const TElementName& element);

  // The events as libxml2 delivers them (attributes in its layout of five
  // pointers each), turned into the virtual operations.
  void DeliverStart(const TElementName& element, int namespaceCount,
                    const unsigned char** namespaces, int attributeCount,
                    const unsigned char** attributes);
  void DeliverEnd(const TElementName& element);
  void DeliverText(const char* text, size_t length) { chars_.append(text, length); }

  std::string ElementName(const unsigned char* localName, const unsigned char* prefix,
                          const unsigned char* uri) const;
  // ElementName, built once per name in a Parse; sets nameId_.
  const std::string& CachedElementName(const TElementName& element);
  void ParseStream(TStream& stream, const std::string& sourceName);
  // Sets up a parse of this reader's documents.
  void Prepare(TXmlPushParser& driver) const;
  void ResetNames();

  // Names are found again by the pointers libxml2 hands over for the local
  // name and the namespace URI (stable ones only). A small table by pointer
  // bits answers most events; the map holds every pair.
  struct TNameKey {
    const unsigned char* Local = nullptr;
    const unsigned char* Uri = nullptr;
    bool operator==(const TNameKey&) const = default;
  };
  struct TNameKeyHash {
    size_t operator()(const TNameKey& key) const {
      return std::hash<const void*>()(key.Local) * 31 + std::hash<const void*>()(key.Uri);
    }
  };
  struct TNameSlot {
    TNameKey Key;
    int Id = -1;
  };
  static constexpr size_t kNameSlots = 1024;

  TStream* stream_ = nullptr;
  bool readOnWorker_ = false;
  bool fromOutside_ = false;
  std::string text_;
  bool hasText_ = false;
  bool textDeclared_ = false;
  std::string fileName_;
  std::string chars_;
  TXmlNameMap uriPrefixes_;
  TXmlNameMap prefixUris_;
  TXmlError error_;
  std::deque<std::string> names_;  // by name id
  std::unordered_map<TNameKey, int, TNameKeyHash> nameIds_;
  std::vector<TNameSlot> nameSlots_;
  int nameId_ = -1;
  std::string uncachedName_;
};

// The base the readers derive from; no behaviour of its own.
class TCustomXmlScanner : public TMSXMLParser {};

}  // namespace tarq
