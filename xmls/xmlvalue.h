// Reading and writing one value of an element, the way every bound control
// of a dialog addresses its value: an optional XPath to a child element
// (empty: the element itself) and an attribute name with or without a
// leading "@" (empty: the element's text).
#pragma once

#include <string>

#include "platform/xmldom.h"

namespace tarq {

// Never creates anything. Both path and attr empty, a path that finds
// nothing, or an attribute the target does not have: defaultValue. Raises
// EXmlError for an invalid path or attribute name.
std::string ReadXMLValue(const TXmlNode& node, std::string attr, const std::string& defaultValue,
                         const std::string& path);

// Creates what is missing: a path that finds nothing becomes one new child
// element named by the whole path text, appended last (so a path of several
// steps raises EXmlError instead of making an element of that name). An
// empty value removes an existing attribute and creates no missing one.
// Both path and attr empty: nothing happens.
void WriteXMLValue(const TXmlNode& node, std::string attr, const std::string& value,
                   const std::string& path);

// The first node path finds below node, else a new element named by the
// whole path text, appended as node's last child. Raises EXmlError when
// the path is no valid expression, or finds nothing and is no element name.
TXmlNode FindOrAppendElement(const TXmlNode& node, const std::string& path);

// One leading "@" is not part of an attribute name.
std::string AttributeName(std::string attr);

}  // namespace tarq
