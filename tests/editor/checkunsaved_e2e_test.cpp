// A check of the current data while the editing window holds changes not
// saved, started from the window's button or from the validation
// parameters window, on the demo's balance sheet over the real runtime:
// the runtime checks what is stored, so the window's save question comes
// first, and a check of the stored data alone says so in its protocol.
#include <chrono>

#include "editor/editcommands.h"
#include "editor/editform.h"
#include "editor/uipump.h"
#include "editor/validation/validationparams.h"
#include "editor/validation/validationrun.h"
#include "tests/editor/democells.h"
#include "tests/editor/editformenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::kValueCol;
using test::Lines;

// The balance sheet's rows 060 to 090: equity, the two liabilities and
// their total, which DEM_BAL_SOURCES checks.
constexpr int kEquityRow = 13;
constexpr int kNoncurrentRow = 14;
constexpr int kCurrentRow = 15;
constexpr int kSourcesTotalRow = 16;
constexpr char kSourcesBroken[] = "DEM_BAL_SOURCES; Срабатывание";

class UnsavedChangesCheck : public test::EditFormEnvironment {
 protected:
  void TearDown() override {
    SetPartValidationRunner(nullptr);
    EditFormEnvironment::TearDown();
  }

  // Runs the request in a protocol of its own, noting what the store held
  // in row 080 as it started.
  void Run(TProxy& proxy, const TValidationRequest& request) {
    storedAtRun_.push_back(StoredText("BAL", kValueCol, kCurrentRow));
    TxbrlHTMLProtocolForm form(pump_);
    RunValidation(form, proxy, request, nullptr, std::chrono::milliseconds(5));
    protocols_.push_back(form.Document().Body()->InnerText());
  }

  TQueuePump pump_;
  Lines storedAtRun_;
  Lines protocols_;
};

TEST_F(UnsavedChangesCheck, TheCheckSeesWhatIsTypedOnlyOnceSavedAndSaysWhenItDoesNot) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  part->SetActivePage(0);
  TXBRLRepGridEx& balance = part->Page(0);
  SetPartValidationRunner(
      [this](TProxy& proxy, const TValidationRequest& request) { Run(proxy, request); });
  TxbrlTstForm params(*facade_, pump_);
  params.EditingWindows = registry_.get();
  params.roles = {{"Бухгалтерский баланс", true}};
  params.StartRun = [this](const TValidationRequest& request) { Run(*facade_, request); };

  const std::string question = "Подтверждение|" + part->Caption() + "\r\nСохранить изменения?";
  const std::string notChecked = "Несохраненные изменения окна \"" + part->Caption() +
                                 "\" не проверялись: проверены данные хранилища";
  enum TEntry { Button, Params };
  enum TTyping { Nothing, Entered, InEditor };
  struct Case {
    TEntry Entry;
    const char* Saved;  // row 080 as stored before, 060 = 5000, 070 = 3000, 090 = 10000
    TTyping Typing;     // how "1000" (or "2000" over a stored 1000) went into row 080
    int Answer;
    bool SaveFails;  // the runtime fails the save's first write
    bool Runs;
    const char* Stored;  // row 080 in the store as the check starts and after it
    bool Broken;         // the protocol reports the total of 060-080 broken
    bool Told;           // the protocol says that the window's changes were not checked
  };
  const Case cases[] = {
      {Button, "2000", Entered, kIdYes, false, true, "1000", true, false},
      {Button, "2000", Entered, kIdNo, false, true, "2000", false, true},
      {Button, "2000", Entered, kIdCancel, false, false, "2000", false, false},
      {Button, "2000", Nothing, kIdCancel, false, true, "2000", false, false},
      {Button, "2000", InEditor, kIdYes, false, true, "1000", true, false},
      {Button, "1000", Entered, kIdNo, false, true, "1000", true, true},
      {Button, "2000", Entered, kIdYes, true, false, "2000", false, false},
      {Params, "2000", Entered, kIdYes, false, true, "1000", true, false},
      {Params, "2000", Entered, kIdNo, false, true, "2000", false, true},
      {Params, "2000", InEditor, kIdCancel, false, false, "2000", false, false},
      {Params, "2000", Entered, kIdYes, true, false, "2000", false, false},
      {Params, "1000", Nothing, kIdCancel, false, true, "1000", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.Entry == Button ? "button" : "params") << " saved " << c.Saved << " typing "
                 << c.Typing << " answer " << c.Answer << (c.SaveFails ? " save fails" : ""));
    Type(balance, kValueCol, kEquityRow, "5000");
    Type(balance, kValueCol, kNoncurrentRow, "3000");
    Type(balance, kValueCol, kCurrentRow, c.Saved);
    Type(balance, kValueCol, kSourcesTotalRow, "10000");
    ASSERT_TRUE(part->Save());
    const std::string typed = std::string(c.Saved) == "2000" ? "1000" : "2000";
    if (c.Typing == Entered) Type(balance, kValueCol, kCurrentRow, typed);
    if (c.Typing == InEditor)
      TypeIntoEditor(balance, kValueCol, kCurrentRow, std::u32string(typed.begin(), typed.end()));
    answer_ = c.Answer;
    if (c.SaveFails) client_->FailAt("DELETE_MODEL_FACTS", 1);
    messages_.clear();
    storedAtRun_.clear();
    protocols_.clear();

    if (c.Entry == Button)
      EXPECT_TRUE(part->RunCommand(cmd::kTestBtn));
    else
      params.btnRunClick();

    Lines told;
    if (c.Typing != Nothing) told.push_back(question);
    if (c.SaveFails) told.push_back("Ошибка|Сбой команды DELETE_MODEL_FACTS");
    EXPECT_EQ(messages_, told);
    EXPECT_EQ(storedAtRun_, c.Runs ? Lines{c.Stored} : Lines{});
    EXPECT_EQ(StoredText("BAL", kValueCol, kCurrentRow), c.Stored);
    // What was typed stays in the window, saved or not.
    EXPECT_EQ(balance.RangeAt(TPoint{kValueCol, kCurrentRow}, true)->GetText(),
              c.Typing == Nothing ? c.Saved : typed);
    EXPECT_EQ(part->Modified(), c.Typing != Nothing && (c.Answer != kIdYes || c.SaveFails));
    if (protocols_.size() != 1) continue;
    const std::string& protocol = protocols_[0];
    EXPECT_EQ(protocol.find(kSourcesBroken) != std::string::npos, c.Broken) << protocol;
    EXPECT_EQ(protocol.find(notChecked) != std::string::npos, c.Told) << protocol;
  }
}

}  // namespace
}  // namespace tarq
