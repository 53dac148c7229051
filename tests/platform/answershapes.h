// Documents shaped to cost far more than their bytes when read as a tree,
// for the tests of every reader of answers, with what each reader must say
// of them; and the widest element an answer may hold.
#pragma once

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
// be some ten thousand).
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
          {"names looked up through the open elements", DeepInANamespace(255, 8000), kWorkRefused}};
}

}  // namespace tarq::test
