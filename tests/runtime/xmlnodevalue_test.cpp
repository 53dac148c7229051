/*
 * Tests GetNodeValue, SetNodeValue and RenameNode on small documents parsed from strings. A value
 * is read from an attribute, or from the text of a node that a relative xpath finds, and the given
 * fallback comes back when nothing answers. Setting a value can create the sub-node, change an
 * attribute or remove it. RenameNode swaps an element for a new one in the same spot.
 */
#include "runtime/xmlnodevalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarq {
namespace {

TXmlDocument Parse(const std::string& xml) {
  TXmlDocument doc;
  doc.LoadXML(xml);
  return doc;
}

TEST(XmlNodeValueTest, GetNodeValueAnswersOrFallsBack) {
  TXmlDocument doc = Parse(
      "<r><with code='5' empty=''/><without/><sub><item kind='a'> text </item></sub></r>");
  TXmlNode with = doc.SelectSingleNode("/r/with");
  TXmlNode without = doc.SelectSingleNode("/r/without");
  TXmlNode root = doc.DocumentElement();
  struct TCase {
    const char* name;
    TXmlNode node;
    const char* attribute;
    const char* xpath;
    std::string expected;
  };
  // The fallback "x" comes back whenever nothing answers: a missing attribute, no name and no
  // xpath, an xpath that finds nothing, or a null node. An attribute that exists but is empty
  // answers "" instead, and the item's text " text " comes back trimmed.
  const std::vector<TCase> cases = {
      {"attribute with @", with, "@code", "", "5"},
      {"attribute without @", with, "code", "", "5"},
      {"missing attribute", without, "@code", "", "x"},
      {"empty attribute is a value", with, "empty", "", ""},
      {"neither name nor xpath", with, "", "", "x"},
      {"attribute below an xpath", root, "kind", "sub/item", "a"},
      {"text of the xpath node", root, "", "sub/item", "text"},
      {"xpath finds nothing", root, "kind", "sub/none", "x"},
      {"no node at all", TXmlNode(), "code", "", "x"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetNodeValue(c.node, c.attribute, "x", c.xpath), c.expected) << c.name;
  }
}

TEST(XmlNodeValueTest, SetNodeValueCreatesChangesAndRemoves) {
  TXmlDocument doc = Parse("<r><n code='5'/><m/></r>");
  TXmlNode n = doc.SelectSingleNode("/r/n");
  TXmlNode m = doc.SelectSingleNode("/r/m");

  SetNodeValue(n, "@code", "7");
  EXPECT_EQ(n.GetAttribute("code"), "7");
  // An empty value removes the attribute. On a node that lacks it (m), it adds no empty one, so m
  // is left with no attributes at all.
  SetNodeValue(n, "code", "");
  EXPECT_FALSE(n.HasAttribute("code"));
  SetNodeValue(m, "code", "");
  EXPECT_FALSE(m.HasAttribute("code"));
  EXPECT_TRUE(m.Attributes().empty());

  // A missing sub-node is made, named by the xpath text.
  SetNodeValue(m, "kind", "b", "opt");
  EXPECT_EQ(doc.SelectSingleNode("/r/m/opt").GetAttribute("kind"), "b");
  // The sub-node made by the call above is found again by the same xpath, so the count stays at
  // one and the node's text takes the value.
  SetNodeValue(m, "", "значение", "opt");
  EXPECT_EQ(doc.SelectNodes("/r/m/opt").size(), 1u);
  EXPECT_EQ(GetNodeValue(m, "", "", "opt"), "значение");

  // Neither a name nor an xpath: nothing to set.
  const std::string before = doc.SaveToString();
  SetNodeValue(m, "", "ignored", "");
  EXPECT_EQ(doc.SaveToString(), before);
}

TEST(XmlNodeValueTest, RenameNodeKeepsAttributesAndChildElementsInPlace) {
  TXmlDocument doc = Parse(
      "<r><a/><form key='F' caption='Формы'>text<!--note--><page key='P'><x/></page>"
      "<page key='Q'/></form><z/></r>");
  TXmlNode form = doc.SelectSingleNode("/r/form");
  // The text and the comment of form are dropped. Its attributes and element children keep their
  // order, and the new element sits where form was, between a and z. The document element itself
  // cannot be renamed and throws EXmlError.
  TXmlNode item = RenameNode(doc, form, "item");
  EXPECT_EQ(doc.DocumentElement().Xml(),
            "<r><a/><item key=\"F\" caption=\"Формы\"><page key=\"P\"><x/></page>"
            "<page key=\"Q\"/></item><z/></r>");
  EXPECT_EQ(item.Name(), "item");
  EXPECT_FALSE(doc.SelectSingleNode("//form"));
  EXPECT_THROW(RenameNode(doc, doc.DocumentElement(), "root"), EXmlError);
}

}  // namespace
}  // namespace tarq
