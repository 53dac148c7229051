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

// An element of attributes named a0, a1, ... with empty values.
inline std::string ElementOfAttributes(int count) {
  std::string xml = "<r";
  for (int i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"\"";
  return xml + "/>";
}

struct TAnswerShape {
  const char* Name;
  std::string Xml;
  const std::string& Refusal;
};

// The shapes for a reader whose node budget is nodes (at least 4):
// references to an entity inside attribute values, each a node of its own
// that an element's count did not foresee; a recursive entity reached just
// as the budget runs out; and one element of many attributes, which libxml2
// checks and links in time that grows with their number squared.
inline std::vector<TAnswerShape> AnswerShapes(int64_t nodes) {
  std::string references = "<!DOCTYPE r [<!ENTITY e \"x\">]><r>";
  for (int i = 0; i < 6; ++i) references += "<a x=\"&e;&e;&e;&e;&e;&e;&e;&e;\"/>";
  references += "</r>";
  std::string loop = "<!DOCTYPE r [<!ENTITY e \"<a/><r>&e;&e;</r>\">]><r>";
  for (int64_t i = 0; i + 3 < nodes; ++i) loop += "<a/>";
  loop += "&e;&e;</r>";
  return {{"references in attributes", references, kDocumentTypeRefused},
          {"recursive entity at the budget", loop, kDocumentTypeRefused},
          {"many attributes", ElementOfAttributes(50'000), kAttributesRefused}};
}

}  // namespace tarq::test
