// Documents read under a node budget (answers that become documents: a
// page's getXML, the validation statistics, the versions list). The first
// byte is the budget; the rest is the document, read from bytes that name
// their encoding. A document the budget lets through is the one read
// without a budget, and the tree libxml2 built for it holds no more nodes
// than the budget, counting those inside attribute values; one that fails
// without a budget fails with it, and one that reads whole is refused only
// as too big or of a form answers may not take.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  InitXml();
  const int64_t budget = fuzz::TakeSelector(data, size);
  const std::string_view bytes = fuzz::Text(data, size);
  TXmlDocument whole;
  const bool read = whole.TryLoadBytes(bytes);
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
  xmlFreeDoc(doc);
  if (nodes > budget) std::abort();
  return 0;
}
