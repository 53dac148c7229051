// The choice of a recalculation formula against the real XBRL runtime: the
// taxonomy's formula shows its assertion text, and an own formula naming a
// concept the library does not know keeps the dialog open with the
// runtime's reason.
#include "editor/dialogs/selectassertion.h"

#include "runtime/messagehook.h"
#include "tests/editor/validationenv.h"

namespace tarq {
namespace {

class SelectAssertionEndToEnd : public test::ValidationEnvironment {
 protected:
  void SetUp() override {
    test::ValidationEnvironment::SetUp();
    oldBox_ = SetPlatformMessageBox([this](void*, const std::string& text, const std::string& caption,
                                           unsigned) {
      boxes.push_back(caption + "|" + text);
      return kIdOk;
    });
  }
  void TearDown() override {
    SetPlatformMessageBox(oldBox_);
    SetSelectAssertionRunner(nullptr);
    test::ValidationEnvironment::TearDown();
  }
  std::vector<std::string> boxes;
  TMessageHook oldBox_;
};

TEST_F(SelectAssertionEndToEnd, AssertionTextsAndTheCheckOfAnOwnFormula) {
  TProxyFormulaService service(*facade_);
  SetSelectAssertionRunner([](TselectAssertionFrm& form) {
    EXPECT_NE(form.Tabs()[0].Text.find("Итого активы равно сумме строк 010-040"), std::string::npos)
        << form.Tabs()[0].Text;
    form.SetActiveTab(1);
    form.Tabs()[1].Text = "dem:FixedAssets + dem:NoSuchConcept";
    EXPECT_FALSE(form.ConfirmOk());
    form.Tabs()[1].Text = "dem:FixedAssets + dem:Inventories + dem:Receivables + dem:Cash";
    return form.ConfirmOk();
  });
  std::string chosen = "DEM_BAL_ASSETS";
  std::string own;
  std::string note;
  EXPECT_TRUE(ChooseRecalcFormula(service, {"DEM_BAL_ASSETS", "Своя формула"}, chosen, own, note));
  EXPECT_EQ(chosen, "Своя формула");
  EXPECT_EQ(own, "dem:FixedAssets + dem:Inventories + dem:Receivables + dem:Cash");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Ошибка в формуле|Неизвестный показатель dem:NoSuchConcept"}));
}

}  // namespace
}  // namespace tarq
