/*
 * Exercises the form that edits value dictionaries. The fixture's Open sets Configuration,
 * FileTimings, Kind and ModelKey before FormShow, then calls Timer1Timer. Choose finds a tree node
 * by caption and focuses it. Text and Type then read and write that node's grid cells. Each test
 * ends with UpdateFile and compares the exact bytes of the written file: one bracketed section per
 * list, "key=value" lines ending in CRLF, and a blank line after the section.
 */
#include "editor/groups/valuedicts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "runtime/locksinifile.h"
#include "runtime/structure.h"
#include "tests/editor/dictsconfig.h"
#include "xmls/xmltreelist.h"

namespace tarq {
namespace {

using test::DictsConfig;
using test::ReadBytes;

// Given to every form the tests build. The callback ignores its argument, so opening a file in a
// test neither waits nor reports.
const TOpenRetryTimings kQuickOpen{0, 0, [](int) {}};

class ValueDicts : public DictsConfig {
 protected:
  // The form's model over this configuration, built, with the node of key
  // chosen.
  std::unique_ptr<TimportDictsFrm> Open(const std::string& kind, const std::string& key) {
    auto form = std::make_unique<TimportDictsFrm>();
    form->Configuration = configuration.get();
    form->FileTimings = kQuickOpen;
    form->Kind = kind;
    form->ModelKey = key;
    EXPECT_TRUE(form->FormShow());
    // Called straight after FormShow, and before any test looks at the tree or the focused node.
    form->Timer1Timer();
    return form;
  }
  static std::string Text(TimportDictsFrm& form, int col, int row) {
    TXBRLRepRange* cell = form.Grid().RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<none>";
  }
  // ASSERT_NE in a void helper only returns from the helper. The calling test records the failure
  // and goes on.
  static void Type(TimportDictsFrm& form, int col, int row, const std::string& text) {
    TXBRLRepRange* cell = form.Grid().RangeAt(TPoint{col, row}, true);
    ASSERT_NE(cell, nullptr);
    cell->SetText(text);
  }
  // Depth-first search in pre-order over node and its following siblings; the first match on the
  // "caption" attribute wins. A node without an Element is skipped, but its children are still
  // searched.
  static TVXMLTreeNode* Find(TVXMLTreeNode* node, const std::string& caption) {
    for (; node != nullptr; node = node->GetNextSibling()) {
      if (node->Element && node->Element.GetAttribute("caption") == caption) return node;
      if (TVXMLTreeNode* found = Find(node->GetFirstChild(), caption)) return found;
    }
    return nullptr;
  }
  // The grid is read only after this call, so focusing the node is what brings that node's list
  // into the grid.
  static void Choose(TimportDictsFrm& form, const std::string& caption) {
    TVXMLTreeNode* node = Find(form.Tree().GetFirstNode(), caption);
    ASSERT_NE(node, nullptr) << caption;
    form.Tree().SetFocusedNode(node);
  }
};

// With an empty model key the copied menu is pruned to forms that have lists. A form with a list
// appears twice under its parent: first the import entry, whose key ends in "_imp" and whose
// caption ends in "[=]", then the plain entry.
TEST_F(ValueDicts, TheMenuCopyKeepsOnlyFormsWithListsAndListsImportFormsTwice) {
  auto form = Open(kFDictsKind, "");
  TVXMLTreeList& tree = form->Tree();
  ASSERT_EQ(tree.TopLevelCount(), 1);  // the item whose form has no list went
  TVXMLTreeNode* reports = tree.TopLevel(0);
  EXPECT_EQ(reports->Element.GetAttribute("caption"), "Отчетность");
  TVXMLTreeNode* fin = reports->GetFirstChild();
  ASSERT_EQ(fin->ChildCount(), 2);  // the income statement has no list
  EXPECT_EQ(fin->GetChild(0)->Element.GetAttribute("caption"), "Баланс [=]");
  EXPECT_EQ(fin->GetChild(0)->Element.GetAttribute("key"), "BAL_imp");
  EXPECT_EQ(fin->GetChild(1)->Element.GetAttribute("key"), "BAL");
  EXPECT_EQ(fin->GetChild(0)->ChildCount(), 1);
  EXPECT_EQ(fin->GetChild(1)->ChildCount(), 1);

  TVXMLTreeNode* debts = fin->GetNextSibling();
  ASSERT_NE(debts, nullptr);
  ASSERT_EQ(debts->ChildCount(), 2);
  EXPECT_EQ(debts->GetChild(0)->Element.GetAttribute("caption"), "Ось: Вид");
  EXPECT_EQ(debts->GetChild(0)->Element.GetAttribute("id"), "dem:Axis");
  EXPECT_EQ(debts->GetChild(1)->Element.GetAttribute("caption"), "Показатель: Вид долга");
  EXPECT_EQ(debts->GetChild(1)->Element.GetAttribute("list"), "KIND");
  EXPECT_EQ(debts->GetChild(1)->Element.GetAttribute("key"), "DEB");
  EXPECT_EQ(form->Tree().GetFocusedNode(), nullptr);  // no model asked for
  // The configuration's own menu is untouched.
  EXPECT_FALSE(configuration->GetMenuSet().SelectSingleNode(".//element"));
}

// In this kind, row 1 holds column headers, so the item rows 2, 3 and 4 carry keys 01, 02 and 03.
TEST_F(ValueDicts, EditedValuesOverrideTheBaseFileInTheUsersFile) {
  auto form = Open(kFDictsKind, "BAL");
  ASSERT_NE(form->Tree().GetFocusedNode(), nullptr);
  EXPECT_EQ(form->Tree().GetFocusedNode()->Element.GetAttribute("key"), "BAL");
  Choose(*form, "Показатель: Организационно-правовая форма");
  ASSERT_EQ(form->Grid().GetMaxRow(), 4);
  EXPECT_EQ(Text(*form, 2, 1), "На форме");
  EXPECT_EQ(Text(*form, 3, 1), "При выборе");
  EXPECT_EQ(Text(*form, 1, 2), "Общество с ограниченной ответственностью");
  EXPECT_EQ(Text(*form, 2, 2), "ООО");
  EXPECT_EQ(Text(*form, 3, 3), "Акционерное общество (АО)");

  // Expected result: key 01's base value is cleared and written as "<deleted>". Key 02 is typed
  // back to its base value and so is not written at all. Column 3 is the caption column, so row
  // 4's edit is stored under "03_cap".
  Type(*form, 2, 2, "");                 // a base value emptied
  Type(*form, 2, 3, "АО (непубличное)");  // overridden
  Type(*form, 2, 3, "АО");                // and back to the base value
  Type(*form, 3, 4, "ПК, артель");
  form->UpdateFile();
  EXPECT_EQ(ReadBytes(UserFile(".fdicts")), "[OPF]\r\n01=<deleted>\r\n03_cap=ПК, артель\r\n\r\n");

  // A second form over the same files shows the user file laid over the base values.
  auto again = Open(kFDictsKind, "BAL");
  Choose(*again, "Показатель: Организационно-правовая форма");
  EXPECT_EQ(Text(*again, 2, 2), "");
  EXPECT_EQ(Text(*again, 2, 3), "АО");
  EXPECT_EQ(Text(*again, 3, 4), "ПК, артель");
}

// The import kind has no header row: items start at row 1, and the grid has just a name and a
// value column.
TEST_F(ValueDicts, ImportDictionariesTakeTwoColumnsAndAnItemWithoutKeyAnEmptyRow) {
  auto form = Open(kDictsKind, "DEB");
  EXPECT_EQ(form->Caption(), "Настройка справочников для импорта");
  Choose(*form, "Показатель: Вид долга");
  ASSERT_EQ(form->Grid().GetMaxCol(), 2);
  ASSERT_EQ(form->Grid().GetMaxRow(), 3);
  EXPECT_EQ(Text(*form, 1, 1), "Аванс");
  EXPECT_EQ(Text(*form, 1, 2), "<none>");
  EXPECT_EQ(Text(*form, 1, 3), "Заем");
  Type(*form, 2, 3, "займ");
  Type(*form, 2, 1, "аванс");
  // Clearing a value that has no base value removes the entry instead of writing "<deleted>". Only
  // row 3, whose key is B, is left.
  Type(*form, 2, 1, "");  // no base value: the entry goes
  form->UpdateFile();
  EXPECT_EQ(ReadBytes(UserFile(".dicts")), "[KIND]\r\nB=займ\r\n\r\n");
}

// In configurator mode there is no base file. Edits rewrite the configuration's own tst.dicts: the
// cleared 01 goes, 02 changes, 03 stays as it was. No user file is created.
TEST_F(ValueDicts, InConfiguratorModeTheConfigurationsFileIsEdited) {
  LoadConfiguration(true);
  auto form = Open(kDictsKind, "");
  EXPECT_EQ(form->BaseFile, nullptr);
  Choose(*form, "Показатель: Организационно-правовая форма");
  EXPECT_EQ(Text(*form, 2, 1), "ООО");
  Type(*form, 2, 1, "");
  Type(*form, 2, 2, "А.О.");
  form->UpdateFile();
  EXPECT_EQ(ReadBytes(folder + "/tst.dicts"), "[OPF]\r\n02=А.О.\r\n03=ПК\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(UserFile(".dicts")));
}

TEST_F(ValueDicts, PastedValuesAreAllWritten) {
  auto form = Open(kFDictsKind, "BAL");
  Choose(*form, "Показатель: Организационно-правовая форма");
  TXBRLRepGrid& grid = form->Grid();
  // A paste fills cells in bulk; each cell is still reported.
  grid.BulkChange = true;
  Type(*form, 2, 2, "О.О.О.");
  Type(*form, 2, 3, "А.О.");
  grid.BulkChange = false;
  form->UpdateFile();
  EXPECT_EQ(ReadBytes(UserFile(".fdicts")), "[OPF]\r\n01=О.О.О.\r\n02=А.О.\r\n\r\n");
}

// The runner stands in for showing the window. It sets up the shared form the way Open does and
// types into the first item row: row 2 for the kind with a header row, row 1 otherwise. Each
// EditValueDictionaries call writes its own file once its run ends.
TEST_F(ValueDicts, AnotherKindRebuildsTheListsAndTheWindowWritesWhenItCloses) {
  int shown = 0;
  std::string caption;
  SetImportDictsRunner([&](TimportDictsFrm& form) {
    ++shown;
    form.Configuration = configuration.get();
    form.FileTimings = kQuickOpen;
    caption = form.Caption();
    if (form.FormShow()) form.Timer1Timer();
    Choose(form, "Показатель: Организационно-правовая форма");
    Type(form, 2, form.IsFDicts() ? 2 : 1, "Общество");
  });
  EditValueDictionaries(kFDictsKind, "BAL");
  EXPECT_EQ(caption, "Настройка справочников для редактирования");
  // The shared form keeps the lists it built after its run ends.
  EXPECT_NE(ImportDictsFrm().FormLists, nullptr);
  EditValueDictionaries(kDictsKind, "");
  EXPECT_EQ(caption, "Настройка справочников для импорта");
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(ReadBytes(UserFile(".fdicts")), "[OPF]\r\n01=Общество\r\n\r\n");
  EXPECT_EQ(ReadBytes(UserFile(".dicts")), "[OPF]\r\n01=Общество\r\n\r\n");
  // The runner, the shared form and its configuration pointer are cleared so that later tests do
  // not touch this fixture's configuration.
  SetImportDictsRunner({});
  ResetImportDictsForm();
  ImportDictsFrm().Configuration = nullptr;
}

// Items are trimmed and empty items are dropped. For each list, Concepts and Axes keep only the
// last cell naming that list, which is why c:B wins over c:A. Its caption comes from list_cap and
// its axis from taxis_1. A cell without a list is ignored. A missing file yields no lists rather
// than an error.
TEST(ListsParser, ReadsListsAndTheLastCellOfEachList) {
  test::ScratchDir dir;
  const std::string file = dir.Write("f.xmlm",
                                     "<fastgrid><cells>"
                                     "<cell list=\"L\" list_cap=\"a\" concept=\"c:A\"/>"
                                     "<cell list=\"L\" list_cap=\"b\" concept=\"c:B\" taxis_1=\"x:T\"/>"
                                     "<cell concept=\"c:C\"/>"
                                     "</cells><lists><list id=\"L\"><item> 1=один </item><item/>"
                                     "<item>2=два</item></list></lists></fastgrid>");
  TListsParser parser(file);
  EXPECT_EQ(parser.Lists().FindNode("L")->GetStrings()->Text(), "1=один\r\n2=два\r\n");
  EXPECT_EQ(parser.Concepts().FindNode("L")->GetChildren()->GetValue("id"), "c:B");
  EXPECT_EQ(parser.Concepts().FindNode("L")->GetChildren()->GetValue("caption"), "b");
  EXPECT_EQ(parser.Axes().FindNode("L")->GetChildren()->GetValue("id"), "x:T");
  EXPECT_EQ(TListsParser(dir.File("missing.xmlm")).Lists().Count(), 0);
}

}  // namespace
}  // namespace tarq
