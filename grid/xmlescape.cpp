// Escaping of XML texts.
#include "grid/xmlescape.h"

#include "platform/sysutils.h"

namespace tarq {

std::string EscapeXMLText(std::string_view text) {
  std::string out;
  // Each character is copied or replaced by a longer entity, so the input size is a lower bound
  // for the output.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        // The no-break space arrives as the two UTF-8 bytes C2 A0; both are consumed into one
        // numeric entity, while a C2 without A0 is copied as it is.
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
          out += "&#160;";
          ++i;
        } else {
          out += c;
        }
    }
  }
  return out;
}

void AppendXMLAttr(std::string& attrs, std::string_view name, std::string_view value) {
  attrs += ' ';
  attrs += name;
  attrs += "=\"";
  attrs += value;
  attrs += '"';
}

void AppendXMLAttr(std::string& attrs, std::string_view name, int64_t value) {
  AppendXMLAttr(attrs, name, IntToStr(value));
}

}  // namespace tarq
