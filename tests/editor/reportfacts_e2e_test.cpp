// A model's facts between the real runtime and a report grid through the
// registry: loaded into a prepared grid, saved back in blocks of 100 grid
// rows with the last block flagged, and read back equal.
#include <string>
#include <vector>

#include "editor/reportforms.h"
#include "repgrid/reprange.h"
#include "repgrid/repgrid.h"
#include "runtime/messagehook.h"
#include "tests/editor/registryenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::Lines;

class ReportFactsEndToEnd : public test::RegistryEnvironment {
 protected:
  // A grid of the debtors' form with the place's facts.
  std::unique_ptr<TXBRLRepGrid> LoadedGrid() {
    auto grid = std::make_unique<TXBRLRepGrid>();
    registry_->PrepareModelGrid(*grid, "RCV", false, false);
    registry_->LoadModelData(*grid);
    return grid;
  }

  // Every cell's text, row by row.
  static Lines Texts(TXBRLRepGrid& grid) {
    Lines texts;
    for (int row = 1; row <= grid.GetMaxRow(); ++row) {
      std::string line;
      for (int col = 1; col <= grid.GetMaxCol(); ++col)
        if (TXBRLRepRange* cell = grid.RangeAt(TPoint{col, row}, true)) line += cell->GetText() + "|";
      texts.push_back(line);
    }
    return texts;
  }

  // Debtors that make a grid of rows rows.
  int DebtorsForRows(int rows) {
    PutDebtors(1);
    const int oneDebtor = LoadedGrid()->GetMaxRow();
    return rows - oneDebtor + 1;
  }
};

TEST_F(ReportFactsEndToEnd, AGridIsSavedInBlocksOf100RowsAndReadBackEqual) {
  struct Case {
    int Rows;
    Lines Commands;
    std::vector<std::pair<int, int>> Progress;
  };
  const std::vector<Case> cases = {
      {250,
       {"DELETE_MODEL_FACTS RCV", "PUT_MODEL_FACTS RCV last=0", "PUT_MODEL_FACTS RCV last=0",
        "PUT_MODEL_FACTS RCV last=1"},
       {{0, 250}, {100, 250}, {200, 250}, {250, 250}, {0, 0}}},
      {200,
       {"DELETE_MODEL_FACTS RCV", "PUT_MODEL_FACTS RCV last=0", "PUT_MODEL_FACTS RCV last=1"},
       {{0, 200}, {100, 200}, {200, 200}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rows);
    const int debtors = DebtorsForRows(c.Rows);
    PutDebtors(debtors);
    auto grid = LoadedGrid();
    ASSERT_EQ(grid->GetMaxRow(), c.Rows);
    const Lines loaded = Texts(*grid);
    std::string all;
    for (const std::string& line : loaded) all += line + "\n";
    ASSERT_NE(all.find("Дебитор " + std::to_string(1000 + debtors) + "|"), std::string::npos) << all;

    // The place loses every fact: only a save of all blocks brings them back.
    PutDebtors(0);
    Commands();
    std::vector<std::pair<int, int>> progress;
    EXPECT_TRUE(registry_->SaveModelData(*grid, true, [&](int done, int total) { progress.emplace_back(done, total); }));
    EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), c.Commands);
    EXPECT_EQ(progress, c.Progress);
    EXPECT_EQ(Texts(*LoadedGrid()), loaded);
  }
}

TEST_F(ReportFactsEndToEnd, AGridWithoutRowsSendsTheDeletionAlone) {
  TXBRLRepGrid grid;
  grid.SetSize(TPoint{grid.GetMaxCol(), 0});
  ASSERT_EQ(grid.GetMaxRow(), 0);
  grid.modelId = "RCV";
  Commands();
  std::vector<std::pair<int, int>> progress;
  EXPECT_TRUE(registry_->SaveModelData(grid, false, [&](int done, int total) { progress.emplace_back(done, total); }));
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{"DELETE_MODEL_FACTS RCV"});
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}}));
}

TEST_F(ReportFactsEndToEnd, AFailedOpenAxisCheckSendsNothingAndKeepsTheStoredFacts) {
  PutDebtors(2);
  auto grid = LoadedGrid();
  const Lines stored = Texts(*grid);
  // The second debtor takes the first one's name: two items with one value.
  bool renamed = false;
  for (int row = 1; row <= grid->GetMaxRow() && !renamed; ++row)
    for (int col = 1; col <= grid->GetMaxCol() && !renamed; ++col)
      if (TXBRLRepRange* cell = grid->RangeAt(TPoint{col, row}, true); cell && cell->GetText() == "Дебитор 1002") {
        cell->SetText("Дебитор 1001");
        renamed = true;
      }
  ASSERT_TRUE(renamed);

  std::vector<std::string> shown;
  TMessageHook old = SetMessageHook([&](void*, const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return kIdOk;
  });
  Commands();
  std::vector<std::pair<int, int>> progress;
  const bool saved = registry_->SaveModelData(*grid, true, [&](int done, int total) { progress.emplace_back(done, total); });
  SetMessageHook(std::move(old));
  EXPECT_FALSE(saved);
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
  EXPECT_TRUE(progress.empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Сохранение прервано."), std::string::npos) << shown[0];
  EXPECT_EQ(Texts(*LoadedGrid()), stored);
}

}  // namespace
}  // namespace tarq
