// What a browser would make of a protocol: the HTML parsed again by an
// independent parser (libxml2's), its text and its elements.
#pragma once

#include <libxml/HTMLparser.h>

#include <string>
#include <vector>

#include "platform/xmlerror.h"

namespace tarq::test {

struct TParsedHtml {
  bool Parsed = false;
  // Errors other than tags HTML 4 does not know (the protocol's "text").
  std::vector<std::string> Errors;
  std::string Text;  // every text node, white space left out
  int Elements = 0;
};

inline void CollectHtml(xmlNode* node, TParsedHtml& out) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      ++out.Elements;
      const std::string name = reinterpret_cast<const char*>(node->name);
      if (name != "script" && name != "head") CollectHtml(node->children, out);
    } else if (node->type == XML_TEXT_NODE && node->content != nullptr) {
      for (const char* c = reinterpret_cast<const char*>(node->content); *c != 0; ++c)
        if (static_cast<unsigned char>(*c) > ' ') out.Text += *c;
    }
  }
}

inline TParsedHtml ParseHtml(const std::string& html) {
  TParsedHtml out;
  std::vector<std::string> errors;
  htmlDocPtr doc = nullptr;
  {
    TXmlErrorScope scope;
    doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", HTML_PARSE_NONET);
    if (scope.First().Failed() && scope.First().Message.find("invalid") == std::string::npos)
      out.Errors.push_back(scope.First().Message);
  }
  if (doc == nullptr) return out;
  out.Parsed = xmlDocGetRootElement(doc) != nullptr;
  CollectHtml(xmlDocGetRootElement(doc), out);
  xmlFreeDoc(doc);
  return out;
}

// The text of a model's text as the parse above counts it.
inline std::string Compact(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') out += c;
  return out;
}

}  // namespace tarq::test
