// The text rules of the instance XML writer (TInstance::SaveToStream, defined
// in instwriter.cpp): how texts and attribute values are escaped so that no
// text of a fact, context or option can break the document or change its
// markup, and which names may stand as element names.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// A unit of several measures keeps them in one measure text (the value of its
// node in TInstance::Units): the numerator's measures joined by " * ", then
// " / " and the denominator's. Measures are QNames, which hold no blank, so a
// plain measure never looks compound.
constexpr std::string_view kMeasureTimes = " * ";
constexpr std::string_view kMeasureOver = " / ";

// Text as element content: "&", "<" and ">" become entities and CR becomes
// "&#13;" (a parser would turn it into LF); characters XML 1.0 cannot hold
// (controls other than TAB, LF and CR, U+FFFE, U+FFFF) are dropped and bytes
// that are not UTF-8 become "?". Double quotes stay as they are.
std::string XmlEscape(std::string_view text);
// Text as a double-quoted attribute value: XmlEscape, and also '"' as
// "&quot;", TAB and LF as character references (attribute normalisation would
// turn them into blanks).
std::string XmlEscapeAttribute(std::string_view text);
// The same, appended to out.
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute);

// Text inside an XML comment: as XmlEscape drops and replaces, and "--",
// which would end the comment, becomes "- -". No entities: a comment has none.
std::string XmlCommentText(std::string_view text);

// Whether name can stand as an element name: a QName, that is one or two
// names joined by ":", each a letter, "_" or a non-ASCII character first,
// then also digits, "." and "-".
bool IsXmlElementName(std::string_view name);

}  // namespace tarq
