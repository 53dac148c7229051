// Recalculation of demo pages by the real runtime's calculation job: the
// balance sheet's totals computed from its lines, the cells that are not
// computed (formula "*", a switched-off formula, a hidden row without its
// forced mark), the synonyms file with CALCULATE3, the progress answers
// shown while the job runs, and what the window is told on the way.
#include "editor/recalculation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/progress.h"
#include "core/tarqrecords.h"
#include "editor/dialogs/selectassertion.h"
#include "repgrid/reprange.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"
#include "runtime/cmdclient.h"
#include "tests/editor/democells.h"
#include "tests/editor/registryenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::Lines;

// The window as a recalculation sees it: every call noted in order.
class TNotingHost : public IRecalcHost {
 public:
  // Returns the name set last. A run sets "пересчета" at its start and an empty name at its end,
  // as the first test's busy events show, and a name set before a run makes that run refuse to
  // start.
  const std::string& BusyOperation() const override { return busy_; }
  void SetBusyOperation(const std::string& name) override {
    busy_ = name;
    Events.push_back("busy " + name);
  }
  // Recalculating is true only between begin and end, so a test can check that a finished run left
  // the window out of recalculation mode.
  void BeginRecalculation() override {
    Recalculating = true;
    Events.push_back("begin");
  }
  void EndRecalculation(TXBRLRepGrid&) override {
    Recalculating = false;
    Events.push_back("end");
  }
  void SetStatusText(const std::string& text) override { Events.push_back("status " + text); }
  // Edited keeps only the last mark given; the events keep every mark in order.
  void SetPageEdited(TXBRLRepGrid&, bool edited) override {
    Edited = edited;
    Events.push_back(edited ? "edited" : "not edited");
  }
  void ShowProgress(int level, const std::string& text) override { tarq::ShowProgress(level, text, 0, 0); }
  IUiPump& Pump() override { return pump_; }

  // The events that start with prefix, in order.
  Lines Only(const std::string& prefix) const {
    Lines lines;
    for (const std::string& event : Events)
      if (event.rfind(prefix, 0) == 0) lines.push_back(event);
    return lines;
  }

  Lines Events;
  bool Recalculating = false;
  bool Edited = false;

 private:
  std::string busy_;
  TQueuePump pump_;
};

// Balance sheet rows of the column "На отчетную дату".
using test::kValueCol;
// Rows of the value column. BalancePage fills the lines so that the right totals are 100+20+30+5 =
// 155 for assets and 40+15+55 = 110 for sources.
constexpr int kFixedAssets = 7;
constexpr int kInventories = 8;
constexpr int kReceivables = 9;
constexpr int kCash = 10;
constexpr int kTotalAssets = 11;
constexpr int kEquity = 13;
constexpr int kNoncurrent = 14;
constexpr int kCurrent = 15;
constexpr int kTotalSources = 16;

class RecalculationEndToEnd : public test::RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    // A short poll interval keeps the job's progress polling fast. TearDown restores the old
    // interval so later tests see the usual one.
    oldInterval_ = SetRecalcPollInterval(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    SetRecalcPollInterval(oldInterval_);
    RegistryEnvironment::TearDown();
  }

  // A balance sheet page with its lines filled and wrong totals.
  std::unique_ptr<TXBRLRepGrid> BalancePage() {
    // The model grid and its data are loaded first and then overwritten, so every listed cell
    // holds the given text whatever the model data held.
    auto page = std::make_unique<TXBRLRepGrid>();
    registry_->PrepareModelGrid(*page, "BAL", false, false);
    registry_->LoadModelData(*page);
    // Both totals are set to 999, a value no run computes, so a cell that is skipped is easy to
    // tell from one that is computed.
    for (const auto& [row, text] : std::vector<std::pair<int, const char*>>{{kFixedAssets, "100"},
                                                                          {kInventories, "20"},
                                                                          {kReceivables, "30"},
                                                                          {kCash, "5"},
                                                                          {kTotalAssets, "999"},
                                                                          {kEquity, "40"},
                                                                          {kNoncurrent, "15"},
                                                                          {kCurrent, "55"},
                                                                          {kTotalSources, "999"}})
      Cell(*page, row)->SetText(text);
    return page;
  }

  static TXBRLRepRange* Cell(TXBRLRepGrid& page, int row) { return page.RangeAt(TPoint{kValueCol, row}, true); }
  static std::string Text(TXBRLRepGrid& page, int row) { return Cell(page, row)->GetText(); }
  static TRect CellRect(int row) { return TRect{kValueCol, row, kValueCol, row}; }

  bool RecalculateAll(TNotingHost& host, TXBRLRepGrid& page) {
    // Covers every column and row of the page, from 1 to the grid's maximum.
    return RecalculateRange(host, page, 1, 1, page.GetMaxCol(), page.GetMaxRow(), facade_.get());
  }

  std::chrono::milliseconds oldInterval_{};
};

TEST_F(RecalculationEndToEnd, ThePageTotalsAreComputedAndTheWindowFollowsTheRun) {
  auto page = BalancePage();
  page->SetUndoLogEnabled(true);
  TNotingHost host;
  // Called before the run so that the check after it counts only the CALCULATE commands this run
  // sends.
  Commands();
  ASSERT_TRUE(RecalculateAll(host, *page));

  EXPECT_EQ(Text(*page, kTotalAssets), "155");
  EXPECT_EQ(Text(*page, kTotalSources), "110");
  EXPECT_EQ(Text(*page, kFixedAssets), "100");
  EXPECT_EQ(Text(*page, kCurrent), "55");
  // A page without CorrectFormulas is computed with CALCULATE2.
  EXPECT_EQ(Commands({"CALCULATE"}), Lines{"CALCULATE2"});

  EXPECT_EQ(host.Only("busy"), (Lines{"busy пересчета", "busy "}));
  // Event 0 is "busy пересчета", so begin follows it at once. End is second to last because the
  // final event clears the busy name.
  EXPECT_EQ(host.Events.at(1), "begin");
  EXPECT_EQ(host.Events.at(host.Events.size() - 2), "end");
  EXPECT_FALSE(host.Recalculating);
  EXPECT_TRUE(host.Edited);
  const Lines statuses = host.Only("status ");
  const Lines expected = {"status Проверка измерений",
                          "status Подготовка даных для пересчета",
                          "status Загрузка текущих данных в библиотеку пересчета",
                          "status Получение списка расчетных показателей",
                          "status Начало пересчета",
                          "status Пересчет успешно выполнен. Загрузка данных.",
                          "status Пересчет успешно выполнен. Загрузка данных. Очистка.",
                          "status Пересчет успешно выполнен. Загрузка данных. Загрузка.",
                          "status Данные после пересчета загружены."};
  // The reload's own deeper levels come in between.
  Lines steps;
  // Only the listed statuses are kept, so the check is on their order and not on the reload's
  // deeper statuses in between.
  for (const std::string& status : statuses)
    if (std::find(expected.begin(), expected.end(), status) != expected.end()) steps.push_back(status);
  EXPECT_EQ(steps, expected);
  // The page was marked unedited before the job and edited after the reload.
  const Lines edits = host.Only("edited");
  // Prefix "edited" does not match "not edited", so edits holds only the mark set after the
  // reload.
  EXPECT_EQ(host.Only("not edited").size(), 1u);
  EXPECT_EQ(edits, Lines{"edited"});
  // The reload is not undone step by step.
  EXPECT_TRUE(page->GetUndoLogEnabled());
}

TEST_F(RecalculationEndToEnd, CellsThatAreNotComputedKeepTheirValues) {
  struct Case {
    const char* Name;
    std::function<void(TXBRLRepGrid&)> Prepare;
    const char* TotalAssets;
  };
  const std::vector<Case> cases = {
      {"formula \"*\"",
       [](TXBRLRepGrid& page) {
         // The cell gets the own-recalculation default formula and the user formula "*", and the
         // test expects it to keep 999.
         page.SetDefaultFormula(CellRect(kTotalAssets), kOwnRecalcFormula);
         page.UserFormulas.SetValue(Cell(page, kTotalAssets)->GetFactKey(), "*");
       },
       "999"},
      {"formula switched off",
       [](TXBRLRepGrid& page) { SetFormulasDisabled(page, CellRect(kTotalAssets), true); }, "999"},
      {"formula switched off and on again",
       [](TXBRLRepGrid& page) {
         SetFormulasDisabled(page, CellRect(kTotalAssets), true);
         // Switching the formula off and on again leaves the cell computed, 155.
         SetFormulasDisabled(page, CellRect(kTotalAssets), false);
       },
       "155"},
      {"hidden row", [](TXBRLRepGrid& page) { page.RepRow(kTotalAssets)->VisibleText = "0"; }, "999"},
      {"hidden row forced",
       [](TXBRLRepGrid& page) {
         page.RepRow(kTotalAssets)->VisibleText = "0";
         ToggleForcedRecalculation(page, kTotalAssets);
       },
       "155"},
      {"hidden row forced twice",
       [](TXBRLRepGrid& page) {
         page.RepRow(kTotalAssets)->VisibleText = "0";
         ToggleForcedRecalculation(page, kTotalAssets);
         // A second toggle removes the forced mark, so the row is skipped again.
         ToggleForcedRecalculation(page, kTotalAssets);
       },
       "999"},
  };
  for (const Case& c : cases) {
    // Each case runs on a fresh page and host, and its name labels any failure.
    SCOPED_TRACE(c.Name);
    auto page = BalancePage();
    c.Prepare(*page);
    TNotingHost host;
    ASSERT_TRUE(RecalculateAll(host, *page));
    EXPECT_EQ(Text(*page, kTotalAssets), c.TotalAssets);
    // The other total is computed all the same.
    EXPECT_EQ(Text(*page, kTotalSources), "110");
  }
}

TEST_F(RecalculationEndToEnd, ASelectionComputesOnlyItsCells) {
  auto page = BalancePage();
  TNotingHost host;
  // Only the rows from kTotalSources to kTotalSources are computed, so assets keeps 999.
  ASSERT_TRUE(RecalculateRange(host, *page, 1, kTotalSources, page->GetMaxCol(), kTotalSources, facade_.get()));
  EXPECT_EQ(Text(*page, kTotalSources), "110");
  EXPECT_EQ(Text(*page, kTotalAssets), "999");
}

TEST_F(RecalculationEndToEnd, ABusyWindowOrAHeldPageRecalculatesNothing) {
  auto page = BalancePage();
  TNotingHost host;
  // Events are cleared after the busy name is set, so the check sees only what the refused run
  // adds: nothing.
  host.SetBusyOperation("сохранения");
  host.Events.clear();
  Commands();
  EXPECT_FALSE(RecalculateAll(host, *page));
  EXPECT_TRUE(host.Events.empty());
  EXPECT_TRUE(Commands({"CALCULATE"}).empty());
  EXPECT_EQ(Text(*page, kTotalAssets), "999");

  // Nor does a page someone else holds.
  TNotingHost idle;
  // A read-only page stands for one held elsewhere and is refused in the same way.
  page->ReadOnly = true;
  EXPECT_FALSE(RecalculateAll(idle, *page));
  EXPECT_TRUE(idle.Events.empty());
  EXPECT_TRUE(Commands({"CALCULATE"}).empty());
}

TEST_F(RecalculationEndToEnd, ProgressAnswersShowTheirCountsWhileTheJobRuns) {
  auto page = BalancePage();
  TNotingHost host;
  int polls = 0;
  client_->SetAnswer([&](const std::string& name) -> std::unique_ptr<TArgsReader> {
    // Only the first three GET_CALC_PROGRESS polls get this answer; any other name and any later
    // poll get null.
    if (name != "GET_CALC_PROGRESS" || ++polls > 3) return nullptr;
    // Two answers while running, one with a total of 0; a short stream is
    // no result yet.
    TMemoryStream* body = nullptr;
    auto reader = NewAnswerReader(false, body);
    TtarqWriter answer(*body);
    // The body holds the count done, the total, a caption and a stream, written in that order.
    answer.WriteInteger(polls);
    // Poll 2 has a total of 0 and is not shown, so the statuses expected are poll 1 and poll 3: "1
    // из 9" and "3 из 9".
    answer.WriteInteger(polls == 2 ? 0 : 9);
    answer.WriteString(polls == 2 ? "нет итога" : "Итоги");
    TMemoryStream small;
    // A four-byte stream, which the job reads as no result yet, so it keeps polling.
    small.WriteBuffer("<x/>", 4);
    answer.WriteStream(small);
    body->SetPosition(0);
    return reader;
  });
  ASSERT_TRUE(RecalculateAll(host, *page));
  // The answer is cleared so that later commands are not intercepted.
  client_->SetAnswer({});
  Lines polled;
  for (const std::string& status : host.Only("status Пересчет: ")) polled.push_back(status);
  ASSERT_GE(polled.size(), 2u);
  EXPECT_EQ(polled[0], "status Пересчет: 1 из 9 (Итоги)");
  EXPECT_EQ(polled[1], "status Пересчет: 3 из 9 (Итоги)");
  // After three answered polls the job polls at least once more to get its real result.
  EXPECT_GE(polls, 4);
  EXPECT_EQ(Text(*page, kTotalAssets), "155");
}

TEST_F(RecalculationEndToEnd, AChosenFormulaAndItsNoteAreKeptForTheCell) {
  auto page = BalancePage();
  struct TNoRuntime : IFormulaService {
    // Empty answers; no runtime is needed for choosing a formula.
    std::string AssertionDetails(const std::string&) override { return {}; }
    std::string TestFormula(const std::string&) override { return {}; }
  } service;
  std::vector<std::string> offered;
  std::string current;
  // Stands in for the dialog. It records the offered tab captions and the active one, then picks
  // the own tab with empty text and a padded note.
  SetSelectAssertionRunner([&](TselectAssertionFrm& form) {
    for (const TFormulaTab& tab : form.Tabs()) offered.push_back(tab.Caption);
    current = form.Tabs().at(static_cast<size_t>(form.ActiveTab())).Caption;
    // The own formula chosen, left empty, with a note.
    form.SetActiveTab(form.OwnFormulaTab());
    form.Tabs().at(static_cast<size_t>(form.OwnFormulaTab())).Text.clear();
    // Leading and trailing spaces are trimmed on saving, which leaves "по данным учета\r\n".
    form.Tabs().at(static_cast<size_t>(form.OwnFormulaTab())).Note = "  по данным учета \r\n";
    return true;
  });
  const std::string key = Cell(*page, kTotalAssets)->GetFactKey();
  EXPECT_TRUE(ChooseCellFormula(*page, CellRect(kTotalAssets), service));
  SetSelectAssertionRunner(nullptr);
  EXPECT_EQ(offered, (Lines{"DEM_BAL_ASSETS", "Своя"}));
  EXPECT_EQ(current, "DEM_BAL_ASSETS");
  // The own formula was chosen empty, so the cell has no active formula.
  EXPECT_EQ(page->ActiveFormulaAt(CellRect(kTotalAssets)), "");
  const THashNode* node = page->UserFormulas.FindNode(key);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetValue(), "");
  EXPECT_EQ(const_cast<THashNode*>(node)->GetStrings()->Text(), "по данным учета\r\n");

  // Cancelled: nothing changes.
  EXPECT_FALSE(ChooseCellFormula(*page, CellRect(kTotalSources), service));
  // With the runner reset the choice returns false, and the sources cell gets no user formula
  // node.
  EXPECT_EQ(page->UserFormulas.FindNode(Cell(*page, kTotalSources)->GetFactKey()), nullptr);
}

// The demo configuration with a synonyms file: cash that has no fact is
// read from equity.
class RecalculationWithSynonyms : public RecalculationEndToEnd {
 protected:
  std::string ConfigurationFolder() override {
    // The demo is copied into a fresh folder, so adding the synonyms file leaves the shared demo
    // folder untouched.
    const std::string folder = folders_ / "config";
    std::filesystem::copy(testing::DemoFolder(), folder, std::filesystem::copy_options::recursive);
    // Maps dem:Cash to dem:Equity; the line ends in CRLF.
    std::ofstream(folder + "/demo.synonims") << "dem:Cash=dem:Equity\r\n";
    return folder;
  }
};

TEST_F(RecalculationWithSynonyms, ThePagesFlagChoosesCalculate3WithTheFile) {
  for (const bool synonyms : {false, true}) {
    SCOPED_TRACE(synonyms);
    auto page = BalancePage();
    // Cash is cleared so that it has no fact: without synonyms assets are 100+20+30 = 150, and
    // with them cash is read from equity's 40, giving 190.
    Cell(*page, kCash)->SetText("");
    // The flag alone picks CALCULATE3 over CALCULATE2.
    page->CorrectFormulas = synonyms;
    TNotingHost host;
    Commands();
    ASSERT_TRUE(RecalculateAll(host, *page));
    EXPECT_EQ(Commands({"CALCULATE"}), Lines{synonyms ? "CALCULATE3" : "CALCULATE2"});
    EXPECT_EQ(Text(*page, kTotalAssets), synonyms ? "190" : "150");
  }
}

}  // namespace
}  // namespace tarq
