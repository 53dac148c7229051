// Escaping of texts written into the grid's XML documents.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Replaces, in this order, "&", the double quote, "'", "<", ">" and the
// no-break space (U+00A0) by their entities. The ampersand goes first, so an
// entity already in the text is escaped again.
std::string EscapeXMLText(std::string_view text);

}  // namespace tarq
