// Documents shaped to cost far more than their bytes when read as a tree,
// for the tests of every reader of answers, with what each reader must say
// of them; and the widest element an answer may hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/xmlpush.h"

namespace tarq::test {

inline const std::string kDocumentTypeRefused =
    "В документе есть объявление типа документа (DOCTYPE), он не загружен";
inline const std::string kAttributesRefused =
    "В элементе документа больше " + std::to_string(TXmlPushParser::kMaxAttributes) +
    " атрибутов, он не загружен";
inline const std::string kNamespacesRefused = "В документе для элемента действует больше " +
                                              std::to_string(TXmlPushParser::kMaxNamespaces) +
                                              " объявлений пространств имен, он не загружен";
inline const std::string kWorkRefused = "Документ слишком сложен для своей длины, он не загружен";
inline const std::string kNamesRefused = "В документе больше " + std::to_string(TXmlPushParser::kMaxNames) +
                                         " различных имен, он не загружен";

// An element of attributes named a0, a1, ... with empty values.
inline std::string ElementOfAttributes(int count) {
  std::string xml = "<r";
  for (int i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"\"";
  return xml + "/>";
}

// Declarations of the prefixes p0, p1, ... (count of them), and of q.
inline std::string PrefixDeclarations(int count, bool withQ) {
  std::string xml;
  for (int i = 0; i < count; ++i) xml += " xmlns:p" + std::to_string(i) + "=\"u\"";
  return withQ ? xml + " xmlns:q=\"u\"" : xml;
}

// levels nested elements each declaring perLevel prefixes, the outermost q
// among them, last; then elements in q, as many as items.
inline std::string NamespacesInScope(int levels, int perLevel, int items) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<r" + PrefixDeclarations(i == 0 ? perLevel - 1 : perLevel, i == 0) + ">";
    close += "</r>";
  }
  std::string xml = open;
  for (int i = 0; i < items; ++i) xml += "<q:x/>";
  return xml + close;
}

// count empty elements, each of a name of its own: pad and a number; then
// again more, of the last thousand names in turn (those libxml2's
// dictionary holds last in its chains, so it walks furthest to find them).
inline std::string NewNames(int count, const std::string& pad = "n", int again = 0) {
  std::string xml = "<r>";
  for (int i = 0; i < count; ++i) xml += "<" + pad + std::to_string(i) + "/>";
  const int last = std::min(count, 1000);
  for (int i = 0; i < again; ++i) xml += "<" + pad + std::to_string(count - last + i % last) + "/>";
  return xml + "</r>";
}

// levels nested elements in a default namespace, the innermost holding
// items empty elements.
inline std::string DeepInANamespace(int levels, int items) {
  std::string xml = "<r xmlns=\"u\">";
  for (int i = 1; i < levels; ++i) xml += "<a>";
  for (int i = 0; i < items; ++i) xml += "<a/>";
  for (int i = 1; i < levels; ++i) xml += "</a>";
  return xml + "</r>";
}

struct TAnswerShape {
  const char* Name;
  std::string Xml;
  const std::string& Refusal;
};

// The shapes for a reader whose node budget is nodes (at least 4):
// references to an entity inside attribute values, each a node of its own
// that an element's count did not foresee; a recursive entity reached just
// as the budget runs out; one element of many attributes, which libxml2
// checks and links in time that grows with their number squared; and
// names that libxml2 looks up one declaration or open element at a time:
// prefixes declared 255 on each of 255 nested elements, then as many as
// may be in scope and the deepest nesting, each before thousands of short
// elements whose names are looked up through them all (nodes must then
// be some ten thousand); and short elements of names each new, which
// libxml2's dictionary of names looks up in time that grows with the
// names it holds, and names long enough to pay for that, more of them than
// a document may bring (nodes must be some sixty thousand).
inline std::vector<TAnswerShape> AnswerShapes(int64_t nodes) {
  std::string references = "<!DOCTYPE r [<!ENTITY e \"x\">]><r>";
  for (int i = 0; i < 6; ++i) references += "<a x=\"&e;&e;&e;&e;&e;&e;&e;&e;\"/>";
  references += "</r>";
  std::string loop = "<!DOCTYPE r [<!ENTITY e \"<a/><r>&e;&e;</r>\">]><r>";
  for (int64_t i = 0; i + 3 < nodes; ++i) loop += "<a/>";
  loop += "&e;&e;</r>";
  return {{"references in attributes", references, kDocumentTypeRefused},
          {"recursive entity at the budget", loop, kDocumentTypeRefused},
          {"many attributes", ElementOfAttributes(50'000), kAttributesRefused},
          {"namespaces in scope", NamespacesInScope(255, 255, 1000), kNamespacesRefused},
          {"names looked up through the declarations in scope",
           NamespacesInScope(2, TXmlPushParser::kMaxNamespaces / 2, 4000), kWorkRefused},
          {"names looked up through the open elements", DeepInANamespace(255, 8000), kWorkRefused},
          {"new names", NewNames(TXmlPushParser::kMaxNames), kWorkRefused},
          {"more names than a document may bring",
           NewNames(TXmlPushParser::kMaxNames + 10, "a_long_name_paid_for_by_its_bytes_"), kNamesRefused}};
}

// Documents from outside that every reader of them refuses at once, taking
// nothing of them, each declaration then root (a root the reader would
// take): a document type in the shapes that cost most (a chain of
// parameter entities four levels deep; a quote in a comment of its
// internal subset, which a scan following quotes in declarations takes to
// run to the end, before a root of more attributes than allowed; three
// hundred thousand entity declarations); and a comment, an instruction and
// a section holding quotes, outside any document type, before or inside
// an element of more attributes than allowed, refused as that element is
// without them.
inline std::vector<TAnswerShape> RefusedAtOnce(const std::string& declaration, const std::string& root) {
  std::string chain = "<!DOCTYPE r [\n<!ENTITY % p0 \"<!ENTITY x 'x'>\">\n";
  for (int level = 1; level <= 4; ++level) {
    chain += "<!ENTITY % p" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) chain += "&#37;p" + std::to_string(level - 1) + ";";
    chain += "\">\n";
  }
  chain += "%p4;\n]>\n";
  const std::string wide = ElementOfAttributes(20'000);
  std::string declarations = "<!DOCTYPE r [\n";
  for (int i = 0; i < 300'000; ++i) declarations += "<!ENTITY e" + std::to_string(i) + " \"v\">\n";
  declarations += "]>\n";
  const std::string quotes = "<!-- it's a \"note\" --><?note it's \"so\"?>";
  const std::string tooWide = ElementOfAttributes(TXmlPushParser::kMaxAttributes + 1);
  return {{"a chain of parameter entities", declaration + chain + root, kDocumentTypeRefused},
          {"a quote in a comment of the internal subset",
           declaration + "<!DOCTYPE r [ <!-- it's a note --> ]>" + wide, kDocumentTypeRefused},
          {"300 000 entity declarations", declaration + declarations + root, kDocumentTypeRefused},
          {"quotes in a comment and an instruction before the root", declaration + quotes + tooWide,
           kAttributesRefused},
          {"quotes in a comment, a section and an instruction inside the root",
           declaration + "<r>" + quotes + "<![CDATA[ \" ' ]]>" + tooWide + "</r>", kAttributesRefused}};
}

}  // namespace tarq::test
