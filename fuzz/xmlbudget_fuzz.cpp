// Documents read under a node budget (answers that become documents: a
// page's getXML, the validation statistics, the versions list). The first
// byte is the budget; the rest is the document, read from bytes that name
// their encoding. A document the budget lets through is the one read
// without a budget, and holds no more nodes than the budget; one that fails
// without a budget fails with it.
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "platform/xmldom.h"
#include "platform/xmlpush.h"

namespace {

// Elements, attributes and the nodes of content a tree holds.
int64_t CountNodes(const tarq::TXmlNode& node) {
  int64_t count = 1;
  if (node.NodeType() == tarq::TXmlNodeType::Element) count += node.Attributes().size();
  for (const tarq::TXmlNode& child : node.SelectNodes("node()")) count += CountNodes(child);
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
    // Only a budget refuses what reads whole.
    if (read && !bounded.ParseError().OverBudget) std::abort();
    return 0;
  }
  if (!read) std::abort();  // the budget made a broken document read
  if (bounded.SaveToString() != whole.SaveToString()) std::abort();
  // Beside the document element only comments are counted: a document type
  // and its declarations are no part of the tree.
  int64_t nodes = CountNodes(bounded.DocumentElement());
  for (const TXmlNode& top : bounded.Node().SelectNodes("comment()")) nodes += CountNodes(top);
  if (nodes > budget) std::abort();
  return 0;
}
