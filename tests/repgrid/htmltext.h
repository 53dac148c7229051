// What a reader of an HTML document sees of it: the text of the document as
// libxml2's HTML parser reads it, or nullopt when the parser gives up.
#pragma once

#include <libxml/HTMLparser.h>

#include <optional>
#include <string>

namespace tarq {

inline std::optional<std::string> HtmlTextContent(const std::string& html) {
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!doc) return std::nullopt;
  xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc));
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  xmlFreeDoc(doc);
  return text;
}

}  // namespace tarq
