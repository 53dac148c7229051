// Group operations worked by the editing window's parts without a window,
// against the real runtime: a model recalculated and saved (an open
// window's unsaved edits with it), the numeric
// zeros of a part cleared and nothing else, a part whose model another
// client holds passed over with the warning and left as it was, the
// program's own locks (held, or just let go) in no run's way, and a page
// whose open axes fail their check left unsaved while the run goes on; and
// the program's own writers (these runs and the transfer) passing over a
// model an editing window here holds with unsaved changes, or one sharing
// facts with it.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/instance.h"
#include "editor/groups/groupoperations.h"
#include "editor/recalculation.h"
#include "editor/dialogs/taxisdupform.h"
#include "editor/groups/transferdata.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "repgrid/relations.h"
#include "runtime/facade.h"
#include "runtime/storecutshort.h"
#include "runtime/taxisrelations.h"
#include "tests/editor/democells.h"
#include "tests/editor/editformenv.h"
#include "tests/editor/instancefacts.h"
#include "tests/editor/linkedconfig.h"
#include "tests/editor/textlines.h"
#include "tests/runtime/sqlitehold.h"

namespace tarq {
namespace {

using test::Lines;

using test::kValueCol;

class GroupRunEndToEnd : public test::EditFormEnvironment {
 protected:
  void SetUp() override {
    EditFormEnvironment::SetUp();
    oldInterval_ = SetRecalcPollInterval(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    SetRecalcPollInterval(oldInterval_);
    EditFormEnvironment::TearDown();
  }

  // The balance sheet's cells (row, text) of the column "На отчетную дату"
  // stored for the model.
  void StoreBalance(const std::vector<std::pair<int, const char*>>& cells) {
    TXBRLRepGrid grid;
    registry_->PrepareModelGrid(grid, "BAL", false, false);
    registry_->LoadModelData(grid);
    for (const auto& [row, text] : cells) grid.RangeAt(TPoint{kValueCol, row}, true)->SetText(text);
    ASSERT_TRUE(registry_->SaveModelData(grid, true));
  }

  Lines StoredColumn(const std::vector<int>& rows) {
    Lines texts;
    for (int row : rows) texts.push_back(StoredText("BAL", kValueCol, row));
    return texts;
  }

  IReportPart::TStatusEvent Status() {
    return [this](TXBRLRepGrid*, const std::string& text) { statuses_.push_back(text); };
  }

  std::chrono::milliseconds oldInterval_{};
};

TEST_F(GroupRunEndToEnd, AModelIsRecalculatedAndSaved) {
  StoreBalance({{7, "100"}, {8, "20"}, {9, "30"}, {10, "5"}, {11, "999"}, {13, "40"}, {15, "55"}});
  registry_->RecalculateModel("FIN", Status());
  EXPECT_EQ(StoredColumn({7, 11, 13, 16}), (Lines{"100", "155", "40", "95"}));
  // The part made for the run took the model's locks and gave them back.
  const Lines locks = Commands({"LOCK", "UNLOCK"});
  ASSERT_EQ(locks.size(), 2u) << locks.size();
  EXPECT_EQ(locks[0], "LOCK $BAL\t$PNL");
  EXPECT_EQ(locks[1], "UNLOCK $BAL\t$PNL");
  TStringList held;
  ASSERT_TRUE(facade_->GetLocks(held));
  EXPECT_EQ(held.IndexOfName("$BAL"), -1) << held.Text();
}

TEST_F(GroupRunEndToEnd, AnOpenWindowsUnsavedEditsAreRecalculatedAndSavedNotReloadedOver) {
  StoreBalance({{7, "100"}, {8, "20"}, {9, "30"}, {10, "5"}});
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  Type(part->Page(0), kValueCol, 7, "300");
  ASSERT_TRUE(part->Modified());
  registry_->RecalculateModel("FIN", Status());
  EXPECT_EQ(part->Page(0).RangeAt(TPoint{kValueCol, 7}, true)->GetText(), "300");
  EXPECT_EQ(StoredColumn({7, 11}), (Lines{"300", "355"}));
  EXPECT_FALSE(part->Modified());
}

TEST_F(GroupRunEndToEnd, ClearingZerosRemovesTheNumericZerosOnly) {
  StoreBalance({{2, "0"}, {7, "100"}, {8, "0"}, {9, "-"}, {10, "0"}, {13, "40"}});
  registry_->ClearZeroNumerics("FIN", Status());
  EXPECT_EQ(StoredText("BAL", kValueCol, 2), "0");
  EXPECT_EQ(StoredColumn({7, 8, 9, 10, 13}), (Lines{"100", "", "", "", "40"}));
}

TEST_F(GroupRunEndToEnd, APartWhoseModelAnotherClientHoldsIsPassedOver) {
  StoreBalance({{7, "100"}, {8, "0"}});
  const std::string place = configuration_->GetDataFileName();
  ASSERT_TRUE(facade_->Server().Lock("$BAL", "pc2/bob", place));
  Commands();
  registry_->ClearZeroNumerics("FIN", Status());
  EXPECT_EQ(messages_, Lines{std::string("Предупреждение|") + kUpdateLocked + "\r\nBAL используется pc2/bob"});
  EXPECT_TRUE(Commands({"LOCK", "UNLOCK", "DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}).empty());
  EXPECT_EQ(StoredColumn({7, 8}), (Lines{"100", "0"}));

  // Once he lets it go, the next run clears the zero, whether the locks
  // table has caught up with him or not.
  ASSERT_TRUE(facade_->Server().Unlock("$BAL", place));
  messages_.clear();
  registry_->ClearZeroNumerics("FIN", Status());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(StoredColumn({7, 8}), (Lines{"100", ""}));
}

// Another client takes a model after the run read the locks and before its
// LOCK arrives: the LOCK's refusal passes the part over as the check does.
TEST_F(GroupRunEndToEnd, AModelTakenJustBeforeTheRunsLockPassesThePartOver) {
  StoreBalance({{7, "100"}, {8, "20"}, {9, "30"}, {10, "5"}, {11, "999"}});
  const std::string place = configuration_->GetDataFileName();
  TtarqXBRLServer other;
  bool taken = false;
  client_->SetAnswer([&](const std::string& name) -> std::unique_ptr<TArgsReader> {
    if (name == "LOCK" && !taken) taken = other.Lock("$BAL", "pc2/bob", place);
    return nullptr;
  });
  Commands();
  registry_->RecalculateModel("FIN", Status());
  client_->SetAnswer({});
  ASSERT_TRUE(taken);
  EXPECT_EQ(messages_, Lines{std::string("Предупреждение|") + kUpdateLocked + "\r\nBAL используется pc2/bob"});
  // What LOCK granted is let go at once, and nothing was computed or written.
  EXPECT_EQ(Commands({"LOCK", "UNLOCK", "CALCULATE", "DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}),
            (Lines{"LOCK $BAL\t$PNL", "UNLOCK $PNL"}));
  EXPECT_EQ(StoredColumn({7, 11}), (Lines{"100", "999"}));
  TStringList held;
  ASSERT_TRUE(facade_->GetLocks(held));
  EXPECT_EQ(held.Text(), "$BAL=pc2/bob\r\n");
  ASSERT_TRUE(other.Unlock("$BAL", place));
}

TEST_F(GroupRunEndToEnd, TheProgramsOwnLocksAreInNoRunsWay) {
  StoreBalance({{7, "100"}, {8, "0"}});
  const std::string owner = configuration_->GetOwnerName();

  // Locks taken and let go together, as a transfer or an earlier run does:
  // the table is right at once, even when its refresh caught them held.
  ASSERT_TRUE(facade_->Lock("$BAL\t$PNL"));
  ASSERT_EQ(registry_->GetLockHolder("BAL"), owner);
  ASSERT_TRUE(facade_->Unlock("$BAL\t$PNL"));
  EXPECT_EQ(registry_->GetLockHolder("BAL"), "");
  EXPECT_EQ(registry_->GetLockHolder("PNL"), "");
  registry_->ClearZeroNumerics("FIN", Status());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(StoredColumn({7, 8}), (Lines{"100", ""}));

  // A model this program holds is worked on and stays held; only the
  // others are locked for the run.
  StoreBalance({{8, "0"}});
  ASSERT_TRUE(facade_->Lock("$BAL"));
  Commands();
  registry_->ClearZeroNumerics("FIN", Status());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(StoredColumn({7, 8}), (Lines{"100", ""}));
  EXPECT_EQ(Commands({"LOCK", "UNLOCK"}), (Lines{"LOCK $PNL", "UNLOCK $PNL"}));
  TStringList held;
  ASSERT_TRUE(facade_->GetLocks(held));
  EXPECT_EQ(held.Values("$BAL"), owner) << held.Text();
  EXPECT_EQ(held.IndexOfName("$PNL"), -1) << held.Text();
  ASSERT_TRUE(facade_->Unlock("$BAL"));
}

// Another program takes the data file (as a writer does, BEGIN IMMEDIATE)
// before the group recalculation's first model or just after it: the run
// stops where the store refused it and says so, naming what it did and
// what it left, which stays checked for the next run.
TEST_F(GroupRunEndToEnd, ARecalculationTheStoreCutsShortSaysWhatItDidAndWhatIsLeft) {
  const std::string busy = std::string("Операция прервана: хранилище данных занято другим процессом.\r\n");
  const std::string tail = std::string("\r\n") + kGroupCutShortTodo + "\r\nОтвет хранилища: " + kBusyDatabaseText;
  const std::string fin = "Бухгалтерская отчетность (FIN)";
  const std::string rcv = "Расшифровка дебиторской задолженности (RCV)";
  struct TCase {
    // The run's command before which the file is taken, and its count.
    const char* holdAt;
    int count;
    std::string said;
    Lines entries;
    const char* stored;  // the balance's receivables total afterwards
    // Left held: the locks the busy store would not take back, which
    // lapse with their lifetime.
    const char* locksLeft;
  };
  const TCase cases[] = {
      {"LOCK", 1, busy + "Выполнено: ничего\r\nНе выполнено: " + fin + ", " + rcv + tail, {"FIN+", "RCV+"}, "999", ""},
      {"LOCK", 2, busy + "Выполнено: " + fin + "\r\nНе выполнено: " + rcv + tail, {"FIN", "RCV+"}, "155", ""},
      // The first model saved, its locks not given back: it is done all
      // the same.
      {"UNLOCK", 1, busy + "Выполнено: " + fin + "\r\nНе выполнено: " + rcv + tail, {"FIN", "RCV+"}, "155",
       "$BAL\t$PNL"},
  };
  for (const TCase& run : cases) {
    SCOPED_TRACE(std::string(run.holdAt) + " " + std::to_string(run.count));
    StoreBalance({{7, "100"}, {8, "20"}, {9, "30"}, {10, "5"}, {11, "999"}});
    TVXMLTreeList menu;
    TVXMLTreeList list;
    TrecalculateAllFrm form(menu, list);
    form.SetFacade([this] { return facade_.get(); });
    form.SetOperation([this](const std::string& key, const IReportPart::TStatusEvent& status) {
      return registry_->RecalculateModel(key, status);
    });
    TMemoryStream file;
    const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n") +
                            "<root><recalculate><model key=\"FIN\" description=\"Бухгалтерская отчетность\" check=\"1\"/>"
                            "<model key=\"RCV\" description=\"Расшифровка дебиторской задолженности\" check=\"1\"/>"
                            "</recalculate></root>";
    const std::string bytes = Utf8ToCp1251(xml);
    file.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    file.SetPosition(0);
    form.LoadList(file);

    std::optional<testing::TSqliteHold> hold;
    int locks = 0;
    client_->SetAnswer([&](const std::string& name) -> std::unique_ptr<TArgsReader> {
      if (name == run.holdAt && ++locks == run.count) {
        hold.emplace(configuration_->GetDataFileName(), std::initializer_list<const char*>{"BEGIN IMMEDIATE"});
        EXPECT_TRUE(hold->Held());
      }
      return nullptr;
    });
    std::string said;
    try {
      form.RecalculateChecked();
    } catch (const EStoreCutShort& error) {
      said = error.what();
    }
    client_->SetAnswer({});
    hold.reset();
    EXPECT_EQ(said, run.said);
    Lines entries;
    for (int i = 0; i < list.TopLevelCount(); ++i)
      entries.push_back(list.TopLevel(i)->Element.GetAttribute("key") +
                        (list.TopLevel(i)->CheckState() == TVCheckState::Checked ? "+" : ""));
    EXPECT_EQ(entries, run.entries);
    EXPECT_TRUE(form.ButtonsEnabled);
    EXPECT_FALSE(form.Progress.Visible);
    EXPECT_EQ(StoredText("BAL", kValueCol, 11), run.stored);
    TStringList held;
    ASSERT_TRUE(facade_->GetLocks(held));
    std::string names;
    for (int i = 0; i < held.Count(); ++i) names += (names.empty() ? "" : "\t") + held.Names(i);
    EXPECT_EQ(names, run.locksLeft) << held.Text();
    if (!names.empty()) {
      ASSERT_TRUE(facade_->Unlock(names));
    }
  }
}

TEST_F(GroupRunEndToEnd, AFailedOpenAxisCheckLeavesItsPageUnsavedAndTheRunGoesOn) {
  PutDebtors(2);
  StoreBalance({{7, "100"}, {8, "20"}, {9, "30"}, {10, "5"}, {11, "999"}});
  std::vector<std::string> duplicates;
  SetTaxisDupRunner([&](TtaxisDupForm& form) { duplicates.push_back(form.Caption); });

  TVXMLTreeList menu;
  TVXMLTreeList list;
  TrecalculateAllFrm window(menu, list);
  window.SetFacade([this] { return facade_.get(); });
  // Just as the debtors' page is checked, its second debtor takes the
  // first one's name: two items of the open axis with one value.
  window.SetOperation([&](const std::string& key, const IReportPart::TStatusEvent& status) {
    return registry_->RecalculateModel(key, [&](TXBRLRepGrid* grid, const std::string& text) {
      if (grid != nullptr && grid->modelId == "RCV" && text == "Проверка измерений")
        for (int row = 1; row <= grid->GetMaxRow(); ++row)
          if (TXBRLRepRange* cell = grid->RangeAt(TPoint{1, row}, true); cell && cell->GetText() == "Дебитор 1002")
            cell->SetText("Дебитор 1001");
      status(grid, text);
    });
  });
  const std::string xml =
      "<root><recalculate><model key=\"RCV\" check=\"1\"/><model key=\"FIN\" check=\"1\"/></recalculate></root>";
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream.SetPosition(0);
  window.LoadList(stream);
  ASSERT_EQ(list.TopLevelCount(), 2);
  Commands();
  window.RecalculateChecked();
  SetTaxisDupRunner({});

  // The check refused the recalculation and then the save, each with its
  // report; the run went on to the next entry, and both were unchecked.
  EXPECT_EQ(duplicates.size(), 2u);
  for (int i = 0; i < list.TopLevelCount(); ++i)
    EXPECT_NE(list.TopLevel(i)->CheckState(), TVCheckState::Checked) << i;
  EXPECT_TRUE(window.ButtonsEnabled);
  const Lines written = Commands({"LOCK", "UNLOCK", "CALCULATE", "DELETE_MODEL_FACTS"});
  EXPECT_EQ(written, (Lines{"LOCK $RCV", "UNLOCK $RCV", "LOCK $BAL\t$PNL", "CALCULATE2", "CALCULATE2",
                            "DELETE_MODEL_FACTS BAL", "DELETE_MODEL_FACTS PNL", "UNLOCK $BAL\t$PNL"}));
  TXBRLRepGrid debtors;
  registry_->PrepareModelGrid(debtors, "RCV", false, false);
  registry_->LoadModelData(debtors);
  bool second = false;
  for (int row = 1; row <= debtors.GetMaxRow(); ++row)
    if (TXBRLRepRange* cell = debtors.RangeAt(TPoint{1, row}, true); cell && cell->GetText() == "Дебитор 1002")
      second = true;
  EXPECT_TRUE(second);
  EXPECT_EQ(StoredColumn({11}), Lines{"155"});
}

// With 7107 typed and unsaved into the balance of the window "Бухгалтерская
// отчетность", the program's own writers pass over the balance, and over
// the debtors, whose total is the balance's receivables: each says which
// window holds the model, the balance's stored facts stay as they were, and
// the window then saves.
class OwnWritersEndToEnd : public GroupRunEndToEnd {
 protected:
  void SetUp() override {
    GroupRunEndToEnd::SetUp();
    if (!Ready()) return;
    // The relations of the demo's forms as the program works them out.
    test::InstallTestRelations(*facade_, *configuration_);
    StartTaxisRelations(configuration_->GetMenu());
    ASSERT_TRUE(test::RelationsWorkedOut());
    SetRelatedFormsSource([](const std::string& form, std::vector<std::string>& related) {
      return RelatedFormsOf(form, related);
    });
  }
  void TearDown() override {
    test::FreeTestRelations();
    GroupRunEndToEnd::TearDown();
  }

  std::set<std::string> StoredFacts(const std::string& model) {
    TInstance instance;
    facade_->GetXbrl(model, instance, 0, nullptr);
    return test::FactLines(instance);
  }

  // Loads the demo's XBRL file into the models as a transfer of the main
  // window does, its dialog answered.
  void Transfer(const std::vector<std::string>& models, int mode) {
    TTransferServices services;
    services.Facade = [this] { return facade_.get(); };
    services.Forms = registry_.get();
    TtransferOptionsFrm dialog(services);
    TStringList list;
    for (const std::string& model : models) list.Add(model);
    dialog.TransferDataToModels(&list, testing::DemoFolder() + "/data/demo-2024.xbrl", "", mode);
  }
};

TEST_F(OwnWritersEndToEnd, AModelAWindowHoldsWithUnsavedChangesIsPassedOverNamingTheWindow) {
  const std::string window = "окном \"Бухгалтерская отчетность\" этой программы с несохраненными изменениями";
  const std::string recalculation = std::string("Предупреждение|") + kUpdateLocked;
  const std::string transfer = std::string("Предупреждение|") + kTransferLocked;
  struct TCase {
    const char* Name;
    // Opened beside the balance's window, unedited.
    const char* Beside;
    std::function<void()> Write;
    std::string Refusal;
  };
  const TCase cases[] = {
      {"group recalculation of the balance", nullptr,
       [this] { EXPECT_FALSE(registry_->RecalculateModel("BAL", Status())); },
       recalculation + "\r\nBAL используется " + window},
      {"zero clearing of the balance", nullptr,
       [this] { EXPECT_FALSE(registry_->ClearZeroNumerics("BAL", Status())); },
       recalculation + "\r\nBAL используется " + window},
      {"group recalculation of the debtors", nullptr,
       [this] { EXPECT_FALSE(registry_->RecalculateModel("RCV", Status())); },
       recalculation + "\r\nRCV используется *" + window + "*"},
      {"group recalculation of the debtors' open window", "RCV",
       [this] { EXPECT_FALSE(registry_->RecalculateModel("RCV", Status())); },
       recalculation + "\r\nRCV используется *" + window + "*"},
      {"transfer into the debtors' form only", nullptr, [this] { Transfer({"RCV"}, 0x04); },
       transfer + "\r\nRCV используется *" + window + "*"},
      {"transfer into the balance", nullptr, [this] { Transfer({"BAL"}, 0x04); },
       transfer + "\r\nBAL используется " + window},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every writer has something to write: a zero, a total to compute
    // anew, facts of the file.
    PutDebtors(2);
    StoreBalance({{7, "100"}, {8, "0"}, {9, "5"}, {10, "5"}, {11, "999"}});
    TXBRLEditForm* part = Open("FIN");
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->Caption(), "Бухгалтерская отчетность");
    TXBRLEditForm* beside = c.Beside != nullptr ? Open(c.Beside) : nullptr;
    if (c.Beside != nullptr) {
      ASSERT_NE(beside, nullptr);
    }
    Type(part->Page(0), kValueCol, 7, "7107");
    ASSERT_TRUE(part->Modified());
    const std::set<std::string> balance = StoredFacts("BAL");
    const std::set<std::string> debtors = StoredFacts("RCV");
    messages_.clear();
    Commands();
    c.Write();
    EXPECT_EQ(messages_, Lines{c.Refusal});
    EXPECT_TRUE(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS", "^PUT_XBRL"}).empty());
    EXPECT_EQ(StoredFacts("BAL"), balance);
    EXPECT_EQ(StoredFacts("RCV"), debtors);

    // The window's values are its own to save.
    messages_.clear();
    EXPECT_TRUE(part->Save());
    EXPECT_EQ(messages_, Lines{});
    EXPECT_EQ(StoredText("BAL", kValueCol, 7), "7107");
    if (beside != nullptr) beside->Close();
    part->Close();
    ASSERT_TRUE(registry_->Parts().empty());
  }
}

// The alternative representation of the income statement writes the
// statement's own facts: an unsaved edit of the statement holds it.
TEST_F(OwnWritersEndToEnd, AnAlternativeRepresentationIsHeldByItsModelsUnsavedChanges) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->Page(1).modelId, "PNL");
  Type(part->Page(1), kValueCol, 7, "7107");
  ASSERT_TRUE(part->Modified());
  const std::set<std::string> results = StoredFacts("PNL");
  messages_.clear();
  registry_->RecalculateModel("PNL_imp", Status());
  EXPECT_EQ(messages_, Lines{std::string("Предупреждение|") + kUpdateLocked +
                             "\r\nPNL_imp используется окном \"Бухгалтерская отчетность\" этой программы с "
                             "несохраненными изменениями"});
  EXPECT_EQ(StoredFacts("PNL"), results);
  messages_.clear();
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(messages_, Lines{});
}

// Saved, the window holds nothing a writer could make stale: the run
// recalculates the debtors and their total reaches the balance.
TEST_F(OwnWritersEndToEnd, OnceTheWindowSavedTheWritersWriteAgain) {
  PutDebtors(2);
  StoreBalance({{7, "100"}});
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  Type(part->Page(0), kValueCol, 7, "7107");
  ASSERT_TRUE(part->Save());
  messages_.clear();
  registry_->RecalculateModel("RCV", Status());
  EXPECT_EQ(messages_, Lines{});
  EXPECT_EQ(StoredText("BAL", kValueCol, 9), "30");
}

}  // namespace
}  // namespace tarq
