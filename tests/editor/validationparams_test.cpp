// The validation parameters window's model: its preparation from the demo
// configuration and the real runtime, the selection it builds from roles,
// role sets, threads and exclusions, the exclusion list dialog, and the
// choices it keeps in the settings store.
#include "editor/validation/validationparams.h"

#include <gtest/gtest.h>

#include "editor/uipump.h"
#include "platform/settingsstore.h"
#include "tests/editor/validationenv.h"

namespace tarq {
namespace {

// Set lines are bracketed. A line before the first set is dropped and an empty line is skipped. A
// name seen again adds its ids to the earlier set, so A3 joins A1 and A2 instead of opening a
// fourth set.
TEST(RoleSets, SetLinesNameTheirSetsAndRepeatedOnesContinueThem) {
  // Lines split on "\r\n" and on a bare "\n" alike, as the "A3\n[]" pair shows; "[ABC" lacks its
  // closing bracket.
  const std::string text =
      "DEM_BEFORE\r\n[ABC]\r\nA1\r\n\r\nA2\r\n[ABC\r\nB1\r\n[ABC]\r\nA3\n[]\r\n";
  const std::vector<TRoleSet> sets = ReadRoleSets(text);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0].Name, "ABC");
  EXPECT_EQ(sets[0].Ids, (std::vector<std::string>{"A1", "A2", "A3"}));
  // The expected name is the line with its first and last characters cut, so "[ABC" yields "AB"
  // and becomes a set of its own.
  EXPECT_EQ(sets[1].Name, "AB");
  EXPECT_EQ(sets[1].Ids, (std::vector<std::string>{"B1"}));
  // "[]" gives a set with an empty name, still counted as the third set.
  EXPECT_EQ(sets[2].Name, "");
  // RoleSetLines keeps every set line in order, repeats included, so "ABC" appears twice here
  // while ReadRoleSets merges it into one set.
  EXPECT_EQ(RoleSetLines(text), (std::vector<std::string>{"ABC", "AB", "ABC", ""}));
}

// A selection has checks only with a role line, the bracketed user-formula line or a "#" assertion
// line. "^" thread and exclusion lines, a lone "=" set name and blank or space-only lines are not
// enough.
TEST(ValidationSelection, OnlyFormulasRolesAndAssertionsAreChecks) {
  struct Case {
    const char* Selection;
    bool Checks;
  };
  for (const Case& c : {Case{"", false}, Case{"^4_threads\r\n^DEM_NAME", false}, Case{"=Баланс", false},
                        Case{"\r\n \r\n", false}, Case{"[Проверки по формулам расчета, отсутствующим в таксономии]", true},
                        Case{"Бухгалтерский баланс\r\n^DEM_NAME", true}, Case{"=Баланс\r\n#DEM_CASH", true},
                        Case{"^2_threads\r\n#DEM_CASH", true}})
    EXPECT_EQ(SelectionHasChecks(c.Selection), c.Checks) << c.Selection;
}

TEST(ValidationParamsLists, LimitsAndThreadsOfferTheirItems) {
  // Item texts and their values are parallel lists, so a combo box index reads its value at the
  // same index.
  ASSERT_EQ(AmountItems().size(), AmountLimits().size());
  // Index 5 is the no-limit entry: value 0 with an empty text.
  EXPECT_EQ(AmountLimits()[5], 0);
  EXPECT_EQ(AmountItems()[5], "");
  ASSERT_EQ(TimeoutItems().size(), TimeoutSeconds().size());
  // Index 1 is the 600-second timeout, which RestoreSettings keeps as its default in the last
  // test.
  EXPECT_EQ(TimeoutSeconds()[1], 600);
  // There is one entry for each thread count from 1 to 16, each in the Russian plural form its
  // number takes.
  EXPECT_EQ(ThreadItems().size(), 16u);
  EXPECT_EQ(ThreadItems()[0], "1 поток");
  EXPECT_EQ(ThreadItems()[3], "4 потока");
  EXPECT_EQ(ThreadItems()[15], "16 потоков");
}

class ValidationParams : public test::ValidationEnvironment {
 protected:
  void SetUp() override {
    ValidationEnvironment::SetUp();
    // Without a runtime the environment has skipped the test, so form_ stays null and nothing
    // below runs.
    if (IsSkipped() || HasFatalFailure()) return;
    form_ = std::make_unique<TxbrlTstForm>(*facade_, pump_);
    form_->ProtocolPath = configuration_->GetProtocolFileName();
    // Runs are recorded instead of started, so Run clicks and key presses are checked by the
    // request they would send.
    form_->StartRun = [this](const TValidationRequest& request) { started_.push_back(request); };
    ASSERT_TRUE(form_->Prepare());
  }
  void TearDown() override {
    // The form is built on *facade_, so it is destroyed before the environment tears the façade
    // down.
    form_.reset();
    ValidationEnvironment::TearDown();
  }
  void Check(const std::string& text) {
    // Every item with this text is checked, so a text that occurs twice checks both, and an
    // unlisted text checks nothing.
    for (TRoleItem& item : form_->roles)
      if (item.Text == text) item.Checked = true;
  }
  // Each line goes in as given, as "id=1" or with spaces, into the exclusions section that the
  // form and the dialog both read.
  void Exclude(const std::vector<std::string>& lines) {
    TStringList section;
    for (const std::string& line : lines) section.Add(line);
    WriteModelSettings(*facade_, kExclusionsSection, section);
  }

  TQueuePump pump_;
  std::unique_ptr<TxbrlTstForm> form_;
  std::vector<TValidationRequest> started_;
};

// Prepare shows the panels and names the library. It lists the user-formula marker before the
// three roles of the library.
TEST_F(ValidationParams, PrepareOffersTheMarkerAndTheLibrarysRoles) {
  EXPECT_FALSE(form_->panLoadingVisible);
  EXPECT_TRUE(form_->panRolesVisible && form_->panRunVisible && form_->panLimitsVisible && form_->panInfoVisible);
  EXPECT_EQ(form_->labInfo, "demo.lib");
  ASSERT_EQ(form_->roles.size(), 4u);
  EXPECT_EQ(form_->roles[0].Text, kUserFormulasMarker);
  EXPECT_EQ(form_->roles[1].Text, "Бухгалтерский баланс");
  EXPECT_EQ(form_->roles[3].Text, "Расшифровка дебиторской задолженности");
  // The demo configuration has role sets, no statistics and no protocol yet.
  EXPECT_TRUE(form_->cbRoleSetsVisible);
  EXPECT_FALSE(form_->checkWWWVisible);
  EXPECT_FALSE(form_->btnShowProtocolVisible);
  EXPECT_TRUE(form_->btnRunEnabled);

  // Check all leaves the marker line unchecked; only the library's roles get checked.
  form_->checkAll = true;
  form_->checkAllClick();
  EXPECT_FALSE(form_->roles[0].Checked);
  EXPECT_TRUE(form_->roles[1].Checked && form_->roles[2].Checked && form_->roles[3].Checked);

  // Choosing role set 1 swaps the list for the marker followed by the two set names.
  form_->cbRoleSetsIndex = 1;
  form_->cbRoleSetsChange();
  ASSERT_EQ(form_->roles.size(), 3u);
  EXPECT_EQ(form_->roles[1].Text, "Баланс");
  EXPECT_EQ(form_->roles[2].Text, "Отчетность в целом");
}

// With role sets, each checked set sends "=name" and then its ids as "#" lines.
// DEM_BAL_EQUITY_ROLL goes under "Баланс" only, so "Отчетность в целом" adds just the two ids not
// sent yet.
TEST_F(ValidationParams, RoleSetsSendEachIdOnceUnderTheFirstSetThatListsIt) {
  form_->cbRoleSetsIndex = 1;
  form_->cbRoleSetsChange();
  Check(kUserFormulasMarker);
  Check("Баланс");
  Check("Отчетность в целом");
  const TValidationRequest request = form_->BuildRequest(false);
  EXPECT_EQ(request.Selection, std::string(kUserFormulasMarker) +
                                   "\r\n=Баланс\r\n#DEM_BAL_ASSETS\r\n#DEM_BAL_SOURCES\r\n#DEM_BAL_BALANCE\r\n"
                                   "#DEM_BAL_EQUITY_ROLL\r\n=Отчетность в целом\r\n#DEM_PNL_NET\r\n#DEM_RCV_TOTAL");
  // Without edits the request targets the current data with 5 violations and 600 seconds.
  EXPECT_EQ(request.DataFile, kCurrentData);
  EXPECT_EQ(request.ViolationsLimit, 5);
  EXPECT_EQ(request.TimeLimit, 600);

  // The runtime checks the sets' assertions: the two broken ones fail.
  TQueuePump pump;
  TxbrlHTMLProtocolForm protocol(pump);
  // The request built by the form goes to the real runtime with a 5-millisecond poll and no view.
  RunValidation(protocol, *facade_, request, nullptr, std::chrono::milliseconds(5));
  EXPECT_EQ(protocol.ViolationsTotal, 2);
  const std::string text = protocol.Document().Body()->InnerText();
  EXPECT_NE(text.find("Баланс"), std::string::npos);
  EXPECT_NE(text.find("DEM_RCV_TOTAL; Срабатывание 1"), std::string::npos);
}

TEST_F(ValidationParams, ThreadsAndExclusionsFollowTheRolesAndOnlyThem) {
  // The spaces around DEM_PNL_GROSS are dropped, and "4_threads" is taken as an exclusion like any
  // other id.
  Exclude({"DEM_NAME=1", " DEM_PNL_GROSS =1", "4_threads=1"});
  form_->cbUseExclusions = true;

  // Nothing checked: no lines at all, and no exclusions.
  TValidationRequest request = form_->BuildRequest(false);
  // With no role checked, neither selection lines nor exclusions are sent, even with exclusions
  // switched on.
  EXPECT_EQ(request.Selection, "");
  EXPECT_EQ(request.Exclusions, "");

  Check("Отчет о финансовых результатах");
  form_->cbThreadsVisible = true;
  // Thread index 2 becomes "^3_threads" because the items start at one thread. Each exclusion then
  // follows as a "^" line in its stored order.
  form_->cbThreadsIndex = 2;
  // Amount index 5 and timeout index 0 both send 0.
  form_->cbAmountIndex = 5;
  form_->cbTimeoutIndex = 0;
  request = form_->BuildRequest(false);
  EXPECT_EQ(request.Selection,
            "Отчет о финансовых результатах\r\n^3_threads\r\n^DEM_NAME\r\n^DEM_PNL_GROSS\r\n^4_threads");
  // The exclusions also travel as one text joined with a comma and a space.
  EXPECT_EQ(request.Exclusions, "DEM_NAME, DEM_PNL_GROSS, 4_threads");
  EXPECT_EQ(request.ViolationsLimit, 0);
  EXPECT_EQ(request.TimeLimit, 0);

  // Threads hidden again: the choice no longer counts.
  form_->cbThreadsVisible = false;
  // With exclusions off as well, only the checked role is left.
  form_->cbUseExclusions = false;
  EXPECT_EQ(form_->BuildRequest(false).Selection, "Отчет о финансовых результатах");
}

// Key "1" asks for one assertion id, starting from lSingleAssertionId (empty here), and runs just
// that "#" line whatever roles are checked. The id is kept for the next prompt.
TEST_F(ValidationParams, KeysAskForOneAssertionOrOfferTheThreads) {
  form_->AskAssertionId = [](std::string& id) {
    EXPECT_EQ(id, "");
    id = "DEM_RCV_TOTAL";
    return true;
  };
  Check("Бухгалтерский баланс");
  form_->FormKeyPress(U'1');
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].Selection, "#DEM_RCV_TOTAL");
  EXPECT_EQ(form_->lSingleAssertionId, "DEM_RCV_TOTAL");
  // Declining the prompt starts nothing.
  form_->AskAssertionId = [](std::string&) { return false; };
  form_->FormKeyPress(U'1');
  EXPECT_EQ(started_.size(), 1u);

  EXPECT_FALSE(form_->cbThreadsVisible);
  // Key "t" shows the thread choice, which BuildRequest honours only while it is visible.
  form_->FormKeyPress(U't');
  EXPECT_TRUE(form_->cbThreadsVisible);
}

TEST_F(ValidationParams, AnExternalFileMustExistAndGetsNoDoneCallback) {
  // Unchecking the current data shows the file field. Run stays enabled only while the named file
  // exists.
  form_->testCurrent = false;
  form_->testCurrentClick();
  EXPECT_TRUE(form_->FilenameEditVisible);
  form_->FilenameEditFileName = folders_ / "missing.xbrl";
  form_->FilenameEditChange();
  EXPECT_FALSE(form_->btnRunEnabled);
  const std::string file = folders_ / "report.xbrl";
  testing::WriteFile(file, "<xbrl/>");
  form_->FilenameEditFileName = file;
  form_->FilenameEditChange();
  EXPECT_TRUE(form_->btnRunEnabled);
  // With statistics on, the document goes along; the callback never does.
  form_->checkWWWVisible = true;
  form_->StatisticsDocument = std::make_shared<TStatisticsDocument>();
  form_->StatisticsUrl = "http://127.0.0.1:9/statistics";
  Check("Бухгалтерский баланс");
  form_->btnRunClick();
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].DataFile, file);
  EXPECT_EQ(started_[0].StatisticsDocument, form_->StatisticsDocument);
  EXPECT_FALSE(started_[0].OnDone);
  form_->testCurrent = true;
  form_->testCurrentClick();
  form_->btnRunClick();
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_TRUE(started_[1].OnDone);
  // Unchecked, neither goes along.
  form_->checkWWWChecked = false;
  form_->btnRunClick();
  EXPECT_EQ(started_[2].StatisticsDocument, nullptr);
  EXPECT_FALSE(started_[2].OnDone);
}

// Load shows the stored ids. Switching to texts makes the memo read-only and disables OK.
TEST_F(ValidationParams, TheExclusionListKeepsIdsAndShowsTheirTexts) {
  Exclude({"DEM_NAME=1"});
  TexcludeAssertionsFrm dialog(*facade_);
  dialog.Load();
  EXPECT_EQ(dialog.memExclusions, (std::vector<std::string>{"DEM_NAME"}));
  dialog.memExclusions = {"DEM_RCV_TOTAL", "NO_SUCH_ASSERTION"};
  dialog.rbTextsClick(true);
  EXPECT_TRUE(dialog.MemoReadOnly());
  EXPECT_FALSE(dialog.BitBtn1Enabled());
  // Here two ids give three lines: the known id, a non-empty line after it, and an empty last
  // line.
  ASSERT_EQ(dialog.memExclusions.size(), 3u);
  EXPECT_EQ(dialog.memExclusions[0], "DEM_RCV_TOTAL");
  EXPECT_FALSE(dialog.memExclusions[1].empty());
  EXPECT_EQ(dialog.memExclusions[2], "");
  // Texts are never stored.
  dialog.Accept();
  TStringList section;
  ReadModelSettings(*facade_, kExclusionsSection, section);
  // Accept while the texts are shown leaves the stored section as it was.
  EXPECT_EQ(section.Text(), "DEM_NAME=1\r\n");

  // Switching back restores the ids as typed before the texts were shown, unknown ones included.
  // Accept then writes each as "id=1".
  dialog.rbTextsClick(false);
  EXPECT_EQ(dialog.memExclusions, (std::vector<std::string>{"DEM_RCV_TOTAL", "NO_SUCH_ASSERTION"}));
  dialog.Accept();
  section.Clear();
  ReadModelSettings(*facade_, kExclusionsSection, section);
  EXPECT_EQ(section.Text(), "DEM_RCV_TOTAL=1\r\nNO_SUCH_ASSERTION=1\r\n");
}

// SaveSettings writes the form's choices under a key ending in the configuration name, and a new
// form's RestoreSettings reads them back.
TEST_F(ValidationParams, ChoicesAreKeptInTheSettingsStore) {
  TSettingsStore store(folders_ / "registry.ini");
  form_->cbAmountIndex = 4;
  form_->cbTimeoutIndex = 7;
  form_->FilenameEditFileName = "/srv/отчет.xbrl";
  form_->lSingleAssertionId = "DEM_NAME";
  form_->SaveSettings(store);
  // Indices are stored as decimal text.
  EXPECT_EQ(store.ReadString("software\\morvanel\\xbrlReports\\xbrlTstForm\\demo", "cbAmount.ItemIndex"), "4");

  TQueuePump pump;
  TxbrlTstForm other(*facade_, pump);
  other.checkWWWChecked = false;
  other.RestoreSettings(store);
  EXPECT_EQ(other.cbAmountIndex, 4);
  EXPECT_EQ(other.cbTimeoutIndex, 7);
  EXPECT_EQ(other.FilenameEditFileName, "/srv/отчет.xbrl");
  EXPECT_EQ(other.lSingleAssertionId, "DEM_NAME");
  // other started unchecked and comes back checked, so the statistics check box is restored too.
  EXPECT_TRUE(other.checkWWWChecked);

  // An index the list does not have keeps the default.
  store.WriteValue(other.SettingsKey(), "cbTimeout.ItemIndex", "9");
  // Index 9 is outside the timeout list, so the form keeps index 1.
  TxbrlTstForm third(*facade_, pump);
  third.RestoreSettings(store);
  EXPECT_EQ(third.cbTimeoutIndex, 1);
}

}  // namespace
}  // namespace tarq
