// Reading and writing one value of a DOM node: an attribute, or the text of
// the node itself, optionally below a sub-node found by XPath. Configuration
// nodes and dialog state use these everywhere, so a missing node or attribute
// is an ordinary answer (the default), never an error.
#pragma once

#include <string>

#include "platform/xmldom.h"

namespace tarq {

// The attribute name (a leading "@" is dropped) of node, or of the node that
// xpath selects below it; without a name, the text of that node. The default
// when both name and xpath are empty, when a node is missing, or when the
// attribute is.
std::string GetNodeValue(const TXmlNode& node, const std::string& name,
                         const std::string& defaultValue = {}, const std::string& xpath = {});

// Sets the attribute name (a leading "@" is dropped) of node, or of the node
// that xpath selects below it; without a name, the node's text. A missing
// sub-node is created as a child element named by the xpath text. An empty
// value removes the attribute, and a missing attribute is created only for a
// value that is not empty. Nothing happens when both name and xpath are empty.
void SetNodeValue(const TXmlNode& node, const std::string& name, const std::string& value,
                  const std::string& xpath = {});

// Puts an element named newName in node's place: the same attributes and a
// deep copy of every child element (text and comments are not carried over).
// Returns the new element; node leaves the tree.
TXmlNode RenameNode(const TXmlDocument& document, const TXmlNode& node,
                    const std::string& newName);

}  // namespace tarq
