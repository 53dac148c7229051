// An editing window that stays open while others write its model, on the
// real lock server: another user's save, his transfer, an import of this
// program, a restore from a backup and the demo's task run in batch mode by
// another process of the program each take and let go of the model between
// two looks of the window at the locks. An edit of the page then loads it
// anew with the user's changes carried onto it, and its save never writes
// over what they stored; a page without edits follows the store by itself;
// and a page edited before the write is carried so at its save, saying
// what was written and when, which of the user's values were carried and
// where his value stands over the writer's.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "core/instance.h"
#include "editor/editform.h"
#include "editor/groups/transferdata.h"
#include "editor/recalculation.h"
#include "editor/reportforms.h"
#include "grid/screencanvas.h"
#include "repgrid/reprange.h"
#include "runtime/messagehook.h"
#include "tests/app/programcopy.h"
#include "tests/editor/democells.h"
#include "tests/editor/instancefacts.h"
#include "tests/editor/reportlocksenv.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/xbrlruntime/programprocess.h"

namespace tarq {
namespace {

using test::kFirstAmountRow;
using test::kValueCol;

// The balance's second amount: the window's own edit goes there, so that
// the writer's first amount is seen to survive it.
constexpr int kSecondAmountRow = kFirstAmountRow + 1;

// The recalculation job polled often, for the test's length only.
class TRecalcPollGuard {
 public:
  TRecalcPollGuard() : old_(SetRecalcPollInterval(std::chrono::milliseconds(5))) {}
  ~TRecalcPollGuard() { SetRecalcPollInterval(old_); }
  TRecalcPollGuard(const TRecalcPollGuard&) = delete;
  TRecalcPollGuard& operator=(const TRecalcPollGuard&) = delete;

 private:
  std::chrono::milliseconds old_;
};

class StoreChangesEndToEnd : public test::ReportLocksEnvironment {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    oldFactory_ = InstallHiddenReportParts();
    test::ReportLocksEnvironment::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bob_ = testing::TLockServerProcess::NewClient();
  }
  void TearDown() override {
    if (EditorReportForms() != nullptr) EditorReportForms()->FreeParts();
    bob_.reset();
    test::ReportLocksEnvironment::TearDown();
    SetReportPartFactory(oldFactory_);
    SetScreenCanvasMaker(nullptr);
  }

  TXBRLEditForm* OpenBalance() { return Open("FIN"); }
  static std::string Text(TXBRLRepGrid& page, int row) { return ReportLocksEnvironment::Text(page, kValueCol, row); }
  static void Type(TXBRLRepGrid& page, int row, const std::string& text) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{kValueCol, row}, true);
    ASSERT_NE(cell, nullptr);
    cell->SetText(text);
  }

  std::string Stored(int row) {
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, "BAL", false, false);
    EditorReportForms()->LoadModelData(grid);
    return Text(grid, row);
  }

  // The balance as stored with its first amount changed, as instance XML.
  void BalanceWith(const std::string& amount, TMemoryStream& xml) {
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, "BAL", false, false);
    EditorReportForms()->LoadModelData(grid);
    Type(grid, kFirstAmountRow, amount);
    TInstance instance;
    ASSERT_TRUE(grid.SaveFacts(instance, false));
    TReadVersion version(instance);
    instance.SaveToStream(version.Number(), xml, nullptr, std::string(), false, true, std::string());
    xml.SetPosition(0);
  }

  // Bob's window saves the balance: his lock, the save's two commands, and
  // his lock let go, all between two refreshes of this program's tables.
  void BobSaves(const std::string& amount) {
    TStringList refused;
    ASSERT_TRUE(bob_->Lock("$BAL", "pc2/bob", place_, &refused));
    ASSERT_EQ(refused.Count(), 0) << refused.Text();
    ASSERT_NO_FATAL_FAILURE(BobWrites(amount));
    ASSERT_TRUE(bob_->Unlock("$BAL", place_));
  }

  // The save's two commands alone, from a second client of the store that
  // no lock stops.
  void BobWrites(const std::string& amount) {
    TMemoryStream xml;
    BalanceWith(amount, xml);
    int32_t token = 0;
    ASSERT_TRUE(bob_->DeleteModelFacts(token, "BAL", nullptr, false, place_));
    ASSERT_TRUE(bob_->PutModelFacts("BAL", xml, token, true, place_));
  }

  // Bob's transfer from another period replaces the balance's facts.
  void BobTransfers(const std::string& amount) {
    TMemoryStream xml;
    BalanceWith(amount, xml);
    ASSERT_TRUE(bob_->PutXbrl("BAL", xml, nullptr, place_));
  }

  // An import of this program: the model's lock for the write, a hidden
  // grid saved as the import runner saves it. Without windows: as a task of
  // this user that another process of his runs meanwhile.
  void ImportHere(const std::string& amount, bool windows = true) { WriteHere({{kFirstAmountRow, amount}}, windows); }
  // The same with an amount of each row given.
  void WriteHere(const std::map<int, std::string>& amounts, bool windows) {
    TModelWriteLock lock(*Proxy(), "BAL", windows ? EditorReportForms() : nullptr);
    ASSERT_EQ(lock.Holder(), "");
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, "BAL", false, false);
    EditorReportForms()->LoadModelData(grid);
    for (const auto& [row, amount] : amounts) Type(grid, row, amount);
    ASSERT_TRUE(EditorReportForms()->SaveModelData(grid, false));
  }

  // How the notice of a carry names the balance's amount of row.
  static std::string AmountName(TXBRLRepGrid& page, int row) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{kValueCol, row}, true);
    return cell != nullptr ? page.CellPlaceText(*cell) : std::string("<no cell>");
  }

  // The first edit meets the write: the page is loaded anew once the grid
  // is done with the edit, the edit carried onto it, and the user told once
  // what was carried. Saved, it stands beside the writer's first amount.
  void EditCarriedAndSave(TXBRLEditForm& part, TXBRLRepGridEx& page, const std::string& written) {
    messages_.clear();
    Type(page, kSecondAmountRow, "77");
    part.Window().Pump().ProcessMessages();
    EXPECT_EQ(Text(page, kFirstAmountRow), written);
    EXPECT_EQ(Text(page, kSecondAmountRow), "77");
    EXPECT_TRUE(page.Edited);
    EXPECT_TRUE(part.Modified());
    EXPECT_EQ(messages_.size(), 1u);
    const std::string told = messages_.empty() ? std::string() : messages_[0];
    EXPECT_EQ(told.rfind("Предупреждение|Данные страницы \"Бухгалтерский баланс\" изменены в хранилище", 0), 0u)
        << told;
    EXPECT_NE(told.find(kEditsCarried), std::string::npos) << told;
    // Among the cells carried, or those the writer changed too.
    EXPECT_NE(told.find("\r\n" + AmountName(page, kSecondAmountRow) + ": 77"), std::string::npos) << told;
    EXPECT_EQ(part.StatusText().rfind(kPageReloaded, 0), 0u) << part.StatusText();

    messages_.clear();
    EXPECT_TRUE(part.Save());
    EXPECT_EQ(messages_, std::vector<std::string>{});
    EXPECT_EQ(Stored(kFirstAmountRow), written);
    EXPECT_EQ(Stored(kSecondAmountRow), "77");
  }

  // The facts of the balance as stored, read by Bob's client.
  std::set<std::string> StoredFacts() {
    TMemoryStream xml;
    EXPECT_TRUE(bob_->GetXbrl(xml, "BAL", nullptr, place_));
    xml.SetPosition(0);
    TInstance instance;
    EXPECT_TRUE(instance.LoadFromStream(xml, 0).empty());
    return test::FactLines(instance);
  }

  // The place of the demo task's year, whose forms have every model it
  // fills, with the balance's first amount stored.
  void OnTheTasksYear() {
    Structure().SetPeriodCaption(testing::kAnnual);
    WaitForFacade();
    place_ = Place(server_.DataRoot(), testing::kAnnual);
    BobSaves("4100");
  }

  // The demo's task run by the program itself, a process of its own with
  // its own home, on the year's place of the lock server: its settings name
  // the server, the organisation and the year, the rest is the demo's, or
  // instructions when given. Its exit code; its log and errors in what.
  int RunDemoTask(std::string& what, const std::string& instructions = {}) {
    const std::string program = testing::CopyProgram(TARQ_PROGRAM, folders_ / "batch");
    const std::string demo = folders_ / "batch-demo";
    std::filesystem::copy(testing::DemoFolder(), demo, std::filesystem::copy_options::recursive);
    const std::string task = demo + "/demo.task";
    const std::string text = testing::FileText(task);
    const std::string settings = "<settings dataPath=\"" + server_.DataRoot() + "\" ogrn=\"" + testing::kOgrn +
                                 "\" period=\"2024-12-31\"/>";
    std::string ours = std::regex_replace(text, std::regex("<settings [^>]*/>"), settings);
    EXPECT_NE(ours, text);
    if (!instructions.empty())
      ours = ours.substr(0, ours.find(settings) + settings.size()) + instructions + "</tarqXBRLReportTaskFile>\n";
    std::ofstream(task, std::ios::binary) << ours;
    // The log goes where the demo's task puts it, in its home.
    const std::string home = folders_ / "batch-home";
    std::filesystem::create_directories(home + "/xbrl-reps");
    test::TProgramOptions options;
    options.Args = {task, demo};
    options.Environment = {{"HOME", home},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"XDG_DATA_HOME", home + "/.local/share"},
                           {"XDG_CACHE_HOME", home + "/.cache"},
                           {"XDG_RUNTIME_DIR", ""},
                           {"DISPLAY", ""},
                           {"WAYLAND_DISPLAY", ""},
                           {"QT_QPA_PLATFORM", ""}};
    options.ErrorFile = folders_ / "batch-errors.txt";
    test::TProgramProcess run(program, options);
    const std::optional<int> code = run.WaitExit(std::chrono::minutes(10));
    what = testing::FileText(home + "/xbrl-reps/demo-task.log") + run.ErrorText();
    return code.value_or(-1);
  }

  struct TWriter {
    const char* Name;
    // Run before the window opens (what the window then loads).
    std::function<void(StoreChangesEndToEnd&)> Before;
    // Writes the balance after the window loaded it; what it stores first.
    std::function<void(StoreChangesEndToEnd&)> Write;
    std::string Written;
  };
  static std::vector<TWriter> Writers() {
    return {
        {"another user's save", [](StoreChangesEndToEnd& t) { t.BobSaves("4100"); },
         [](StoreChangesEndToEnd& t) { t.BobSaves("5150"); }, "5150"},
        {"another user's transfer", [](StoreChangesEndToEnd& t) { t.BobSaves("4100"); },
         [](StoreChangesEndToEnd& t) { t.BobTransfers("5250"); }, "5250"},
        {"an import of this program", [](StoreChangesEndToEnd& t) { t.BobSaves("4100"); },
         [](StoreChangesEndToEnd& t) { t.ImportHere("5350"); }, "5350"},
        {"a restore from a backup",
         [](StoreChangesEndToEnd& t) {
           t.BobSaves("5450");
           ASSERT_TRUE(t.bob_->ForceBackup(t.place_));
           t.BobSaves("4100");
         },
         [](StoreChangesEndToEnd& t) {
           TStringList backups;
           ASSERT_TRUE(t.bob_->GetBackups(backups, t.place_));
           ASSERT_GT(backups.Count(), 0);
           backups.Sort();
           ASSERT_TRUE(t.bob_->RestoreBackup(backups[backups.Count() - 1], false, t.place_));
         },
         "5450"},
    };
  }

  // Writes of the balance that no lock the window holds keeps out: given
  // the amount they store first.
  struct TLanding {
    const char* Name;
    std::function<void(StoreChangesEndToEnd&, const std::string&)> Write;
  };
  static std::vector<TLanding> Landings() {
    return {
        {"a task of this user", [](StoreChangesEndToEnd& t, const std::string& amount) { t.ImportHere(amount, false); }},
        {"a second client of the store",
         [](StoreChangesEndToEnd& t, const std::string& amount) { t.BobWrites(amount); }},
    };
  }

  // Whether text names the write of this user's save of the balance (or
  // the write written) on the day it began or on the day now (a run may
  // cross midnight), as his own.
  static bool NamesTodaysSave(const std::string& text, const std::string& dayBefore,
                              const std::string& written = "сохранение модели BAL") {
    const std::string what = " изменены в хранилище вами (другим окном, заданием или операцией программы) после "
                             "того, как она была загружена: " +
                             written + " (" + Structure().GetOwnerName() + "), ";
    return text.find(what + dayBefore) != std::string::npos ||
           text.find(what + DateTimeToStr(Now()).substr(0, 10)) != std::string::npos;
  }

  std::unique_ptr<TtarqXBRLServer> bob_;
  TReportPartFactory oldFactory_;
};

TEST_F(StoreChangesEndToEnd, AWriteWhileThePageWasOpenSurvivesItsFirstEditAndItsSave) {
  for (const TWriter& writer : Writers()) {
    SCOPED_TRACE(writer.Name);
    writer.Before(*this);
    TXBRLEditForm* part = OpenBalance();
    ASSERT_NE(part, nullptr);
    part->SetActivePage(0);
    TXBRLRepGridEx& page = part->Page(0);
    ASSERT_EQ(page.modelId, "BAL");
    ASSERT_EQ(Text(page, kFirstAmountRow), "4100");
    writer.Write(*this);
    ASSERT_EQ(Stored(kFirstAmountRow), writer.Written);
    EditCarriedAndSave(*part, page, writer.Written);
    // Its own save is no change to the window.
    Type(page, kSecondAmountRow, "78");
    EXPECT_TRUE(part->Save());
    EXPECT_EQ(Stored(kSecondAmountRow), "78");
    part->Close();
    ASSERT_EQ(EditorReportForms()->Parts().size(), 0u);
    // The next writer starts from the first amount as before.
    BobSaves("4100");
  }
}

// Edited before the write (the writer being this same user, whose lock the
// window holds, as a task he runs meanwhile): the save writes nothing over
// the write; the page is loaded anew with the user's values carried onto
// it, his own standing where the writer changed the same amount, and says
// so once, naming the writer as this user. The next save keeps the
// writer's other amount.
TEST_F(StoreChangesEndToEnd, ASaveThatMeetsAWriteCarriesTheUsersValuesOntoWhatIsStored) {
  constexpr int kThirdAmountRow = kSecondAmountRow + 1;
  BobSaves("4100");
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kFirstAmountRow, "999");
  Type(page, kSecondAmountRow, "77");
  ASSERT_TRUE(page.Edited);
  const std::string day = DateTimeToStr(Now()).substr(0, 10);
  WriteHere({{kFirstAmountRow, "5350"}, {kThirdAmountRow, "6060"}}, false);

  messages_.clear();
  part->SaveCommand();
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  const std::string& notice = messages_[0];
  EXPECT_TRUE(NamesTodaysSave(notice, day)) << notice;
  EXPECT_EQ(notice.find("чужих"), std::string::npos) << notice;
  EXPECT_NE(notice.find(std::string(kCarriedCells) + "\r\n" + AmountName(page, kSecondAmountRow) + ": 77"),
            std::string::npos)
      << notice;
  EXPECT_NE(notice.find(std::string(kCarriedOverStored) + "\r\n" + AmountName(page, kFirstAmountRow) +
                        ": 999 (в хранилище: 5350)"),
            std::string::npos)
      << notice;
  EXPECT_EQ(notice.find(kNotCarriedCells), std::string::npos) << notice;
  EXPECT_EQ(part->StatusText().rfind(kPageReloaded, 0), 0u) << part->StatusText();
  EXPECT_EQ(Stored(kFirstAmountRow), "5350");
  EXPECT_EQ(Text(page, kFirstAmountRow), "999");
  EXPECT_EQ(Text(page, kSecondAmountRow), "77");
  EXPECT_EQ(Text(page, kThirdAmountRow), "6060");
  EXPECT_TRUE(part->Modified());
  // Told once: the rounds of the main window neither tell again nor take
  // the values away.
  messages_.clear();
  EditorReportForms()->RefreshHolders();
  EditorReportForms()->RefreshHolders();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(Text(page, kFirstAmountRow), "999");

  part->SaveCommand();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(Stored(kFirstAmountRow), "999");
  EXPECT_EQ(Stored(kSecondAmountRow), "77");
  EXPECT_EQ(Stored(kThirdAmountRow), "6060");
}

// The user recalculates the balance (its total of the first four amounts
// computed over them as they are) and another writer then changes one of
// those amounts: the save meets the write and loads the page anew. The
// user's own amount is carried; the total computed over the old amounts
// is not (it was never his, and it would stand beside amounts it is not
// the sum of): the notice says to recalculate, and what is stored beside
// the writer's amount is never the old sum.
TEST_F(StoreChangesEndToEnd, ATotalARecalculationComputedIsNotCarriedOntoRowsAnotherWriterChanged) {
  constexpr int kTotalRow = 11;
  const TRecalcPollGuard poll;
  WriteHere({{kFirstAmountRow, "100"}, {kSecondAmountRow, "20"}, {9, "30"}, {10, "5"}, {kTotalRow, "155"}}, false);
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kSecondAmountRow, "21");
  ASSERT_TRUE(part->Recalculate(TRect{1, 1, page.GetMaxCol(), page.GetMaxRow()}));
  ASSERT_EQ(Text(page, kTotalRow), "156");
  WriteHere({{kFirstAmountRow, "4000"}}, false);

  messages_.clear();
  part->SaveCommand();
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  const std::string& notice = messages_[0];
  EXPECT_NE(notice.find(std::string(kCarriedCells) + "\r\n" + AmountName(page, kSecondAmountRow) + ": 21"),
            std::string::npos)
      << notice;
  EXPECT_EQ(notice.find(AmountName(page, kTotalRow)), std::string::npos) << notice;
  EXPECT_NE(notice.find(kComputedNotCarried), std::string::npos) << notice;
  EXPECT_EQ(Text(page, kFirstAmountRow), "4000");
  EXPECT_EQ(Text(page, kSecondAmountRow), "21");
  EXPECT_EQ(Text(page, kTotalRow), "155");

  part->SaveCommand();
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(Stored(kFirstAmountRow), "4000");
  EXPECT_EQ(Stored(kSecondAmountRow), "21");
  EXPECT_NE(Stored(kTotalRow), "156");
  // Recalculated again, the total is that of the amounts as they stand.
  ASSERT_TRUE(part->Recalculate(TRect{1, 1, page.GetMaxCol(), page.GetMaxRow()}));
  EXPECT_EQ(Text(page, kTotalRow), "4056");
}

// Every edit of a page counts only on what is stored, not only its first:
// one made after another's write loads the page anew with this edit and
// the earlier ones carried onto it.
TEST_F(StoreChangesEndToEnd, AnEditAfterTheFirstOnAMovedPageIsCheckedToo) {
  constexpr int kThirdAmountRow = kSecondAmountRow + 1;
  BobSaves("4100");
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kSecondAmountRow, "77");
  part->Window().Pump().ProcessMessages();
  ASSERT_TRUE(page.Edited);
  ASSERT_EQ(Text(page, kFirstAmountRow), "4100");
  WriteHere({{kFirstAmountRow, "5350"}}, false);

  messages_.clear();
  Type(page, kThirdAmountRow, "88");
  part->Window().Pump().ProcessMessages();
  EXPECT_EQ(Text(page, kFirstAmountRow), "5350");
  EXPECT_EQ(Text(page, kSecondAmountRow), "77");
  EXPECT_EQ(Text(page, kThirdAmountRow), "88");
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  // In the order they were typed.
  EXPECT_NE(messages_[0].find(std::string(kCarriedCells) + "\r\n" + AmountName(page, kSecondAmountRow) + ": 77\r\n" +
                              AmountName(page, kThirdAmountRow) + ": 88"),
            std::string::npos)
      << messages_[0];
  messages_.clear();
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(Stored(kFirstAmountRow), "5350");
  EXPECT_EQ(Stored(kSecondAmountRow), "77");
  EXPECT_EQ(Stored(kThirdAmountRow), "88");
}

// While the close question is on screen nothing is told over it and the
// page stays as asked about: a write met by the page's edit is carried
// once the question is answered, at the next round of the main window.
TEST_F(StoreChangesEndToEnd, NothingIsCarriedOrToldOverTheCloseQuestion) {
  BobSaves("4100");
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  ImportHere("5350");
  Type(page, kSecondAmountRow, "77");
  ASSERT_TRUE(page.ReloadPending);

  std::vector<std::string> told;
  std::string during;
  const TMessageHook before = SetMessageHook([&](void*, const std::string& text, const std::string& caption, unsigned) {
    told.push_back(caption + "|" + text);
    if (told.size() == 1) {
      // What the window's event loop does while the question waits.
      part->Window().Pump().ProcessMessages();
      EditorReportForms()->RefreshHolders();
      part->AutosaveTimerTimer();
      during = Text(page, kFirstAmountRow);
    }
    return kIdCancel;
  });
  const bool closed = part->CloseQuery();
  SetMessageHook(before);
  EXPECT_FALSE(closed);
  EXPECT_EQ(told, std::vector<std::string>{"Подтверждение|" + part->Caption() + "\r\nСохранить изменения?"});
  EXPECT_EQ(during, "4100");

  messages_.clear();
  EXPECT_TRUE(RefreshUntil([&] { return !page.ReloadPending; }));
  EXPECT_EQ(Text(page, kFirstAmountRow), "5350");
  EXPECT_EQ(Text(page, kSecondAmountRow), "77");
  EXPECT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
}

// A write landing while the window saves, after its look at the store and
// before its own write (a task of this user, whose lock the window holds,
// or a second client of the store that takes no lock): the store refuses
// the window's write, so the other's amount stays; the page is loaded anew
// with the user's values carried onto it, unsaved, and says what was
// written. The user's next save stores them.
TEST_F(StoreChangesEndToEnd, AWriteLandingWhileTheWindowSavesSurvivesAndThePageIsCarriedAndSaved) {
  BobSaves("4100");
  int round = 0;
  for (const TLanding& landing : Landings()) {
    SCOPED_TRACE(landing.Name);
    const std::string amount = std::to_string(5350 + round++);
    const std::string second = std::to_string(76 + round);
    TXBRLEditForm* part = OpenBalance();
    ASSERT_NE(part, nullptr);
    TXBRLRepGridEx& page = part->Page(0);
    ASSERT_EQ(page.modelId, "BAL");
    Type(page, kFirstAmountRow, "999");
    Type(page, kSecondAmountRow, second);
    ASSERT_TRUE(page.Edited);
    bool landed = false;
    part->OnStatus = [&](TXBRLRepGrid*, const std::string& text) {
      if (landed || text != "Выполнение сохранения") return;
      landed = true;
      landing.Write(*this, amount);
    };
    const std::string day = DateTimeToStr(Now()).substr(0, 10);
    messages_.clear();
    EXPECT_FALSE(part->Save());
    part->OnStatus = nullptr;
    ASSERT_TRUE(landed);
    EXPECT_EQ(Stored(kFirstAmountRow), amount);
    EXPECT_NE(Stored(kSecondAmountRow), second);
    ASSERT_EQ(messages_.size(), 1u);
    const std::string& notice = messages_[0];
    EXPECT_NE(notice.find(kEditsCarried), std::string::npos) << notice;
    EXPECT_NE(notice.find(std::string(kCarriedOverStored) + "\r\n" + AmountName(page, kFirstAmountRow) +
                          ": 999 (в хранилище: " + amount + ")"),
              std::string::npos)
        << notice;
    if (round == 1) {
      EXPECT_TRUE(NamesTodaysSave(notice, day)) << notice;
    }
    EXPECT_EQ(part->StatusText().rfind(kPageReloaded, 0), 0u) << part->StatusText();
    EXPECT_EQ(Text(page, kFirstAmountRow), "999");
    EXPECT_EQ(Text(page, kSecondAmountRow), second);
    EXPECT_TRUE(page.Unsaved);
    EXPECT_TRUE(part->Modified());

    // The user looks and saves.
    messages_.clear();
    EXPECT_TRUE(part->Save());
    EXPECT_EQ(messages_, std::vector<std::string>{});
    EXPECT_EQ(Stored(kFirstAmountRow), "999");
    EXPECT_EQ(Stored(kSecondAmountRow), second);
    EXPECT_FALSE(part->Modified());
    // Let go without its question, and its lock with it, for the next round.
    EditorReportForms()->FreeParts();
    ASSERT_TRUE(Proxy()->Unlock("$BAL"));
    BobSaves("4100");
  }
}

// Without edits the page follows the store within the locks' refresh, and
// the status line says so.
TEST_F(StoreChangesEndToEnd, AnUneditedPageIsLoadedAnewAfterAnotherUsersSave) {
  BobSaves("4100");
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  BobSaves("6100");
  // A refresh of the tables that caught bob's lock may show him as the
  // holder for a round after the page has followed his save.
  EXPECT_TRUE(RefreshUntil([&] { return Text(page, kFirstAmountRow) == "6100" && !page.ReadOnly; }));
  EXPECT_EQ(part->StatusText().rfind(std::string(kPageReloaded) + "Бухгалтерский баланс (сохранение модели BAL (pc2/bob), ", 0), 0u)
      << part->StatusText();
  EXPECT_FALSE(part->Modified());
  // Once followed, the page is edited and saved as any other.
  Type(page, kSecondAmountRow, "55");
  EXPECT_TRUE(page.Edited);
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(Stored(kFirstAmountRow), "6100");
  EXPECT_EQ(Stored(kSecondAmountRow), "55");
}

// The store out of reach when the first edit's reload comes: the page is
// not said to be loaded anew, keeps the edit, and is loaded with the edit
// carried once the store is back.
TEST_F(StoreChangesEndToEnd, AReloadThatCannotReachTheStoreWaitsForTheNextLook) {
  BobSaves("4100");
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  BobSaves("6100");
  Type(page, kSecondAmountRow, "77");
  ASSERT_TRUE(page.ReloadPending);
  server_.Stop();
  messages_.clear();
  part->Window().Pump().ProcessMessages();
  EXPECT_TRUE(page.ReloadPending);
  for (const std::string& message : messages_) EXPECT_EQ(message.find("загружена заново"), std::string::npos) << message;
  EXPECT_EQ(Text(page, kSecondAmountRow), "77");
  EXPECT_TRUE(part->Modified());

  std::string error;
  ASSERT_TRUE(server_.Start(server_.Port(), error)) << error;
  EXPECT_TRUE(RefreshUntil([&] { return !page.ReloadPending; }));
  EXPECT_EQ(Text(page, kFirstAmountRow), "6100");
  EXPECT_EQ(Text(page, kSecondAmountRow), "77");
  EXPECT_TRUE(part->Modified());
}

// The demo's task run in batch mode by another process of the program
// while the window shows the balance unedited: its import, transfers,
// recalculation and zero removal take and let go of the model between two
// looks of the window at the locks. The window's first edit loads the page
// anew with the edit carried and says so; saved, the edit stands beside
// every fact the task stored.
TEST_F(StoreChangesEndToEnd, TheDemoTaskInBatchModeSurvivesAnOpenPagesEditAndSave) {
  OnTheTasksYear();
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  part->SetActivePage(0);
  TXBRLRepGridEx& page = part->Page(0);
  ASSERT_EQ(Text(page, kFirstAmountRow), "4100");
  std::string what;
  ASSERT_EQ(RunDemoTask(what), 0) << what;
  const std::set<std::string> written = StoredFacts();
  const std::string first = Stored(kFirstAmountRow);
  ASSERT_NE(first, "4100") << what;
  ASSERT_EQ(Text(page, kFirstAmountRow), "4100");
  ASSERT_NE(Stored(kSecondAmountRow), "77");
  EditCarriedAndSave(*part, page, first);
  // Every fact the task stored is there, but for the amount typed over.
  std::vector<std::string> lost;
  const std::set<std::string> saved = StoredFacts();
  std::set_difference(written.begin(), written.end(), saved.begin(), saved.end(), std::back_inserter(lost));
  ASSERT_EQ(lost.size(), 1u) << ::testing::PrintToString(lost);
  std::set<std::string> expected = written;
  expected.erase(lost[0]);
  expected.insert(lost[0].substr(0, lost[0].rfind(" | ") + 3) + "77");
  EXPECT_EQ(saved, expected);
}

// Edited before the task ran: the window holds the model's lock, which the
// task's process, this user's too, leaves to it; but its transfer into the
// debtors writes their total, a fact the balance shares. The window's save
// writes nothing over it, says what was written and when, and carries the
// user's value onto it; the next save stores it beside what the task
// stored.
TEST_F(StoreChangesEndToEnd, APageEditedBeforeTheDemoTaskRanIsCarriedOntoWhatItStored) {
  OnTheTasksYear();
  const std::set<std::string> loaded = StoredFacts();
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kFirstAmountRow, "999");
  ASSERT_TRUE(page.Edited);
  const std::string day = DateTimeToStr(Now()).substr(0, 10);
  std::string what;
  RunDemoTask(what);
  const std::set<std::string> written = StoredFacts();
  ASSERT_NE(written, loaded) << "the task wrote nothing into the balance:\n" << what;

  messages_.clear();
  part->SaveCommand();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(NamesTodaysSave(messages_[0], day, "загрузка данных в модель RCV")) << messages_[0];
  EXPECT_EQ(StoredFacts(), written);
  EXPECT_EQ(Text(page, kFirstAmountRow), "999");
  EXPECT_TRUE(part->Modified());
  // Saved again, the amount typed stands beside every other fact the task
  // stored.
  messages_.clear();
  part->SaveCommand();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(Stored(kFirstAmountRow), "999");
  std::vector<std::string> lost;
  const std::set<std::string> saved = StoredFacts();
  std::set_difference(written.begin(), written.end(), saved.begin(), saved.end(), std::back_inserter(lost));
  EXPECT_LE(lost.size(), 1u) << ::testing::PrintToString(lost);
}

// Edited before a task of this same user ran in another process: the
// window's lock under his name holds the balance against every writing
// instruction of the task as another user's lock would. Each says so and
// writes nothing into the balance, and the window's save then goes through.
TEST_F(StoreChangesEndToEnd, ATaskOfThisUserPassesOverAModelHisWindowHoldsWithUnsavedChanges) {
  OnTheTasksYear();
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kFirstAmountRow, "7107");
  ASSERT_TRUE(page.Edited);
  const std::set<std::string> loaded = StoredFacts();
  const std::string instructions =
      "<importTxt path=\"import/bal.txt\" means=\"model\" model=\"BAL\" encoding=\"win1251\" format=\"tab\" "
      "listProcessing=\"import\"/>"
      "<importXls path=\"import/accounts.xls\" means=\"page\" cells=\"space\" listProcessing=\"import\" "
      "linenumbers=\"true\"/>"
      "<importXBRL source=\"data/demo-2024.xbrl\" mode=\"overwrite\"><model id=\"BAL\"/></importXBRL>"
      "<recalculate model=\"FIN\"/>"
      "<removeZeros model=\"BAL\"/>"
      "<message>Дальше</message>";
  std::string what;
  EXPECT_EQ(RunDemoTask(what, instructions), 2) << what;
  const std::string held = "BAL используется " + Structure().GetOwnerName();
  const auto count = [&](const std::string& text) {
    size_t found = 0;
    for (size_t at = what.find(text); at != std::string::npos; at = what.find(text, at + 1)) ++found;
    return found;
  };
  // The text and the workbook imports, the transfer, the recalculation and
  // the zero removal.
  EXPECT_EQ(count("\t" + held + "\r\n"), 2u) << what;
  EXPECT_EQ(count(std::string(kTransferLocked) + "\r\n" + held + "\r\n"), 1u) << what;
  EXPECT_EQ(count(std::string(kUpdateLocked) + "\r\n" + held + "\r\n"), 2u) << what;
  EXPECT_NE(what.find("Дальше"), std::string::npos) << what;
  EXPECT_EQ(StoredFacts(), loaded);

  messages_.clear();
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(Stored(kFirstAmountRow), "7107");
}

}  // namespace
}  // namespace tarq
