// Documents read under a node budget (answers that become documents: a
// page's getXML, the validation statistics, the versions list). The first
// byte is the budget: itself below 128, else 4096 times what it is above
// 127 (room for hundreds of namespace declarations in scope); the rest is
// the document, read from bytes that name their encoding. A document the
// budget lets through is the one read without a budget (one in UTF-16 or
// UTF-32 in the UTF-8 form the reader reads), and the tree
// libxml2 built for it holds no more nodes than the budget, counting those
// inside attribute values, asked no more work of the tree builder than
// its bytes allow, and brought no more distinct names than a document may;
// one that fails without a budget fails with it, and one that reads whole
// is refused only as too big or of a form answers may not take.
#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "platform/xmldom.h"
#include "platform/xmlpush.h"

namespace {

// Every node of the tree under node, node included: elements with their
// namespace declarations, attributes with what their values became (texts,
// entity references), texts, comments, instructions, references.
int64_t CountNodes(const xmlNode* node) {
  int64_t count = 1;
  if (node->type == XML_ELEMENT_NODE) {
    for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) ++count;
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      ++count;
      for (const xmlNode* value = attribute->children; value != nullptr; value = value->next)
        count += CountNodes(value);
    }
  }
  // An entity reference's children are the entity's own, made once for
  // the document, not per reference.
  if (node->type != XML_ENTITY_REF_NODE)
    for (const xmlNode* child = node->children; child != nullptr; child = child->next)
      count += CountNodes(child);
  return count;
}

// The tree builder's steps for the elements from node on and below, as the
// parser counts them before it builds each (TXmlPushParser::SetFromOutside),
// recounted from the tree: every name in a namespace looked up through the
// declarations in scope and the open elements, and an element's attributes
// and declarations checked pairwise.
int64_t LookupWork(const xmlNode* node, int64_t depth, int64_t inScope) {
  int64_t work = 0;
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    int64_t declared = 0, attributes = 0, lookups = node->ns != nullptr ? 1 : 0;
    for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) ++declared;
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      ++attributes;
      if (attribute->ns != nullptr) ++lookups;
    }
    const int64_t scope = inScope + declared;
    work += lookups * (scope + depth + 1) + (attributes * attributes + declared * declared) / 4;
    work += LookupWork(node->children, depth + 1, scope);
  }
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  InitXml();
  const uint8_t selector = fuzz::TakeSelector(data, size);
  const int64_t budget = selector < 128 ? selector : int64_t{selector - 127} << 12;
  const std::string_view bytes = fuzz::Text(data, size);
  // The document read without a budget as the reader reads it: one in
  // UTF-16 or UTF-32 in its UTF-8 form, whatever encoding it declares.
  TXmlDocument whole;
  std::string decoded;
  const bool read = WideDocumentAsUtf8(bytes, decoded) ? whole.TryLoadXML(decoded) : whole.TryLoadBytes(bytes);
  TXmlDocument bounded;
  const bool fits = bounded.TryLoadBytes(bytes, budget);
  if (fits == bounded.DocumentElement().IsNull()) std::abort();
  if (!fits) {
    if (!bounded.ParseError().Failed()) std::abort();
    // Only a bound or a refused form refuses what reads whole.
    if (read && !bounded.ParseError().Refused) std::abort();
    return 0;
  }
  if (!read) std::abort();  // the budget made a broken document read
  if (bounded.SaveToString() != whole.SaveToString()) std::abort();

  // The tree itself, as libxml2 built it under the budget.
  TXmlPushParser parser(nullptr, nullptr, {}, TXmlInput::Declared, XML_PARSE_NOBLANKS);
  parser.SetNodeBudget(budget);
  parser.Parse(bytes);
  xmlDocPtr doc = parser.TakeDocument();
  if (doc == nullptr) std::abort();
  int64_t nodes = 0;
  for (const xmlNode* top = doc->children; top != nullptr; top = top->next)
    if (top->type != XML_DTD_NODE) nodes += CountNodes(top);
  const int64_t work = nodes + LookupWork(doc->children, 0, 0);
  // The names are counted at each element and text, after libxml2 looked
  // them up: the values of the last element's attributes come after.
  const int64_t names = doc->dict != nullptr ? xmlDictSize(doc->dict) : 0;
  // The parser counts the bytes of the text it reads, in UTF-8: up to three
  // for a byte of a single-byte encoding, or for two of UTF-16, which it
  // turns into UTF-8 before libxml2 reads it (the document then names no
  // encoding).
  const xmlCharEncoding first =
      bytes.size() >= 4 ? xmlDetectCharEncoding(reinterpret_cast<const xmlChar*>(bytes.data()), 4)
                        : XML_CHAR_ENCODING_NONE;
  const bool wide = first != XML_CHAR_ENCODING_NONE && first != XML_CHAR_ENCODING_UTF8;
  const bool utf8 = doc->encoding == nullptr || xmlStrcasecmp(doc->encoding, BAD_CAST "UTF-8") == 0;
  const int64_t text = static_cast<int64_t>(bytes.size()) * (utf8 && !wide ? 1 : 3);
  xmlFreeDoc(doc);
  if (nodes > budget) std::abort();
  if (names > TXmlPushParser::kMaxNames + TXmlPushParser::kMaxAttributes) std::abort();
  if (work > TXmlPushParser::kWorkPerByte * (text + TXmlPushParser::kFreeBytes)) std::abort();
  return 0;
}
