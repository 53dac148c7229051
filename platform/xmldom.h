// XML documents in memory on libxml2, in the shape the system's dialogs,
// configuration and storage code use them: load and save, XPath selection,
// element and attribute access, node creation, moving and cloning.
//
// TXmlDocument and TXmlNode are handles. Copies share the same document, and
// every node handle keeps its document alive, so a node removed from its tree,
// cloned or created and never attached stays valid as long as a handle to it
// or its document exists (libxml2 frees nodes only with their document).
// Documents are parsed without network access, DTD loading or entity
// expansion. Mutations belong to one thread at a time; reading (XPath, text,
// attributes, serialisation) may happen on several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmlerror.h"

struct _xmlNode;

namespace tarq {

class TStream;
class TXmlNode;
using TXmlNodeList = std::vector<TXmlNode>;

namespace xmldom {
struct TDocData;
}

enum class TXmlNodeType { Null, Element, Attribute, Text, CData, Comment, Document, Other };

class TXmlDocument {
 public:
  // An empty document: no document element.
  TXmlDocument();
  // A document whose document element is a new element of that name.
  explicit TXmlDocument(const std::string& rootName);

  // Loading gives this handle a new document; copies of the handle and node
  // handles taken before keep the previous one. Text is UTF-8 (a declared
  // encoding is ignored); files and streams follow their declaration.
  // The Try forms return false when the input is not a whole well-formed
  // document (or the file cannot be opened): the document is then empty and
  // ParseError() says why. The other forms raise EXmlError (EInOutError for a
  // file that cannot be opened).
  // maxNodes: a document of more nodes fails to load, before they are made, with
  // a message saying so; for documents from outside, read as answers
  // (TXmlPushParser::SetNodeBudget says what else an answer is refused for).
  static constexpr int64_t kAnyNodes = std::numeric_limits<int64_t>::max();
  bool TryLoadXML(std::string_view text, int64_t maxNodes = kAnyNodes);
  bool TryLoadFromFile(const std::string& fileName);
  bool TryLoadFromStream(TStream& stream, int64_t maxNodes = kAnyNodes);
  // Bytes in memory that name their encoding as a file does. keepGoing, when
  // given, is asked as the parse goes (TXmlPushParser::SetKeepGoing); once
  // it answers false the load fails.
  bool TryLoadBytes(std::string_view bytes, int64_t maxNodes = kAnyNodes,
                    const std::function<bool()>& keepGoing = {});
  void LoadXML(std::string_view text);
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  // The error of the last load; Failed() is false after a successful one.
  const TXmlError& ParseError() const;

  TXmlNode DocumentElement() const;
  // Makes element (of this document) the document element; the previous one
  // leaves the tree.
  void SetDocumentElement(const TXmlNode& element);
  // A new element, not yet in the tree. Raises EXmlError when name is not an
  // XML name (an empty name, "a/b").
  TXmlNode CreateElement(const std::string& name) const;

  // The document node: absolute and relative XPath start here.
  TXmlNode Node() const;
  TXmlNodeList SelectNodes(const std::string& xpath) const;
  TXmlNode SelectSingleNode(const std::string& xpath) const;

  // The whole document as bytes in the encoding, after a declaration naming
  // it; characters the encoding lacks become character references. Raises
  // EXmlError for an unknown encoding.
  std::string SaveToString(const std::string& encoding = "UTF-8") const;
  void SaveToStream(TStream& stream, const std::string& encoding = "UTF-8") const;
  void SaveToFile(const std::string& fileName, const std::string& encoding = "UTF-8") const;

 private:
  friend class TXmlNode;
  explicit TXmlDocument(std::shared_ptr<xmldom::TDocData> data) : data_(std::move(data)) {}
  bool Load(const std::string& source, const void* bytes, size_t size, TStream* stream,
            bool utf8, int64_t maxNodes = kAnyNodes, const std::function<bool()>& keepGoing = {});

  std::shared_ptr<xmldom::TDocData> data_;
};

class TXmlNode {
 public:
  TXmlNode() = default;

  bool IsNull() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  // The same node, not an equal one.
  bool operator==(const TXmlNode& other) const { return node_ == other.node_; }

  TXmlNodeType NodeType() const;
  // Elements and attributes: the qualified name as written ("p:local");
  // text "#text", CDATA "#cdata-section", comment "#comment", document
  // "#document".
  std::string Name() const;

  // Elements and the document: the text of all descendant text and CDATA
  // nodes in document order, without leading and trailing white space (entity
  // references give nothing). Attributes, text, CDATA and comments: their
  // value as it stands.
  std::string Text() const;
  // Elements: the content becomes this one text (nothing for an empty text);
  // the removed children stay valid for handles that hold them. Attributes,
  // text, CDATA and comments: the value.
  void SetText(const std::string& text);

  // The node serialised, without a declaration, as bytes in the encoding;
  // characters the encoding lacks become character references.
  std::string Xml(const std::string& encoding = "UTF-8") const;

  // Attributes of an element, by qualified name as written.
  bool HasAttribute(std::string_view name) const;
  std::string GetAttribute(std::string_view name, const std::string& defaultValue = {}) const;
  // Creates the attribute when missing. A prefix bound in scope puts the
  // attribute in that namespace. Raises EXmlError for an invalid name.
  void SetAttribute(const std::string& name, const std::string& value);
  // Nothing when there is no such attribute.
  void RemoveAttribute(std::string_view name);
  TXmlNodeList Attributes() const;

  TXmlNode Parent() const;
  TXmlNodeList ChildElements() const;
  TXmlDocument OwnerDocument() const;

  // Child moves from wherever it was to the end of this element's children
  // (or before ref, a child of this element). A node of another document is
  // copied deeply instead, and the copy is inserted. Returns the node now in
  // place. Raises EXmlError for what cannot go there (an attribute, this node
  // or one of its ancestors, a ref that is not a child).
  TXmlNode AppendChild(const TXmlNode& child);
  TXmlNode InsertBefore(const TXmlNode& child, const TXmlNode& ref);
  // Raises EXmlError when child is not a child of this node.
  void RemoveChild(const TXmlNode& child);
  // A copy in the same document, not attached; deep copies the descendants.
  TXmlNode CloneNode(bool deep) const;

  // XPath 1.0 relative to this node; nodes in document order. Raises
  // EXmlError for an invalid expression or one that does not give nodes.
  TXmlNodeList SelectNodes(const std::string& xpath) const;
  TXmlNode SelectSingleNode(const std::string& xpath) const;

 private:
  friend class TXmlDocument;
  friend struct xmldom::TDocData;
  TXmlNode(std::shared_ptr<xmldom::TDocData> doc, _xmlNode* node)
      : doc_(std::move(doc)), node_(node) {}
  TXmlNode Insert(const TXmlNode& child, _xmlNode* before);

  std::shared_ptr<xmldom::TDocData> doc_;
  _xmlNode* node_ = nullptr;
};

// Raises EXmlError ("Invalid <what> name ...") unless name is an XML name,
// with at most one prefix.
void CheckXmlName(const std::string& name, const char* what);

}  // namespace tarq
