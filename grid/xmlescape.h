// Texts and attributes as the grid's XML documents are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// Replaces, in this order, "&", the double quote, "'", "<", ">" and the
// no-break space (U+00A0) by their entities. The ampersand goes first, so an
// entity already in the text is escaped again.
std::string EscapeXMLText(std::string_view text);

// Appends ` name="value"`, the value as it is (escape first where needed).
void AppendXMLAttr(std::string& attrs, std::string_view name, std::string_view value);
void AppendXMLAttr(std::string& attrs, std::string_view name, int64_t value);

}  // namespace tarq
