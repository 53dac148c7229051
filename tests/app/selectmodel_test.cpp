/*
 * Checks the model picker. MenuWithImportTwins works on a copy of the menu set: before each form
 * or page with an xmlm_import file, it inserts a twin keyed with "_imp", captioned with " [=]" and
 * pointing xmlm at the import file. Prepare fills a tree from that menu, and Change enables OK
 * only for a focused node with a form file of its own. DoubleClick toggles a folder without
 * closing, and it closes on a chosen model.
 */
#include "app/import/selectmodel.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

// The last form has an import file but an empty key, and the expected keys show it gets no twin.
constexpr char kPickerMenuSet[] =
    "<set id=\"1\"><menu>"
    "<item caption=\"Папка\">"
    "<form key=\"A\" caption=\"Форма А\" xmlm=\"a.xmlm\" xmlm_import=\"a_imp.xmlm\"/>"
    "<form key=\"B\" caption=\"Форма Б\">"
    "<page key=\"B1\" caption=\"Лист 1\" xmlm=\"b1.xmlm\" xmlm_import=\"b1_imp.xmlm\"/>"
    "<page key=\"B2\" caption=\"Лист 2\" xmlm=\"b2.xmlm\"/>"
    "</form>"
    "<form key=\"\" caption=\"Без ключа\" xmlm=\"x.xmlm\" xmlm_import=\"x_imp.xmlm\"/>"
    "</item></menu></set>";

TXmlNode MenuSet(TXmlDocument& doc) {
  doc.LoadXML(kPickerMenuSet);
  return doc.DocumentElement();
}

TEST(SelectModel, ModelsWithAnImportFormGetTheirTwinFirst) {
  TXmlDocument doc;
  TXmlDocument copy = TselectModelFrm::MenuWithImportTwins(MenuSet(doc));
  std::vector<std::string> keys, captions;
  for (const TXmlNode& node : copy.SelectNodes("//form | //page")) {
    keys.push_back(node.GetAttribute("key"));
    captions.push_back(node.GetAttribute("caption"));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"A_imp", "A", "B", "B1_imp", "B1", "B2", ""}));
  EXPECT_EQ(captions[0], "Форма А [=]");
  EXPECT_EQ(copy.SelectSingleNode("//form[@key='A_imp']").GetAttribute("xmlm"), "a_imp.xmlm");
  // The configuration's own document is left as it was.
  EXPECT_EQ(doc.SelectNodes("//form | //page").size(), 5u);
}

TEST(SelectModel, OnlyModelsWithAFormFileCanBeChosen) {
  TVXMLTreeList tree;
  TselectModelFrm form(tree);
  TXmlDocument doc;
  form.Prepare(MenuSet(doc));
  ASSERT_EQ(tree.TopLevelCount(), 1);
  TVXMLTreeNode* folder = tree.TopLevel(0);

  tree.SetFocusedNode(folder);
  form.Change();
  // A folder has no form file, so OK stays off.
  EXPECT_FALSE(form.OkEnabled());
  // A folder opens and closes on a double click, which does not close.
  const bool expanded = folder->Expanded();
  EXPECT_FALSE(form.DoubleClick());
  EXPECT_NE(folder->Expanded(), expanded);

  TVXMLTreeNode* twin = folder->GetChild(0);
  tree.SetFocusedNode(twin);
  form.Change();
  EXPECT_TRUE(form.OkEnabled());
  EXPECT_EQ(form.Key(), "A_imp");
  EXPECT_TRUE(form.DoubleClick());

  TVXMLTreeNode* withPages = folder->GetChild(2);  // B: no form file of its own
  tree.SetFocusedNode(withPages);
  form.Change();
  EXPECT_FALSE(form.OkEnabled());
  tree.SetFocusedNode(withPages->GetChild(2));  // B1_imp, B1, B2
  form.Change();
  EXPECT_EQ(form.Key(), "B2");

  // The tree is kept for later uses, whatever menu they bring.
  TXmlDocument other;
  other.LoadXML("<set><menu><form key=\"Z\" xmlm=\"z.xmlm\"/></menu></set>");
  form.Prepare(other.DocumentElement());
  EXPECT_EQ(tree.TopLevelCount(), 1);
  // After a second Prepare, the old tree is still there and nothing chosen is carried over, so OK
  // is off.
  EXPECT_FALSE(form.OkEnabled());
}

}  // namespace
}  // namespace tarq
