/*
 * Reads and writes one value of a DOM node, either an attribute or the node's text, optionally on
 * a sub-node picked by XPath. SetNodeValue creates a missing sub-node. RenameNode rebuilds an
 * element under a new name. Get and Set share AttributeName, so "@id" and "id" reach the same
 * attribute.
 */
#include "runtime/xmlnodevalue.h"

namespace tarq {
namespace {

std::string AttributeName(const std::string& name) {
  // Only one leading "@" is dropped, so "@@x" becomes "@x".
  return !name.empty() && name[0] == '@' ? name.substr(1) : name;
}

}  // namespace

std::string GetNodeValue(const TXmlNode& node, const std::string& name,
                         const std::string& defaultValue, const std::string& xpath) {
  if (name.empty() && xpath.empty()) return defaultValue;
  TXmlNode target = node;
  // A null node skips the lookup and yields the default below.
  if (target && !xpath.empty()) target = target.SelectSingleNode(xpath);
  if (!target) return defaultValue;
  if (name.empty()) return target.Text();
  const std::string attribute = AttributeName(name);
  if (!target.HasAttribute(attribute)) return defaultValue;
  return target.GetAttribute(attribute);
}

void SetNodeValue(const TXmlNode& node, const std::string& name, const std::string& value,
                  const std::string& xpath) {
  if ((name.empty() && xpath.empty()) || !node) return;
  TXmlNode owner = node;  // handles are shared: a copy changes the same node
  TXmlNode target = owner;
  if (!xpath.empty()) {
    target = owner.SelectSingleNode(xpath);
    // The whole xpath text is passed as the new element's name.
    if (!target) target = owner.AppendChild(owner.OwnerDocument().CreateElement(xpath));
  }
  if (name.empty()) {
    target.SetText(value);
    return;
  }
  const std::string attribute = AttributeName(name);
  // Removing instead of storing "" makes a later GetNodeValue return the caller's default.
  if (value.empty()) {
    target.RemoveAttribute(attribute);
  } else {
    target.SetAttribute(attribute, value);
  }
}

TXmlNode RenameNode(const TXmlDocument& document, const TXmlNode& node,
                    const std::string& newName) {
  TXmlNode renamed = document.CreateElement(newName);
  TXmlNode parent = node.Parent();
  if (!parent) throw EXmlError("The node to rename has no parent");
  // Inserting before removing keeps node's position among its siblings.
  parent.InsertBefore(renamed, node);
  for (const TXmlNode& attribute : node.Attributes()) {
    renamed.SetAttribute(attribute.Name(), attribute.Text());
  }
  // Only child elements are deep-cloned; node's text children are dropped.
  for (const TXmlNode& child : node.ChildElements()) {
    renamed.AppendChild(child.CloneNode(true));
  }
  parent.RemoveChild(node);
  return renamed;
}

}  // namespace tarq
