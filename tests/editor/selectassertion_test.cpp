// The choice of a recalculation formula: its tabs, headline and buttons,
// and the runtime's check of an own formula before the dialog closes.
#include "editor/dialogs/selectassertion.h"

#include <gtest/gtest.h>

#include "editor/dialogs/helpform.h"
#include "runtime/messagehook.h"

namespace tarq {
namespace {

// AssertionDetails wraps the assertion name, so a tab's text shows which candidate filled it.
// TestFormula refuses any formula containing '!'; an empty answer means the formula was accepted.
class FakeFormulas : public IFormulaService {
 public:
  std::string AssertionDetails(const std::string& assertion) override {
    return "$a + $b = $c (" + assertion + ")";
  }
  std::string TestFormula(const std::string& formula) override {
    tested.push_back(formula);
    return formula.find('!') != std::string::npos ? "Недопустимый символ" : "";
  }
  // Formulas are stored in the order they were checked, so a test can prove which ones were never
  // passed to the service.
  std::vector<std::string> tested;
};

class SelectAssertionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each box is recorded as caption|text|flags and answered with kIdOk, so nothing blocks. The
    // previous hook is restored in TearDown.
    oldBox_ = SetPlatformMessageBox([this](void*, const std::string& text, const std::string& caption,
                                           unsigned flags) {
      boxes.push_back(caption + "|" + text + "|" + std::to_string(flags));
      return kIdOk;
    });
  }
  void TearDown() override {
    SetPlatformMessageBox(oldBox_);
    // Clearing the runner keeps one test's runner out of the next ChooseRecalcFormula call.
    SetSelectAssertionRunner(nullptr);
  }
  FakeFormulas service;
  std::vector<std::string> boxes;
  TMessageHook oldBox_;
};

TEST_F(SelectAssertionTest, TabsOfCandidatesAndTheOwnFormula) {
  TselectAssertionFrm form(service);
  // The arguments are candidates, chosen, own formula and note. The candidate named like the
  // chosen one becomes the own-formula tab, so tab 1 is active.
  form.Fill({"DEM_PNL_GROSS", "Своя формула", "DEM_PNL_NET"}, "Своя формула", "=110:3-120:3", "заметка");
  ASSERT_EQ(form.Tabs().size(), 3u);
  EXPECT_EQ(form.Tabs()[0].Caption, "DEM_PNL_GROSS");
  EXPECT_EQ(form.Tabs()[0].Text, "$a + $b = $c (DEM_PNL_GROSS)");
  EXPECT_FALSE(form.Tabs()[0].Own);
  EXPECT_EQ(form.Tabs()[1].Caption, "Своя");
  EXPECT_EQ(form.Tabs()[1].Hint, "Своя формула");
  EXPECT_EQ(form.Tabs()[1].Text, "=110:3-120:3");
  EXPECT_EQ(form.Tabs()[1].Note, "заметка");
  EXPECT_EQ(form.OwnFormulaTab(), 1);
  EXPECT_EQ(form.ActiveTab(), 1);
  EXPECT_TRUE(form.OwnToolsVisible());
  // With three candidates the dialog asks for a choice and offers OK. With a single candidate
  // (below) it only shows the formula and offers Close.
  EXPECT_EQ(form.Headline(), "Выберите формулу пересчета из возможных");
  EXPECT_TRUE(form.OkVisible());
  EXPECT_FALSE(form.CloseVisible());
  // The own-formula tools show only while the own tab is active.
  form.SetActiveTab(2);
  EXPECT_FALSE(form.OwnToolsVisible());
  form.ClearOwnFormula();
  EXPECT_EQ(form.Tabs()[1].Text, "");

  // The chosen one may also be named by its text.
  form.Fill({"DEM_PNL_GROSS", "DEM_PNL_NET"}, "$a + $b = $c (DEM_PNL_NET)", "", "");
  EXPECT_EQ(form.ActiveTab(), 1);
  EXPECT_EQ(form.OwnFormulaTab(), -1);
  form.Fill({"DEM_PNL_GROSS"}, "", "", "");
  EXPECT_EQ(form.ActiveTab(), 0);
  EXPECT_EQ(form.Headline(), "Используется формула пересчета");
  EXPECT_TRUE(form.CloseVisible());
  EXPECT_FALSE(form.OkVisible());
}

TEST_F(SelectAssertionTest, ARejectedOwnFormulaKeepsTheDialogOpen) {
  TselectAssertionFrm form(service);
  form.Fill({"DEM_PNL_GROSS", "Своя"}, "Своя", "=110:3!", "");
  EXPECT_FALSE(form.ConfirmOk());
  // Flags 0 are the hook's third field, and this is the only box shown.
  EXPECT_EQ(boxes, (std::vector<std::string>{"Ошибка в формуле|Недопустимый символ|0"}));
  form.Tabs()[1].Text = "=110:3";
  EXPECT_TRUE(form.ConfirmOk());
  // "*" and empty go unchecked, and so does anything on another tab.
  for (const char* formula : {"*", ""}) {
    form.Tabs()[1].Text = formula;
    EXPECT_TRUE(form.ConfirmOk());
  }
  form.Tabs()[1].Text = "=bad!";
  form.SetActiveTab(0);
  EXPECT_TRUE(form.ConfirmOk());
  // Only two formulas reached TestFormula. "*", the empty text and the formula on an inactive tab
  // were never checked.
  EXPECT_EQ(service.tested, (std::vector<std::string>{"=110:3!", "=110:3"}));
}

TEST_F(SelectAssertionTest, OkHandsBackTheActiveCandidateAndTheMemos) {
  SetSelectAssertionRunner([](TselectAssertionFrm& form) {
    form.Tabs()[1].Text = "=120:3";
    form.Tabs()[1].Note = "новая";
    return true;
  });
  std::string chosen = "Своя";
  std::string own = "=110:3";
  std::string note;
  // On a true answer, chosen, own and note are overwritten from the dialog.
  EXPECT_TRUE(ChooseRecalcFormula(service, {"DEM_PNL_GROSS", "Своя"}, chosen, own, note));
  EXPECT_EQ(chosen, "Своя");
  EXPECT_EQ(own, "=120:3");
  EXPECT_EQ(note, "новая");

  SetSelectAssertionRunner([](TselectAssertionFrm& form) {
    form.SetActiveTab(0);
    return true;
  });
  EXPECT_TRUE(ChooseRecalcFormula(service, {"DEM_PNL_GROSS", "Своя"}, chosen, own, note));
  EXPECT_EQ(chosen, "DEM_PNL_GROSS");
  // Choosing tab 0 changes chosen but keeps the earlier own formula.
  EXPECT_EQ(own, "=120:3");

  SetSelectAssertionRunner([](TselectAssertionFrm& form) {
    form.SetActiveTab(1);
    return false;
  });
  EXPECT_FALSE(ChooseRecalcFormula(service, {"DEM_PNL_GROSS", "Своя"}, chosen, own, note));
  // A false answer leaves chosen as the previous call set it.
  EXPECT_EQ(chosen, "DEM_PNL_GROSS");
}

TEST(HelpTopics, TheFormulasTopicCoversTheFormulaLanguage) {
  const std::string text = HelpTopicText("formulas");
  for (const char* word : {"sum", "min", "max", "count", "round", "@", "?", "{", "["})
    EXPECT_NE(text.find(word), std::string::npos) << word;
  // An unknown topic yields an empty text.
  EXPECT_EQ(HelpTopicText("nothing"), "");
}

}  // namespace
}  // namespace tarq
