// The member dictionary of an open axis: its sources and their merging, the
// keys it accepts, the pick list with members added there, the pause before
// a new load; and, against the runtime of this build, the members a report
// saved listed for the demo form's counterparty axis, a chosen one landing
// in the key cell with its attribute column.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dicts/dictform.h"
#include "grid/dictionary.h"
#include "grid/typededitors.h"
#include "repgrid/taxismembers.h"
#include "tests/repgrid/demoruntime.h"

namespace tarq {
namespace {

// The runtime's answers by axis and concept; every request is kept.
struct TFakeRuntime {
  std::map<std::string, std::vector<std::string>> Answers;
  std::vector<std::string> Requests;

  TXBRLTaxisDict::TMemberLister Lister() {
    return [this](TStringList& members, const std::string& axis, const TStringList& maps,
                  const std::string& conceptName) {
      Requests.push_back(axis + "|" + conceptName + "|" + maps.CommaText());
      for (const std::string& line : Answers[axis + "|" + conceptName]) members.Add(line);
      return true;
    };
  }
};

class TaxisDictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDictionaryRegistry();
    dict = std::make_unique<TXBRLTaxisDict>();
    dict->Lister = runtime.Lister();
    dict->Clock = [this] { return now; };
  }
  void TearDown() override {
    dict.reset();
    SetDictFormRunner(nullptr);
    FreeDictionaryRegistry();
  }

  std::string Check(const std::string& key) {
    TStringList fields;
    if (!dict->CheckValue("ax.taxis", 1, false, fields, key)) return "false";
    while (fields.Count() > 0 && fields[fields.Count() - 1].empty()) fields.Delete(fields.Count() - 1);
    return "true:" + fields.CommaText();
  }
  std::vector<std::string> Filled() {
    TStringList list;
    dict->FillList("ax.taxis", 1, list);
    return ListLines(list);
  }

  TFakeRuntime runtime;
  std::unique_ptr<TXBRLTaxisDict> dict;
  TDateTime now = 46000.5;
  static constexpr double kSecond = 1.0 / 86400;
};

TEST_F(TaxisDictTest, RegistersUnderTheAxisNameWhileItHasOne) {
  std::shared_ptr<IFastDictionary> found;
  dict->SetTaxis("dem:A");
  ASSERT_TRUE(FindDictionary("dem:A.taxis", found));
  dict->SetTaxis("dem:B");
  EXPECT_FALSE(FindDictionary("dem:A.taxis", found));
  EXPECT_TRUE(FindDictionary("dem:B.taxis", found));
  dict.reset();
  EXPECT_FALSE(FindDictionary("dem:B.taxis", found));
}

TEST_F(TaxisDictTest, WithoutOptionsItListsItsOwnAxisAndAcceptsAnyKey) {
  runtime.Answers["ax|"] = {"m1=m1", "m2=m2"};
  dict->SetTaxis("ax");
  EXPECT_EQ(Check("anything"), "true:");
  EXPECT_TRUE(runtime.Requests.empty());
  EXPECT_EQ(Filled(), (std::vector<std::string>{"m1=m1", "m2=m2"}));
  EXPECT_EQ(runtime.Requests, (std::vector<std::string>{"ax||"}));
}

TEST_F(TaxisDictTest, KeysAreLookedUpOnlyWithAttributeColumns) {
  runtime.Answers["|dem:Amount"] = {"m1=7701\tМосква", "m2=7702"};
  dict->SetTaxis("ax");
  dict->SetOptions("0_taxisConcept=dem:Amount,0_map1=dem:TaxId,0_map2=dem:City");
  EXPECT_EQ(Check("m1"), "true:m1,7701,Москва");
  EXPECT_EQ(Check("m2"), "true:m2,7702");
  EXPECT_EQ(Check("m3"), "false");
  // An empty key or "НП" passes unless a key is required.
  EXPECT_EQ(Check(""), "true:");
  EXPECT_EQ(Check("НП"), "true:");
  dict->SetOptions(dict->GetOptions() + ",required=1");
  EXPECT_EQ(Check("НП"), "false");
  // The source without an axis of its own: its concept only.
  ASSERT_FALSE(runtime.Requests.empty());
  EXPECT_EQ(runtime.Requests[0], "|dem:Amount|dem:TaxId,dem:City");
}

TEST_F(TaxisDictTest, LaterSourcesOnlyFillGapsAndCanRemoveMembers) {
  runtime.Answers["ax|"] = {"m1=A\t\t", "m2=X", "gone=G"};
  runtime.Answers["bx|dem:C"] = {"m1=\tB\t", "m3=", "m4=\tY", "gone"};
  dict->SetTaxis("ax");
  dict->SetOptions("0_map1=@,0_map3=dem:Z,1_taxis=bx,1_taxisConcept=dem:C,1_map2=dem:B");
  EXPECT_EQ(Filled(), (std::vector<std::string>{"m1=A\tB\t", "m2=X", "m4=\tY"}));
  // Empty map entries at the end are not sent; those between are.
  EXPECT_EQ(runtime.Requests, (std::vector<std::string>{"ax||@,,dem:Z", "bx|dem:C|,dem:B"}));
}

TEST_F(TaxisDictTest, AfterResetTheMembersComeBackOnlyTwentySecondsLater) {
  runtime.Answers["ax|"] = {"m1=m1"};
  dict->SetTaxis("ax");
  EXPECT_EQ(Filled().size(), 1u);
  dict->Reset();
  now += 19 * kSecond;
  EXPECT_TRUE(Filled().empty());
  now += 2 * kSecond;
  EXPECT_EQ(Filled().size(), 1u);
  // Loaded members are kept: no new request.
  now += 60 * kSecond;
  Filled();
  EXPECT_EQ(runtime.Requests.size(), 2u);
}

TEST_F(TaxisDictTest, PickListOverTheMembersAddsWhatTheUserTypes) {
  runtime.Answers["ax|"] = {"m1=Альфа", "m2=Бета"};
  dict->SetTaxis("ax");
  // Comma text: an item with a blank is quoted.
  dict->SetOptions("0_map1=dem:Name,\"0_showInfo=Выберите контрагента\"");
  std::vector<std::string> shown;
  std::string typed = "m9";
  SetDictFormRunner([&](TDictForm& form) {
    shown = ListLines(form.Lines());
    shown.push_back(form.Caption + "|" + form.Info + "|" + (form.AllowAdd ? "add" : "no add") + "|" +
                    form.ResultKey());
    return form.AddValue(typed);
  });
  std::string key = "m2";
  ASSERT_TRUE(dict->SelectValue("ax.taxis", 1, "Контрагент", key));
  EXPECT_EQ(key, "m9");
  EXPECT_EQ(shown, (std::vector<std::string>{"m1=Альфа", "m2=Бета", "Контрагент|Выберите контрагента|add|m2"}));
  EXPECT_EQ(Check("m9"), "true:m9,m9");

  dict->SetOptions("0_map1=dem:Name,0_disableListEdit=1");
  SetDictFormRunner([&](TDictForm& form) {
    EXPECT_FALSE(form.AllowAdd);
    return false;
  });
  EXPECT_FALSE(dict->SelectValue("ax.taxis", 1, "", key));
  EXPECT_EQ(key, "m9");
}

// ---- Against the runtime of this build ---------------------------------------------------------

constexpr char kAxis[] = "dem:CounterpartyAxis";

class TaxisDictRuntimeTest : public DemoRuntimeTest {
 protected:
  void SetUp() override {
    DemoRuntimeTest::SetUp();
    CreateDictionaryRegistry();
  }
  void TearDown() override {
    members.reset();
    SetDictFormRunner(nullptr);
    FreeDictionaryRegistry();
    DemoRuntimeTest::TearDown();
  }

  // Row 5 and its clone filled with two counterparties, saved as the
  // report's data.
  void SaveCounterparties() {
    OpenDemoForm("RCV", "rcv.xmlm");
    grid->DuplicateRows(6, 5, 5, 0);
    grid->RowAxis().SetOid(6, "2");
    const char* const rows[][3] = {{"ООО Вектор", "7701234567", "1500"}, {"АО Альфа", "7709876543", "900"}};
    for (int i = 0; i < 2; ++i)
      for (int c = 0; c < 3; ++c) Cell(c + 1, 5 + i).SetText(rows[i][c]);
    SaveCells("RCV");
  }

  std::unique_ptr<TXBRLTaxisDict> members;
};

TEST_F(TaxisDictRuntimeTest, MembersSavedInTheRuntimeAreOfferedAndAChosenOneLandsInTheCell) {
  SaveCounterparties();

  // A new, empty form whose key cells the owner binds to the axis's
  // dictionary, with the tax id as attribute column.
  OpenDemoForm("RCV", "rcv.xmlm");
  ASSERT_EQ(grid->GetMaxRow(), 6);
  grid->SetTaxisDictionary(kAxis, "0_taxisConcept=dem:ReceivableAmount,0_taxis=dem:CounterpartyAxis,"
                                  "0_map1=dem:CounterpartyTaxId",
                           "@;dem:CounterpartyTaxId");
  TXBRLRepRange& key = Cell(1, 5);
  ASSERT_EQ(key.GetList(), "dem:CounterpartyAxis.taxis");
  members = std::make_unique<TXBRLTaxisDict>();
  members->Lister = [this](TStringList& lines, const std::string& axis, const TStringList& maps,
                           const std::string& conceptName) {
    return server->ListTaxisMembers(lines, axis, conceptName, maps, place);
  };
  members->SetTaxis(kAxis);
  members->SetOptions(key.GetListOptions());

  std::shared_ptr<IFastDictionary> found;
  ASSERT_TRUE(grid->FindDictionary(key.GetList(), found));
  TStringList list;
  found->FillList(key.GetList(), 1, list);
  list.Sort();
  EXPECT_EQ(ListLines(list), (std::vector<std::string>{"АО Альфа=7709876543", "ООО Вектор=7701234567"}));

  // The user picks АО Альфа through the key cell's button.
  SetDictFormRunner([](TDictForm& form) {
    for (size_t i = 0; i < form.Rows().size(); ++i)
      if (form.RowAt(static_cast<int>(i)).Key == "АО Альфа") form.Click(static_cast<int>(i));
    return form.ResultKey() == "АО Альфа";
  });
  IFastInplaceEditor* editor = grid->ShowEditor(1, 5);
  ASSERT_NE(editor, nullptr);
  auto* button = dynamic_cast<IFastButtonEditor*>(editor);
  ASSERT_NE(button, nullptr);
  button->ClickButton();
  grid->HideEditor();
  EXPECT_EQ(Cell(1, 5).GetText(), "АО Альфа");
  EXPECT_EQ(Cell(2, 5).GetText(), "7709876543");
  EXPECT_FALSE(Cell(1, 5).IsInvalid());
  // A counterparty the data does not know is not accepted.
  Cell(1, 5).SetText("ЗАО Неизвестное");
  EXPECT_TRUE(Cell(1, 5).IsInvalid());
}

TEST_F(TaxisDictRuntimeTest, TwoWindowsShareTheAxisDictionaryUntilTheLastOfThemCloses) {
  SaveCounterparties();
  constexpr char kOptions[] = "0_taxisConcept=dem:ReceivableAmount,0_taxis=dem:CounterpartyAxis,"
                              "0_map1=dem:CounterpartyTaxId";
  const std::string id = std::string(kAxis) + ".taxis";
  // Each window binds its key cells to the axis's dictionary and makes one
  // when it finds none, as the editing window does.
  int made = 0;
  const auto open = [&](TXBRLRepGrid& page) {
    page.SetTaxisDictionary(kAxis, kOptions, "@;dem:CounterpartyTaxId");
    page.OnLoadDictionary = [&](TXBRLRepGrid&, const std::string& dictId, const std::string& options,
                                const std::string&, const std::string&, std::shared_ptr<IFastDictionary>& loaded) {
      ++made;
      auto dict = std::make_shared<TXBRLTaxisDict>();
      dict->Lister = [this](TStringList& lines, const std::string& axis, const TStringList& maps,
                            const std::string& conceptName) {
        return server->ListTaxisMembers(lines, axis, conceptName, maps, place);
      };
      dict->SetOptions(options);
      dict->SetTaxis(dictId.substr(0, dictId.size() - 6));
      loaded = dict;
    };
    page.LoadDictionaries("");
  };

  OpenDemoForm("RCV", "rcv.xmlm");
  std::unique_ptr<TXBRLRepGrid> first = std::move(grid);
  open(*first);
  OpenDemoForm("RCV", "rcv.xmlm");
  open(*grid);
  EXPECT_EQ(made, 1);
  ASSERT_EQ(grid->LoadedDictionaries.size(), 1u);
  EXPECT_EQ(grid->LoadedDictionaries[0], first->LoadedDictionaries[0]);

  // The window that made it closes; the other still checks its keys and
  // fills the tax id from it.
  first.reset();
  std::shared_ptr<IFastDictionary> found;
  ASSERT_TRUE(FindDictionary(id, found));
  Cell(1, 5).SetText("АО Альфа");
  EXPECT_FALSE(Cell(1, 5).IsInvalid());
  EXPECT_EQ(Cell(2, 5).GetText(), "7709876543");
  Cell(1, 5).SetText("ЗАО Неизвестное");
  EXPECT_TRUE(Cell(1, 5).IsInvalid());

  // With the last window the dictionary goes, and so does its entry.
  grid.reset();
  EXPECT_FALSE(FindDictionary(id, found));
}

}  // namespace
}  // namespace tarq
