// The choice of unfilled rows to show, on the demo report of financial
// results in work mode with unfilled rows hidden.
#include "editor/dialogs/selectrows.h"

#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

class SelectRowsTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    Load("pnl.xmlm");
  }
  void TearDown() override {
    SetSelectRowsRunner(nullptr);
    RepGridTest::TearDown();
  }
  void Work() {
    grid->OnlyFilledLines = true;
    grid->SetWorkMode(wmWork);
  }
  std::vector<std::string> Captions(const TfrmSelectRows& form) {
    std::vector<std::string> captions;
    for (const TSelectRowsItem& item : form.Items())
      captions.push_back(item.Caption + (item.Checked ? "+" : ""));
    return captions;
  }
};

TEST_F(SelectRowsTest, ASingleRowOffersEveryValueRowOfTheGrid) {
  Work();
  Cell(3, 6).SetText("15");
  TfrmSelectRows form;
  form.Fill(*grid, 6, 6);
  EXPECT_EQ(form.FirstRow, 1);
  EXPECT_EQ(form.LastRow, grid->GetMaxRow());
  // Headings and header rows have no concepts; the filled row shows.
  const std::vector<std::string> captions = Captions(form);
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions[0], "Выручка");
  EXPECT_EQ(captions[1], "Себестоимость продаж+");
  EXPECT_EQ(captions[2], "Валовая прибыль");

  form.Fill(*grid, 5, 6);
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"Выручка", "Себестоимость продаж+"}));
}

TEST_F(SelectRowsTest, RowsOfOneCaptionShareAnItemAndTickingItFillsBoth) {
  // Row 8 takes the caption of row 5 while the form is designed.
  Cell(1, 8).SetText("Выручка");
  Work();
  ASSERT_FALSE(grid->RepRow(5)->GetVisible());
  ASSERT_FALSE(grid->RepRow(8)->GetVisible());
  SetSelectRowsRunner([](TfrmSelectRows& form) {
    EXPECT_EQ(form.Items().at(0).Caption, "Выручка");
    for (size_t i = 1; i < form.Items().size(); ++i) EXPECT_NE(form.Items()[i].Caption, "Выручка");
    form.SetChecked(0, true);
    return true;
  });
  ChooseVisibleRows(*grid, 1, 1);
  for (int row : {5, 8}) {
    EXPECT_TRUE(grid->RepRow(row)->GetVisible()) << row;
    EXPECT_EQ(Cell(3, row).GetText(), "0");
    EXPECT_EQ(Cell(4, row).GetText(), "0");
    // The caption and the row code are no numbers.
    EXPECT_EQ(Cell(1, row).GetText(), "Выручка");
  }
  EXPECT_FALSE(grid->RepRow(6)->GetVisible());
  // One undo step takes all of it back.
  grid->Undo();
  for (int row : {5, 8})
    for (int col : {3, 4}) EXPECT_EQ(Cell(col, row).GetText(), "") << col << "," << row;
}

TEST_F(SelectRowsTest, CancelAndVisibleRowsChangeNothing) {
  Work();
  Cell(4, 6).SetText("7");
  SetSelectRowsRunner([](TfrmSelectRows& form) {
    for (size_t i = 0; i < form.Items().size(); ++i) form.SetChecked(static_cast<int>(i), true);
    return false;
  });
  ChooseVisibleRows(*grid, 1, 1);
  EXPECT_FALSE(grid->RepRow(5)->GetVisible());

  // A row that shows keeps its empty cells empty.
  SetSelectRowsRunner([](TfrmSelectRows& form) {
    for (size_t i = 0; i < form.Items().size(); ++i) form.SetChecked(static_cast<int>(i), true);
    return true;
  });
  ChooseVisibleRows(*grid, 6, 7);
  EXPECT_EQ(Cell(3, 6).GetText(), "");
  EXPECT_TRUE(grid->RepRow(7)->GetVisible());
  EXPECT_FALSE(grid->RepRow(5)->GetVisible());
}

TEST_F(SelectRowsTest, SearchWalksTheMatchingItemsBothWays) {
  Work();
  TfrmSelectRows form;
  form.Fill(*grid, 1, 1);
  const auto& items = form.Items();
  auto indexOf = [&](const std::string& caption) {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].Caption == caption) return static_cast<int>(i);
    return -1;
  };
  form.SetFindText("Прочие");
  EXPECT_EQ(form.Selected(), indexOf("Прочие доходы"));
  EXPECT_TRUE(form.FindNextEnabled());
  EXPECT_FALSE(form.FindPrevEnabled());
  EXPECT_TRUE(form.FindNext());
  EXPECT_EQ(form.Selected(), indexOf("Прочие расходы"));
  EXPECT_TRUE(form.FindPrevEnabled());
  EXPECT_FALSE(form.FindNext());
  EXPECT_FALSE(form.FindNextEnabled());
  EXPECT_EQ(form.Selected(), indexOf("Прочие расходы"));
  EXPECT_TRUE(form.FindPrev());
  EXPECT_TRUE(form.FindNextEnabled());
  EXPECT_EQ(form.Selected(), indexOf("Прочие доходы"));
  EXPECT_FALSE(form.FindPrev());
  EXPECT_FALSE(form.FindPrevEnabled());

  // Case counts; a text found nowhere leaves no selection.
  form.SetFindText("прочие");
  EXPECT_EQ(form.Selected(), -1);
  EXPECT_FALSE(form.FindNextEnabled());
}

}  // namespace
}  // namespace tarq
