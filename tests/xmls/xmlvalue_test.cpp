// Reading and writing one value of an element: the address forms, the
// defaults, what an empty value removes, what a missing path creates, and
// names that must fail before the document changes.
#include "xmls/xmlvalue.h"

#include <gtest/gtest.h>

#include "tests/xmls/xmlroot.h"

namespace tarq {
namespace {

using test::XmlRoot;

TEST(ReadXMLValue, FindsTheAddressedValueOrGivesTheDefault) {
  const TXmlNode root = XmlRoot(R"(<r a="1" b=""><c x="2">child <i>text</i></c><d/>top</r>)");
  const struct {
    std::string attr, path, expected;
  } cases[] = {
      {"a", "", "1"},
      {"@a", "", "1"},
      {"b", "", ""},              // present and empty: not the default
      {"z", "", "dflt"},          // missing attribute
      {"", "", "dflt"},           // no address at all
      {"@", "", "child texttop"}, // the element's own text
      {"@", "c", "child text"},   // the text of the child the path finds
      {"", "c", "child text"},
      {"x", "c", "2"},
      {"x", "d", "dflt"},
      {"x", "missing", "dflt"},
      {"a", ".", "1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadXMLValue(root, c.attr, "dflt", c.path), c.expected) << c.attr << "|" << c.path;
}

TEST(ReadXMLValue, BadNamesAndPathsAreErrors) {
  const TXmlNode root = XmlRoot(R"(<r a="1"/>)");
  EXPECT_THROW(ReadXMLValue(root, "a | //r", "", ""), EXmlError);
  EXPECT_THROW(ReadXMLValue(root, "1a", "", ""), EXmlError);
  EXPECT_THROW(ReadXMLValue(root, "a", "", "c[["), EXmlError);
}

TEST(WriteXMLValue, WritesCreatesAndRemoves) {
  const struct {
    std::string xml, attr, value, path, expected;
  } cases[] = {
      {R"(<r a="1"/>)", "a", "2", "", R"(<r a="2"/>)"},
      {R"(<r a="1"/>)", "@a", "", "", "<r/>"},                // empty removes the attribute
      {R"(<r a="1"/>)", "b", "", "", R"(<r a="1"/>)"},        // and creates no missing one
      {R"(<r a="1"/>)", "b", "x", "", R"(<r a="1" b="x"/>)"},
      {"<r>old<i/></r>", "@", "", "", "<r/>"},              // the text emptied
      {"<r>old<i/></r>", "@", "new", "", "<r>new</r>"},
      {"<r><c/></r>", "v", "1", "c", R"(<r><c v="1"/></r>)"},
      // A missing plain path becomes the last child.
      {"<r><a/></r>", "v", "1", "n", R"(<r><a/><n v="1"/></r>)"},
      {"<r><a/></r>", "", "text", "n", "<r><a/><n>text</n></r>"},
      {"<r/>", "", "", "", "<r/>"},                              // no address: nothing
      {"<r/>", "q", R"(<&">)", "", R"(<r q="&lt;&amp;&quot;&gt;"/>)"},
  };
  for (const auto& c : cases) {
    const TXmlNode root = XmlRoot(c.xml);
    WriteXMLValue(root, c.attr, c.value, c.path);
    EXPECT_EQ(root.Xml(), c.expected) << c.xml << " " << c.attr << "|" << c.path;
  }
}

TEST(WriteXMLValue, BadNamesFailBeforeTheDocumentChanges) {
  const struct {
    std::string attr, path;
  } cases[] = {
      {"v", "a/b"},         // a path of several steps is no element name
      {"v", "a b"},         // nor one with a blank
      {"bad name", "new"},  // the attribute is checked before the element is made
      {"x|//r", ""},
      {"1", ""},
  };
  for (const auto& c : cases) {
    const TXmlNode root = XmlRoot(R"(<r a="1"/>)");
    EXPECT_THROW(WriteXMLValue(root, c.attr, "value", c.path), EXmlError) << c.attr << "|" << c.path;
    EXPECT_EQ(root.Xml(), R"(<r a="1"/>)") << c.attr << "|" << c.path;
  }
}

}  // namespace
}  // namespace tarq
