#include "xmls/xmlvalue.h"

namespace tarq {

std::string AttributeName(std::string attr) {
  if (!attr.empty() && attr.front() == '@') attr.erase(0, 1);
  return attr;
}

TXmlNode FindOrAppendElement(const TXmlNode& node, const std::string& path) {
  TXmlNode found = node.SelectSingleNode(path);
  if (found) return found;
  TXmlNode parent = node;
  return parent.AppendChild(node.OwnerDocument().CreateElement(path));
}

namespace {

// The attribute nodes named attr; the name is checked first, so that it
// cannot carry an expression of its own into the query.
TXmlNodeList AttributeNodes(const TXmlNode& element, const std::string& attr) {
  CheckXmlName(attr, "attribute");
  return element.SelectNodes("@" + attr);
}

}  // namespace

std::string ReadXMLValue(const TXmlNode& node, std::string attr, const std::string& defaultValue,
                         const std::string& path) {
  if (path.empty() && attr.empty()) return defaultValue;
  TXmlNode target = node;
  if (!path.empty()) {
    target = node.SelectSingleNode(path);
    if (!target) return defaultValue;
  }
  attr = AttributeName(std::move(attr));
  if (attr.empty()) return target.Text();
  const TXmlNodeList found = AttributeNodes(target, attr);
  return found.size() == 1 ? found.front().Text() : defaultValue;
}

void WriteXMLValue(const TXmlNode& node, std::string attr, const std::string& value,
                   const std::string& path) {
  if (path.empty() && attr.empty()) return;
  // A bad attribute name must fail before the path's element is made.
  attr = AttributeName(std::move(attr));
  if (!attr.empty()) CheckXmlName(attr, "attribute");
  TXmlNode target = node;
  if (!path.empty()) {
    target = FindOrAppendElement(node, path);
  }
  if (attr.empty()) {
    target.SetText(value);
    return;
  }
  TXmlNodeList found = AttributeNodes(target, attr);
  if (found.size() == 1) {
    if (value.empty()) {
      target.RemoveAttribute(found.front().Name());
    } else {
      found.front().SetText(value);
    }
  } else if (!value.empty()) {
    target.SetAttribute(attr, value);
  }
}

}  // namespace tarq
