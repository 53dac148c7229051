/*
 * Wraps libxml2 in a DOM whose document and node handles share one TDocData through a shared_ptr,
 * so a node keeps its document alive. Nodes created detached or unlinked from a tree are recorded
 * as orphans and freed only when the last handle goes, which keeps every handed-out node valid.
 * Loading runs through TXmlPushParser and always leaves a document, empty on failure, with the
 * parser's error kept in parseError. Edits link nodes by hand rather than with xmlAddChild, and
 * deep-copy nodes that come from another document. Serialisation and XPath run inside a
 * TXmlErrorScope, and the first libxml2 error recorded there becomes an EXmlError.
 */
#include "platform/xmldom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <mutex>

#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/xmlcompat.h"
#include "platform/xmlpush.h"

namespace tarq {

namespace xmldom {

// One libxml2 document and the nodes that left its tree (or never joined it):
// libxml2 frees only what hangs in the tree, so those are freed here, with the
// document, when the last handle goes.
struct TDocData {
  // Takes ownership of document; the destructor frees it with every orphan still detached.
  explicit TDocData(xmlDocPtr document) : doc(document) {}
  ~TDocData();
  TDocData(const TDocData&) = delete;
  TDocData& operator=(const TDocData&) = delete;

  // The same node may be adopted more than once, for example by CreateElement and again by
  // RemoveChild after it was appended. The destructor removes the duplicates.
  void Adopt(xmlNodePtr node) {
    std::lock_guard<std::mutex> lock(mutex);
    orphans.push_back(node);
  }

  xmlDocPtr doc;
  TXmlError parseError;
  std::mutex mutex;  // orphans, and the encoding swapped while serialising
  std::vector<xmlNodePtr> orphans;
};

TDocData::~TDocData() {
  // An orphan that joined a tree again (its own parent set) goes with that
  // tree; decide before anything is freed, while every parent pointer is live.
  std::sort(orphans.begin(), orphans.end());
  // Duplicates must go, or a node adopted twice would be freed twice.
  orphans.erase(std::unique(orphans.begin(), orphans.end()), orphans.end());
  std::vector<xmlNodePtr> roots;
  for (xmlNodePtr node : orphans) {
    // An orphan with a parent is either back in the document tree or below another orphan.
    // Example: an element is removed from the tree, then its child is removed and appended back to
    // it; both are adopted, but only the element is freed here, and it takes the child with it.
    if (node->parent == nullptr) roots.push_back(node);
  }
  // Names may live in the document's dictionary: free these first.
  for (xmlNodePtr node : roots) xmlFreeNode(node);
  xmlFreeDoc(doc);
}

}  // namespace xmldom

using xmldom::TDocData;

namespace {

// Used wherever a document is needed but none was produced, so data_ never holds a null document.
xmlDocPtr NewEmptyDocument() {
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (doc == nullptr) throw std::bad_alloc();
  return doc;
}

// The pointer is only valid while s lives unchanged.
const xmlChar* Utf(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Example: prefix "x" and name "a" give "x:a"; a namespace without a prefix gives just "a".
std::string QualifiedName(const xmlChar* name, const xmlNs* ns) {
  std::string result;
  if (ns != nullptr && ns->prefix != nullptr) {
    result = reinterpret_cast<const char*>(ns->prefix);
    result += ':';
  }
  if (name != nullptr) result += reinterpret_cast<const char*>(name);
  return result;
}

// Matches the name as written, prefix included, not the namespace URI. Non-elements, and a null
// node, have no attributes here.
xmlAttrPtr FindAttribute(xmlNodePtr node, std::string_view name) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
    if (QualifiedName(attr->name, attr->ns) == name) return attr;
  }
  return nullptr;
}

// Text and CDATA below first, in document order; entity references are not
// expanded.
void GatherText(std::string& out, xmlNodePtr first) {
  for (xmlNodePtr node = first; node != nullptr; node = node->next) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content != nullptr) out += reinterpret_cast<const char*>(node->content);
        break;
      case XML_ELEMENT_NODE:
        GatherText(out, node->children);
        break;
      default:
        break;
    }
  }
}

// Only the four XML whitespace characters count: " \n a b \t" gives "a b".
std::string TrimXmlSpace(const std::string& text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The value becomes one text node, stored as given without entity parsing.
void SetAttributeValue(xmlAttrPtr attr, const std::string& value) {
  // Attribute children are never handed out, so they can go at once.
  if (attr->children != nullptr) xmlFreeNodeList(attr->children);
  attr->children = attr->last = nullptr;
  xmlNodePtr text = xmlNewDocTextLen(attr->doc, Utf(value), static_cast<int>(value.size()));
  if (text == nullptr) throw std::bad_alloc();
  text->parent = reinterpret_cast<xmlNodePtr>(attr);
  attr->children = attr->last = text;
}

// Links an unlinked node as a child, before ref or last. Unlike xmlAddChild
// it never merges text nodes, which would free a node a handle may hold.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr ref) {
  // The child must already be unlinked, because its next and prev pointers are overwritten.
  // Example: with children A and B and ref B, the result is A, child, B, and parent->children
  // changes only when ref is first.
  child->parent = parent;
  if (ref != nullptr) {
    child->next = ref;
    child->prev = ref->prev;
    if (ref->prev != nullptr) {
      ref->prev->next = child;
    } else {
      parent->children = child;
    }
    ref->prev = child;
  } else {
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr) {
      parent->last->next = child;
    } else {
      parent->children = child;
    }
    parent->last = child;
  }
}

// Returning the full length tells libxml2 the whole buffer was taken.
int WriteToString(void* context, const char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<size_t>(length));
  return length;
}

xmlSaveCtxtPtr OpenSave(std::string& out, const std::string& encoding, int options) {
  // A null context is taken as an encoding libxml2 does not know; out must outlive the context.
  xmlSaveCtxtPtr save = xmlSaveToIO(&WriteToString, nullptr, &out, encoding.c_str(), options);
  if (save == nullptr) throw EXmlError("Unknown encoding \"" + encoding + "\"");
  return save;
}

void CloseSave(xmlSaveCtxtPtr save, const TXmlErrorScope& quiet) {
  // Closing flushes the output; an error caught by quiet takes precedence over the bare return
  // code.
  int rc = xmlSaveClose(save);
  if (quiet.First().Failed()) throw EXmlError(quiet.First());
  if (rc < 0) throw EXmlError("The document cannot be serialised");
}

// Only the first XPath error is kept; offset stays -1 until one is recorded.
struct TXPathError {
  int code = 0;
  int offset = -1;
  bool failed = false;
};

void OnXPathError(void* context, TXmlErrorArg error) {
  auto* record = static_cast<TXPathError*>(context);
  if (record->failed || error == nullptr) return;
  record->failed = true;
  record->code = error->code;
  // int1 is kept as the zero-based position that XPathFailure reports.
  record->offset = error->int1;
}

// Turns the recorded code into a reason. The position is made one-based, so offset 4 reads "at
// character 5". With nothing recorded, code 0 falls to "invalid expression" and no position is
// added.
std::string XPathFailure(const std::string& xpath, const TXPathError& error) {
  std::string reason;
  switch (error.code) {
    case XML_XPATH_UNDEF_PREFIX_ERROR: reason = "undefined namespace prefix"; break;
    case XML_XPATH_UNKNOWN_FUNC_ERROR: reason = "unknown function"; break;
    case XML_XPATH_UNDEF_VARIABLE_ERROR: reason = "undefined variable"; break;
    case XML_XPATH_UNFINISHED_LITERAL_ERROR: reason = "unfinished literal"; break;
    case XML_XPATH_INVALID_PREDICATE_ERROR: reason = "invalid predicate"; break;
    case XML_XPATH_INVALID_TYPE: reason = "invalid type"; break;
    case XML_XPATH_INVALID_ARITY: reason = "wrong number of arguments"; break;
    default: reason = "invalid expression"; break;
  }
  std::string text = "Invalid XPath expression \"" + xpath + "\": " + reason;
  if (error.failed && error.offset >= 0) text += " at character " + IntToStr(error.offset + 1);
  return text;
}

}  // namespace

void CheckXmlName(const std::string& name, const char* what) {
  // The name must be a valid QName: "a:b" passes, and a name starting with a digit fails.
  if (xmlValidateQName(Utf(name), 0) != 0) {
    throw EXmlError(std::string("Invalid ") + what + " name \"" + name + "\"");
  }
}

// ---- TXmlDocument ----

TXmlDocument::TXmlDocument() : data_(std::make_shared<TDocData>(NewEmptyDocument())) {}

TXmlDocument::TXmlDocument(const std::string& rootName) : TXmlDocument() {
  // CreateElement adopts the new root; once it is linked, the destructor leaves it to the
  // document.
  SetDocumentElement(CreateElement(rootName));
}

// Reads from the stream if given, else from bytes. utf8 forces UTF-8 input instead of the declared
// encoding, and XML_PARSE_NOBLANKS drops whitespace-only text nodes. data_ is replaced even on
// failure, so older handles keep the previous document.
bool TXmlDocument::Load(const std::string& source, const void* bytes, size_t size,
                        TStream* stream, bool utf8, int64_t maxNodes,
                        const std::function<bool()>& keepGoing) {
  TXmlPushParser parser(nullptr, nullptr, source, utf8 ? TXmlInput::Utf8 : TXmlInput::Declared,
                        XML_PARSE_NOBLANKS);
  // kAnyNodes means no node budget.
  if (maxNodes != kAnyNodes) parser.SetNodeBudget(maxNodes);
  if (keepGoing) parser.SetKeepGoing(keepGoing);
  if (stream != nullptr) {
    parser.Parse(*stream);
  } else {
    parser.Parse(std::string_view(static_cast<const char*>(bytes), size));
  }
  xmlDocPtr doc = parser.TakeDocument();
  auto data = std::make_shared<TDocData>(doc != nullptr ? doc : NewEmptyDocument());
  data->parseError = parser.Error();
  data_ = std::move(data);
  return doc != nullptr;
}

bool TXmlDocument::TryLoadXML(std::string_view text, int64_t maxNodes) {
  return Load({}, text.data(), text.size(), nullptr, true, maxNodes);
}

bool TXmlDocument::TryLoadFromStream(TStream& stream, int64_t maxNodes) {
  return Load({}, nullptr, 0, &stream, false, maxNodes);
}

bool TXmlDocument::TryLoadBytes(std::string_view bytes, int64_t maxNodes,
                                const std::function<bool()>& keepGoing) {
  return Load({}, bytes.data(), bytes.size(), nullptr, false, maxNodes, keepGoing);
}

bool TXmlDocument::TryLoadFromFile(const std::string& fileName) {
  // Only a failure to open the file turns into a parse error naming the file; any other exception
  // propagates.
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    return Load(fileName, nullptr, 0, &file, false);
  } catch (const EInOutError& e) {
    data_ = std::make_shared<TDocData>(NewEmptyDocument());
    data_->parseError.Message = e.Message();
    data_->parseError.Source = fileName;
    return false;
  }
}

void TXmlDocument::LoadXML(std::string_view text) {
  if (!TryLoadXML(text)) throw EXmlError(ParseError());
}

void TXmlDocument::LoadFromStream(TStream& stream) {
  if (!TryLoadFromStream(stream)) throw EXmlError(ParseError());
}

void TXmlDocument::LoadFromFile(const std::string& fileName) {
  // Unlike TryLoadFromFile, a file that cannot be opened throws its own I/O error here.
  TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
  if (!Load(fileName, nullptr, 0, &file, false)) throw EXmlError(ParseError());
}

const TXmlError& TXmlDocument::ParseError() const { return data_->parseError; }

TXmlNode TXmlDocument::DocumentElement() const {
  xmlNodePtr root = xmlDocGetRootElement(data_->doc);
  // With no root element the result is a null node.
  return root != nullptr ? TXmlNode(data_, root) : TXmlNode();
}

// An element from another document is deep-copied in, and the original is left unchanged. The
// replaced root is adopted, not freed, so handles to it stay valid. xmlReconciliateNs then fixes
// namespace declarations for the root's new place.
void TXmlDocument::SetDocumentElement(const TXmlNode& element) {
  if (element.NodeType() != TXmlNodeType::Element) {
    throw EXmlError("Only an element can be the document element");
  }
  xmlNodePtr node = element.node_;
  if (node->doc != data_->doc) {
    node = xmlDocCopyNode(node, data_->doc, 1);
    if (node == nullptr) throw std::bad_alloc();
  }
  xmlNodePtr previous = xmlDocSetRootElement(data_->doc, node);
  if (previous != nullptr && previous != node) data_->Adopt(previous);
  xmlReconciliateNs(data_->doc, node);
}

// The node is detached and adopted at once, so it is freed even if never inserted. It gets no
// namespace, so a prefixed name is kept whole.
TXmlNode TXmlDocument::CreateElement(const std::string& name) const {
  CheckXmlName(name, "element");
  xmlNodePtr node = xmlNewDocNode(data_->doc, nullptr, Utf(name), nullptr);
  if (node == nullptr) throw std::bad_alloc();
  data_->Adopt(node);
  return TXmlNode(data_, node);
}

TXmlNode TXmlDocument::Node() const {
  // The document itself as a node, which XPath over the whole document starts from.
  return TXmlNode(data_, reinterpret_cast<xmlNodePtr>(data_->doc));
}

TXmlNodeList TXmlDocument::SelectNodes(const std::string& xpath) const {
  return Node().SelectNodes(xpath);
}

TXmlNode TXmlDocument::SelectSingleNode(const std::string& xpath) const {
  return Node().SelectSingleNode(xpath);
}

std::string TXmlDocument::SaveToString(const std::string& encoding) const {
  // The lock keeps this save from overlapping Xml, which swaps the document's encoding for a
  // while.
  std::lock_guard<std::mutex> lock(data_->mutex);
  TXmlErrorScope quiet;
  std::string out;
  xmlSaveCtxtPtr save = OpenSave(out, encoding, 0);
  xmlSaveDoc(save, data_->doc);
  CloseSave(save, quiet);
  return out;
}

void TXmlDocument::SaveToStream(TStream& stream, const std::string& encoding) const {
  // The whole document is serialised in memory first, so a failed serialisation writes nothing to
  // the stream.
  std::string bytes = SaveToString(encoding);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TXmlDocument::SaveToFile(const std::string& fileName, const std::string& encoding) const {
  std::string bytes = SaveToString(encoding);
  // The file is created only after serialisation succeeded.
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---- TXmlNode ----

TXmlNodeType TXmlNode::NodeType() const {
  if (node_ == nullptr) return TXmlNodeType::Null;
  switch (node_->type) {
    case XML_ELEMENT_NODE: return TXmlNodeType::Element;
    case XML_ATTRIBUTE_NODE: return TXmlNodeType::Attribute;
    case XML_TEXT_NODE: return TXmlNodeType::Text;
    case XML_CDATA_SECTION_NODE: return TXmlNodeType::CData;
    case XML_COMMENT_NODE: return TXmlNodeType::Comment;
    case XML_DOCUMENT_NODE: return TXmlNodeType::Document;
    // Processing instructions, DTDs, entity references and namespace nodes all map to Other.
    default: return TXmlNodeType::Other;
  }
}

std::string TXmlNode::Name() const {
  if (node_ == nullptr) return {};
  switch (node_->type) {
    case XML_ELEMENT_NODE: return QualifiedName(node_->name, node_->ns);
    case XML_ATTRIBUTE_NODE:
      return QualifiedName(node_->name, reinterpret_cast<xmlAttrPtr>(node_)->ns);
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE: return "#document";
    default: return node_->name != nullptr ? reinterpret_cast<const char*>(node_->name) : "";
  }
}

std::string TXmlNode::Text() const {
  if (node_ == nullptr) return {};
  std::string text;
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
      // Example: "<a> x <b>y</b> </a>" gathers " x y " and returns "x y"; attribute values are not
      // trimmed.
      GatherText(text, node_->children);
      return TrimXmlSpace(text);
    case XML_ATTRIBUTE_NODE:
      GatherText(text, node_->children);
      return text;
    default:
      if (node_->content != nullptr) text = reinterpret_cast<const char*>(node_->content);
      return text;
  }
}

void TXmlNode::SetText(const std::string& text) {
  if (node_ == nullptr) throw EXmlError("No node to set the text of");
  switch (node_->type) {
    case XML_ELEMENT_NODE: {
      // Children are unlinked and adopted rather than freed, since handles may still point at
      // them. Empty text leaves the element with no children.
      while (node_->children != nullptr) {
        xmlNodePtr child = node_->children;
        xmlUnlinkNode(child);
        doc_->Adopt(child);
      }
      if (!text.empty()) {
        xmlNodePtr node = xmlNewDocTextLen(node_->doc, Utf(text), static_cast<int>(text.size()));
        if (node == nullptr) throw std::bad_alloc();
        LinkChild(node_, node, nullptr);
      }
      break;
    }
    case XML_ATTRIBUTE_NODE:
      SetAttributeValue(reinterpret_cast<xmlAttrPtr>(node_), text);
      break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
      // Text, CDATA and comment nodes keep their identity; only their content is replaced.
      xmlNodeSetContentLen(node_, Utf(text), static_cast<int>(text.size()));
      break;
    default:
      throw EXmlError("The text of " + Name() + " cannot be set");
  }
}

std::string TXmlNode::Xml(const std::string& encoding) const {
  if (node_ == nullptr) return {};
  // Held because doc->encoding is changed below and must not be seen by another save of the same
  // document.
  std::lock_guard<std::mutex> lock(doc_->mutex);
  TXmlErrorScope quiet;
  std::string out;
  xmlSaveCtxtPtr save = OpenSave(out, encoding, XML_SAVE_NO_DECL);
  // Without a document encoding libxml2 writes every non-ASCII character of
  // an attribute as a reference; the output encoding is what decides here.
  xmlDocPtr doc = node_->doc;
  const xmlChar* savedEncoding = doc->encoding;
  if (savedEncoding == nullptr) doc->encoding = BAD_CAST "UTF-8";
  xmlSaveTree(save, node_);
  // Restored before CloseSave, which may throw, so the document never keeps the temporary
  // encoding.
  doc->encoding = savedEncoding;
  CloseSave(save, quiet);
  return out;
}

bool TXmlNode::HasAttribute(std::string_view name) const {
  return FindAttribute(node_, name) != nullptr;
}

// defaultValue is returned only when the attribute is absent; a present but empty one gives "".
std::string TXmlNode::GetAttribute(std::string_view name, const std::string& defaultValue) const {
  xmlAttrPtr attr = FindAttribute(node_, name);
  if (attr == nullptr) return defaultValue;
  std::string value;
  GatherText(value, attr->children);
  return value;
}

// An existing attribute with the same written name keeps its node and gets the new value. A prefix
// bound in scope makes a namespaced attribute; an unbound prefix leaves the whole name, colon
// included, with no namespace.
void TXmlNode::SetAttribute(const std::string& name, const std::string& value) {
  if (NodeType() != TXmlNodeType::Element) throw EXmlError("Only elements have attributes");
  CheckXmlName(name, "attribute");
  if (xmlAttrPtr attr = FindAttribute(node_, name)) {
    SetAttributeValue(attr, value);
    return;
  }
  xmlAttrPtr attr = nullptr;
  size_t colon = name.find(':');
  if (colon != std::string::npos) {
    std::string prefix = name.substr(0, colon);
    if (xmlNsPtr ns = xmlSearchNs(node_->doc, node_, Utf(prefix))) {
      attr = xmlNewNsProp(node_, ns, Utf(name.substr(colon + 1)), Utf(value));
    }
  }
  if (attr == nullptr) attr = xmlNewProp(node_, Utf(name), Utf(value));
  if (attr == nullptr) throw std::bad_alloc();
}

void TXmlNode::RemoveAttribute(std::string_view name) {
  // An absent name, or a null node, does nothing. The attribute is adopted because a handle from
  // Attributes may still hold it.
  if (xmlAttrPtr attr = FindAttribute(node_, name)) {
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attr));
    doc_->Adopt(reinterpret_cast<xmlNodePtr>(attr));
  }
}

TXmlNodeList TXmlNode::Attributes() const {
  TXmlNodeList list;
  if (NodeType() != TXmlNodeType::Element) return list;
  for (xmlAttrPtr attr = node_->properties; attr != nullptr; attr = attr->next) {
    list.push_back(TXmlNode(doc_, reinterpret_cast<xmlNodePtr>(attr)));
  }
  return list;
}

TXmlNode TXmlNode::Parent() const {
  // The root element's parent is the document node; the document's parent is a null node.
  if (node_ == nullptr || node_->parent == nullptr) return {};
  return TXmlNode(doc_, node_->parent);
}

TXmlNodeList TXmlNode::ChildElements() const {
  TXmlNodeList list;
  // Attributes are skipped because their only children are text.
  if (node_ == nullptr || node_->type == XML_ATTRIBUTE_NODE) return list;
  for (xmlNodePtr child = node_->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) list.push_back(TXmlNode(doc_, child));
  }
  return list;
}

TXmlDocument TXmlNode::OwnerDocument() const {
  if (doc_ == nullptr) throw EXmlError("A null node has no document");
  return TXmlDocument(doc_);
}

TXmlNode TXmlNode::AppendChild(const TXmlNode& child) { return Insert(child, nullptr); }

TXmlNode TXmlNode::InsertBefore(const TXmlNode& child, const TXmlNode& ref) {
  // A null ref appends; any other ref must be a child of this node.
  if (ref.node_ == nullptr) return Insert(child, nullptr);
  if (ref.node_->parent != node_ || ref.node_->type == XML_ATTRIBUTE_NODE) {
    throw EXmlError("The reference node is not a child of this node");
  }
  return Insert(child, ref.node_);
}

// Inserting a node before itself changes nothing. A node of another document is deep-copied, and
// the copy is returned. One of this document is moved, after the ancestor walk refuses cycles such
// as appending an element to its own child.
TXmlNode TXmlNode::Insert(const TXmlNode& child, xmlNodePtr ref) {
  if (NodeType() != TXmlNodeType::Element) throw EXmlError("Only elements take child nodes");
  switch (child.NodeType()) {
    case TXmlNodeType::Element:
    case TXmlNodeType::Text:
    case TXmlNodeType::CData:
    case TXmlNodeType::Comment:
      break;
    default:
      throw EXmlError("A node of this kind cannot be a child of an element");
  }
  xmlNodePtr node = child.node_;
  if (node == ref) return child;
  if (node->doc != node_->doc) {
    node = xmlDocCopyNode(node, node_->doc, 1);
    if (node == nullptr) throw std::bad_alloc();
  } else {
    for (xmlNodePtr up = node_; up != nullptr; up = up->parent) {
      if (up == node) throw EXmlError("A node cannot be inserted below itself");
    }
    xmlUnlinkNode(node);
  }
  LinkChild(node_, node, ref);
  // Lets the moved element use the namespace declarations in scope at its new place.
  if (node->type == XML_ELEMENT_NODE) xmlReconciliateNs(node_->doc, node);
  return TXmlNode(doc_, node);
}

void TXmlNode::RemoveChild(const TXmlNode& child) {
  if (node_ == nullptr || child.node_ == nullptr || child.node_->parent != node_ ||
      child.node_->type == XML_ATTRIBUTE_NODE) {
    throw EXmlError("The node is not a child of this node");
  }
  // Adopted rather than freed, so the caller's handle stays valid.
  xmlUnlinkNode(child.node_);
  doc_->Adopt(child.node_);
}

TXmlNode TXmlNode::CloneNode(bool deep) const {
  if (node_ == nullptr || node_->type == XML_DOCUMENT_NODE) {
    throw EXmlError("This node cannot be cloned");
  }
  // 2: the element with its attributes and namespaces but no children.
  xmlNodePtr copy = xmlDocCopyNode(node_, node_->doc, deep ? 1 : 2);
  if (copy == nullptr) throw std::bad_alloc();
  // The copy is detached and adopted, so it is freed unless inserted somewhere.
  doc_->Adopt(copy);
  return TXmlNode(doc_, copy);
}

TXmlNodeList TXmlNode::SelectNodes(const std::string& xpath) const {
  if (node_ == nullptr) throw EXmlError("No node to select from");
  TXmlErrorScope quiet;
  TXPathError error;
  // A new context each call, freed by the unique_ptr. The callback records the first error in
  // error, and the expression is evaluated relative to this node.
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(
      xmlXPathNewContext(node_->doc), &xmlXPathFreeContext);
  if (context == nullptr) throw std::bad_alloc();
  context->error = &OnXPathError;
  context->userData = &error;
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathNodeEval(node_, Utf(xpath), context.get()), &xmlXPathFreeObject);
  if (result == nullptr) throw EXmlError(XPathFailure(xpath, error));
  // Expressions yielding numbers, strings or booleans, such as count(), are refused.
  if (result->type != XPATH_NODESET) {
    throw EXmlError("XPath expression \"" + xpath + "\" does not select nodes");
  }
  TXmlNodeList list;
  // An empty result may carry no node set at all, which gives an empty list.
  if (xmlNodeSetPtr set = result->nodesetval) {
    list.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
      // Namespace nodes are copies that die with the result.
      if (set->nodeTab[i]->type == XML_NAMESPACE_DECL) continue;
      list.push_back(TXmlNode(doc_, set->nodeTab[i]));
    }
  }
  return list;
}

TXmlNode TXmlNode::SelectSingleNode(const std::string& xpath) const {
  // A null node when nothing matches; invalid expressions still throw.
  TXmlNodeList list = SelectNodes(xpath);
  return list.empty() ? TXmlNode() : list.front();
}

}  // namespace tarq
