// The report grid's own dictionaries ("YesNo" and the lists section), the
// choice between them and registered ones, pasted texts turned into keys,
// cell commands, open-axis bindings and the root attributes of form files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/dictionary.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "repgrid/griddicts.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// Each test gets a fresh dictionary registry and a grid whose lists section holds V (three items,
// where 02 has only a key), EMPTY (no items) and W (one item); fields of an item are split on "=",
// so "01=Рубль=RUB" gives key 01, text Рубль and a third field RUB.
class GridDictsTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    // The registry has to exist before a test calls RegisterDictionary. TearDown frees it before
    // the base fixture tears the grid down.
    CreateDictionaryRegistry();
    grid->SetLists("[V]\r\n01=Рубль=RUB\r\n02\r\n03=Евро\r\n[EMPTY]\r\n[W]\r\nA=Первый");
  }
  void TearDown() override {
    FreeDictionaryRegistry();
    RepGridTest::TearDown();
  }

  // CheckValue's answer: "false" or the fields joined by "|".
  std::string Check(const std::string& id, int column, const std::string& value) {
    TStringList fields;
    if (!grid->CheckValue(id, column, false, fields, value)) return "false";
    std::string text;
    for (int i = 0; i < fields.Count(); ++i) text += (i ? "|" : "") + fields[i];
    return text;
  }
};

// The column chooses the field that is matched: 1 is the key, 2 the text and 3 the third field.
// For YesNo, "д" and "Y" both give 1|Да, while the text "Да" itself and an empty value give 0|-.
TEST_F(GridDictsTest, CheckValueOfYesNoAndOfTheLists) {
  const struct {
    const char* Id;
    int Column;
    const char* Value;
    const char* Expected;
  } cases[] = {
      {"YesNo", 1, "д", "1|Да"},
      {"YesNo", 1, "Y", "1|Да"},
      {"YesNo", 1, "Да", "0|-"},
      {"YesNo", 1, "", "0|-"},
      // By key, by a text column, not found.
      {"V", 1, "01", "01|Рубль|RUB"},
      {"V", 2, "Рубль", "01|Рубль|RUB"},
      {"V", 3, "RUB", "01|Рубль|RUB"},
      {"V", 2, "Евро", "03|Евро"},
      {"V", 2, "Доллар", "false"},
      {"V", 3, "Евро", "false"},
      // A key alone is its own text.
      {"V", 1, "02", "02|02"},
      {"V", 2, "02", "02|02"},
      {"V", 3, "02", "false"},
      // Empty values: five empty fields for a known list, even an empty one.
      {"V", 1, "", "||||"},
      {"EMPTY", 1, "", "||||"},
      {"NONE", 1, "", "false"},
      {"NONE", 1, "01", "false"},
  };
  // The trace names the id, column and value of a failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Id) + " " + std::to_string(c.Column) + " " + c.Value);
    EXPECT_EQ(Check(c.Id, c.Column, c.Value), c.Expected);
  }
}

// Column -1 gives each item's line as written. Column n gives each item's nth field, with an empty
// string where an item has none (V column 3: RUB, "", ""). YesNo has no third column, so that case
// gives an empty list.
TEST_F(GridDictsTest, FillListByColumn) {
  const struct {
    const char* Id;
    int Column;
    std::vector<std::string> Expected;
  } cases[] = {
      {"YesNo", 1, {"0", "1"}},
      {"YesNo", 2, {"Нет", "Да"}},
      {"YesNo", 3, {}},
      {"V", -1, {"01=Рубль=RUB", "02", "03=Евро"}},
      {"V", 1, {"01", "02", "03"}},
      {"V", 3, {"RUB", "", ""}},
      {"EMPTY", -1, {}},
      {"W", 2, {"Первый"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Id) + " " + std::to_string(c.Column));
    TStringList list;
    grid->FillList(c.Id, c.Column, list);
    EXPECT_EQ(ListLines(list), c.Expected);
  }
}

// SetLists replaces the whole section. The old V items such as 01 stop matching at once, and the
// new 04 matches at once.
TEST_F(GridDictsTest, ChangedListsAndTheirTextsAreSeenAtOnce) {
  EXPECT_EQ(Check("V", 1, "04"), "false");
  grid->SetLists("[V]\r\n04=Фунт");
  EXPECT_EQ(Check("V", 1, "04"), "04|Фунт");
  EXPECT_EQ(Check("V", 1, "01"), "false");
  // The owner may replace the text an item gives.
  grid->onGetDictText = [](TXBRLRepGrid&, const std::string& list, const std::string& value, std::string& text) {
    text = list + ":" + value + ":" + text;
  };
  EXPECT_EQ(Check("V", 2, "Фунт"), "04|V:Фунт:Фунт");
}

// The grid serves its own lists as an IFastDictionary. An unknown id returns false and leaves
// found null.
TEST_F(GridDictsTest, RegisteredDictionariesComeFirstAndOwnOnesCanBeTurnedOff) {
  std::shared_ptr<IFastDictionary> found;
  for (const char* id : {"YesNo", "V", "EMPTY"}) {
    EXPECT_TRUE(grid->FindDictionary(id, found)) << id;
    EXPECT_EQ(found.get(), static_cast<IFastDictionary*>(grid.get()));
  }
  EXPECT_FALSE(grid->FindDictionary("NONE", found));
  EXPECT_EQ(found, nullptr);

  // With own dictionaries off, YesNo and V are not found until one is registered. The registered
  // one is then returned whether or not the flag is set again.
  grid->NoOwnDictionaries = true;
  EXPECT_FALSE(grid->FindDictionary("YesNo", found));
  EXPECT_FALSE(grid->FindDictionary("V", found));
  auto registered = std::make_shared<TXBRLRepGrid>();
  RegisterDictionary("YesNo", registered);
  EXPECT_TRUE(grid->FindDictionary("YesNo", found));
  EXPECT_EQ(found.get(), static_cast<IFastDictionary*>(registered.get()));
  grid->NoOwnDictionaries = false;
  EXPECT_TRUE(grid->FindDictionary("YesNo", found));
  EXPECT_EQ(found.get(), static_cast<IFastDictionary*>(registered.get()));
  UnregisterDictionary("YesNo");
}

// The cell is designed as a list cell bound to V, then switched to work mode so pasting goes
// through the list.
TEST_F(GridDictsTest, PastedItemTextBecomesItsKeyAndPickingGoesThroughTheOwner) {
  TXBRLARange& cell = Design(1, 1, itList, "dem:Currency");
  cell.SetList("V");
  cell.SetDictMap("@;*");
  grid->SetWorkMode(wmWork);
  std::string result;
  // The pasted text Рубль matches item 01 by its text, so the key 01 is what is stored and
  // returned.
  Cell(1, 1).PasteValue("Рубль", pmText, result);
  EXPECT_EQ(result, "01");
  EXPECT_EQ(Cell(1, 1).GetText(), "01");
  EXPECT_FALSE(Cell(1, 1).IsInvalid());
  // Neither key nor text: stored as it is and marked by the cell's check.
  Cell(1, 1).PasteValue("Злотый", pmText, result);
  EXPECT_EQ(Cell(1, 1).GetText(), "Злотый");
  EXPECT_TRUE(Cell(1, 1).IsInvalid());

  std::vector<std::string> offered;
  // The owner receives the full item lines, the list id, the current key and the caption, and
  // writes the chosen key back through key.
  grid->OnSelectFromList = [&](TXBRLRepGrid&, const std::string& id, TStringList& items, std::string& key,
                               const std::string& caption) {
    offered = ListLines(items);
    offered.push_back(id + "/" + key + "/" + caption);
    key = "03";
  };
  std::string key = "01";
  EXPECT_TRUE(grid->SelectValue("V", 1, "Валюта", key));
  EXPECT_EQ(key, "03");
  EXPECT_EQ(offered, (std::vector<std::string>{"01=Рубль=RUB", "02", "03=Евро", "V/01/Валюта"}));
  grid->OnSelectFromList = nullptr;
  // With no handler, SelectValue still returns true and leaves the key as it was (03).
  EXPECT_TRUE(grid->SelectValue("V", 1, "", key));
  EXPECT_EQ(key, "03");
}

// ---- Cell commands ------------------------------------------------------------------------

TEST_F(GridDictsTest, ShowCommandTogglesTaggedRowsAndColumnsAndReachesTheOwner) {
  // Row 6 and column 4 are tagged "extra". The command suffix EXTRA reaches them even though its
  // case differs.
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  grid->RepRow(6)->VisibleText = "extra";
  grid->RepCol(4)->VisibleText = "extra";
  std::vector<std::string> heard;
  // Every command is passed on to the owner, including the two show commands the grid itself
  // handles.
  grid->OnCellCommand = [&](TXBRLRepGrid&, TXBRLRepRange&, const std::string& command) { heard.push_back(command); };
  ASSERT_FALSE(grid->RepRow(6)->GetVisible());
  grid->DoCellCommand("sh_EXTRA", Cell(1, 5));
  EXPECT_TRUE(grid->RepRow(6)->GetVisible());
  EXPECT_TRUE(grid->RepCol(4)->GetVisible());
  grid->DoCellCommand("sh_EXTRA", Cell(1, 5));
  EXPECT_FALSE(grid->RepRow(6)->GetVisible());
  EXPECT_FALSE(grid->RepCol(4)->GetVisible());
  grid->DoCellCommand("open_card", Cell(1, 5));
  EXPECT_EQ(heard, (std::vector<std::string>{"sh_EXTRA", "sh_EXTRA", "open_card"}));
}

TEST_F(GridDictsTest, RowCommandsOfOpenAxisItems) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  bool heard = false;
  grid->OnCellCommand = [&](TXBRLRepGrid&, TXBRLRepRange&, const std::string&) { heard = true; };
  Cell(1, 5).SetText("ООО Вектор");
  // The form starts with 6 rows. Inserting after row 5 makes 7, and inserting before row 5 makes
  // 8, which pushes ООО Вектор down to row 6.
  grid->DoCellCommand("ins_line_after", Cell(1, 5));
  ASSERT_EQ(grid->GetMaxRow(), 7);
  Cell(1, 6).SetText("АО Альфа");
  grid->DoCellCommand("ins_line_before", Cell(1, 5));
  ASSERT_EQ(grid->GetMaxRow(), 8);
  EXPECT_EQ(Cell(1, 6).GetText(), "ООО Вектор");
  grid->DoCellCommand("clear_line", Cell(1, 6));
  EXPECT_EQ(Cell(1, 6).GetText(), "");
  // Deleting is one undo step with the clearing before it.
  grid->DoCellCommand("del_line", Cell(1, 7));
  ASSERT_EQ(grid->GetMaxRow(), 7);
  EXPECT_EQ(Cell(1, 6).GetText(), "");
  grid->Undo();
  ASSERT_EQ(grid->GetMaxRow(), 8);
  EXPECT_EQ(Cell(1, 7).GetText(), "АО Альфа");
  // The line commands are handled by the grid alone and never reach OnCellCommand.
  EXPECT_FALSE(heard);
}

// ---- Open-axis bindings -----------------------------------------------------------------

TEST_F(GridDictsTest, OpenAxisKeyCellsAreBoundToTheMemberDictionaryOrAList) {
  Load("rcv.xmlm");
  // Key cells of the axis become dictionary buttons on the list "<axis>.taxis", taking the given
  // options and map. The binding is also recorded in TaxisBindings under the axis name.
  grid->SetTaxisDictionary("dem:CounterpartyAxis", "0_map1=@", "@;dem:CounterpartyTaxId");
  TXBRLRepRange& key = Cell(1, 5);
  EXPECT_EQ(key.ItemType(), itDictButton);
  EXPECT_EQ(key.GetList(), "dem:CounterpartyAxis.taxis");
  EXPECT_EQ(key.GetListOptions(), "0_map1=@");
  EXPECT_EQ(key.GetDictMap(), "@;dem:CounterpartyTaxId");
  // Cells of concepts are not the axis's.
  EXPECT_EQ(Cell(3, 5).ItemType(), itInteger);
  EXPECT_EQ(grid->TaxisBindings.FindNode("dem:CounterpartyAxis")->GetChildren()->GetValue("list"),
            "dem:CounterpartyAxis.taxis");

  // A concept bound to a list; the binding is kept through a reload.
  grid->SetTaxisList("dem:CounterpartyTaxId", "INN", "@");
  EXPECT_EQ(Cell(2, 5).ItemType(), itDictButton);
  EXPECT_EQ(Cell(2, 5).GetList(), "INN");
  // The bindings live in the grid, not in the form, so reloading the form applies them again.
  grid->LoadFromXMLFile(DemoForm("rcv.xmlm"));
  EXPECT_EQ(Cell(2, 5).GetList(), "INN");
  EXPECT_EQ(Cell(1, 5).GetList(), "dem:CounterpartyAxis.taxis");
  EXPECT_EQ(Cell(1, 5).GetListOptions(), "0_map1=@");
  // Empty names bind nothing.
  grid->SetTaxisList("", "X", "@");
  EXPECT_EQ(grid->TaxisBindings.Count(), 2);
  grid->Clear();
  EXPECT_EQ(grid->TaxisBindings.Count(), 0);
}

// ---- Root attributes -------------------------------------------------------------------------

TEST_F(GridDictsTest, RootAttributesReadBackAndAreWrittenNamespacesFirst) {
  // The xmlns declaration fills the namespace list and both prefix maps. The model attribute's
  // &amp; is decoded, so modelId is R&D.
  grid->LoadFromXMLString(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
      "<fastgrid from_col=\"1\" to_col=\"1\" from_row=\"1\" to_row=\"1\" model=\"R&amp;D\" "
      "xmlns:dem=\"http://www.tarq.example/xbrl/demo\">\r\n<cells>\r\n</cells>\r\n</fastgrid>\r\n");
  EXPECT_EQ(ListLines(grid->GetNamespaces()), (std::vector<std::string>{"dem=http://www.tarq.example/xbrl/demo"}));
  EXPECT_EQ(grid->modelId, "R&D");
  EXPECT_EQ(grid->NamespaceByPrefix.GetValue("dem"), "http://www.tarq.example/xbrl/demo");
  EXPECT_EQ(grid->PrefixByNamespace.GetValue("http://www.tarq.example/xbrl/demo"), "dem");

  TMemoryStream stream;
  // The fragment is written in windows-1251 and is turned into UTF-8 before searching. The checks
  // require the namespace attribute to come before model, and both to sit inside the root tag's
  // opening '>'.
  grid->SaveFragment(stream, TRect{1, 1, grid->GetMaxCol(), grid->GetMaxRow()}, false);
  const std::string saved =
      Cp1251ToUtf8(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
  const size_t root = saved.find("<fastgrid ");
  const size_t ns = saved.find(" xmlns:dem=\"http://www.tarq.example/xbrl/demo\"", root);
  const size_t model = saved.find(" model=\"R&amp;D\"", root);
  ASSERT_NE(ns, std::string::npos) << saved;
  ASSERT_NE(model, std::string::npos) << saved;
  EXPECT_LT(ns, model);
  EXPECT_LT(model, saved.find('>', root));

  // A form that declares no namespaces leaves the grid none.
  grid->LoadFromXMLString(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
      "<fastgrid from_col=\"1\" to_col=\"1\" from_row=\"1\" to_row=\"1\">\r\n<cells>\r\n</cells>\r\n</fastgrid>\r\n");
  // Reloading a form without xmlns attributes drops the namespaces of the earlier form.
  EXPECT_EQ(grid->GetNamespaces().Count(), 0);
}

}  // namespace
}  // namespace tarq
