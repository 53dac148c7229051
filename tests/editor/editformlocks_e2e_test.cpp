// Report parts of the editing window on the real lock server, made by the
// factory of hidden parts for the process-wide registry as a headless
// program makes them: another user's client sees the lock of a first edit,
// a page held by him is read-only with his notice, and a save broken off
// when the lock server goes away keeps every edit and says why, so that it
// can be saved once the server is back. A group run passes over a part
// whose model he holds, and works it once he lets it go. A page opened just
// after he let go is editable, one he held at its opening becomes editable
// once he lets go, and a page whose lock lapsed (as when this user's network
// is cut for longer than a lock lives) is never written while another user
// holds it; once nobody does, its save takes the lock again and carries the
// user's edits onto what was stored meanwhile.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "editor/editform.h"
#include "editor/recalculation.h"
#include "editor/reportforms.h"
#include "core/instance.h"
#include "editor/groups/transferdata.h"
#include "grid/screencanvas.h"
#include "repgrid/reprange.h"
#include "runtime/messagehook.h"
#include "tests/editor/democells.h"
#include "tests/editor/reportlocksenv.h"
#include "tests/editor/textlines.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using test::Lines;

using test::kFirstAmountRow;
using test::kValueCol;

class EditFormLocksEndToEnd : public test::ReportPartsEnvironment {
 protected:
  TReportPartFactory InstallParts() override {
    // Grids measure their rows' texts.
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    return InstallHiddenReportParts();
  }

  // The balance's first amount as stored.
  std::string StoredBalance() {
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, "BAL", false, false);
    EditorReportForms()->LoadModelData(grid);
    return Text(grid, kValueCol, kFirstAmountRow);
  }

  // Takes key for owner once the server grants it.
  static bool LockOnceFree(TtarqXBRLServer& client, const std::string& key, const std::string& owner,
                           const std::string& place) {
    for (int i = 0; i < 6000; ++i) {
      TStringList refused;
      if (!client.Lock(key, owner, place, &refused)) return false;
      if (refused.Count() == 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(EditFormLocksEndToEnd, AnotherUserSeesTheLockOfAFirstEditAndHisOwnLockLocksPagesOut) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->PageCount(), 2);
  part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("1500");
  auto bob = testing::TLockServerProcess::NewClient();
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), Structure().GetOwnerName()) << locks.Text();

  // Bob edits the debtors; the income statement shares their facts.
  SetRelatedFormsSource([](const std::string& form, std::vector<std::string>& related) {
    if (form != "PNL") return false;
    related = {"RCV"};
    return true;
  });
  ASSERT_TRUE(bob->Lock("$RCV", "pc2/bob", place_));
  ASSERT_EQ(AwaitHolder("PNL", "*pc2/bob*"), "*pc2/bob*");
  // The main window's timer hands the holder of every loaded page over.
  part->SetActivePage(1);
  part->SetModelHolder("PNL", EditorReportForms()->GetLockHolder("PNL"));
  EXPECT_TRUE(part->Page(1).ReadOnly);
  EXPECT_FALSE(part->Page(0).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Заблокировано: *pc2/bob*");
  // A part opened now shows his lock from the start.
  TXBRLEditForm* statement = Open("PNL");
  ASSERT_NE(statement, nullptr);
  ASSERT_EQ(statement->PageCount(), 1);
  EXPECT_TRUE(statement->ActiveGrid()->ReadOnly);
  EXPECT_EQ(statement->LockedByText(), "Заблокировано: *pc2/bob*");
  ASSERT_TRUE(bob->Unlock("$RCV", place_));
}

// While the store cannot answer, the locks of pages edited meanwhile are
// asked for once a round or a save, not once a page: a save's ask waits out
// the store's busy timeout with the user's keys waiting, and the program's
// own asks (the first edit's, the round's, the autosave's) wait only the
// round's fraction of a second. Once it answers, every page gets its lock.
TEST_F(EditFormLocksEndToEnd, ABusyStoreIsAskedForOnePendingLockARound) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->PageCount(), 2);
  const auto granting = part->OnFirstEdit;
  std::vector<TStoreWait> asks;
  bool answers = false;
  part->OnFirstEdit = [&](IReportPart& form, const std::string& model, TStoreWait wait) {
    asks.push_back(wait);
    return answers && granting(form, model, wait);
  };
  part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("1500");
  part->SetActivePage(1);
  part->Page(1).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("700");
  ASSERT_TRUE(part->Page(0).LockPending);
  ASSERT_TRUE(part->Page(1).LockPending);
  EXPECT_EQ(asks, (std::vector<TStoreWait>{TStoreWait::Round, TStoreWait::Round}));
  using TRun = std::pair<const char*, std::function<void()>>;
  for (const auto& [name, run] : {TRun{"the round", [&] { part->TakePendingLocks(); }},
                                  TRun{"the autosave", [&] { part->AutosaveTimerTimer(); }}}) {
    SCOPED_TRACE(name);
    asks.clear();
    run();
    EXPECT_EQ(asks, std::vector<TStoreWait>{TStoreWait::Round});
  }
  asks.clear();
  part->SaveCommand();
  EXPECT_EQ(asks, std::vector<TStoreWait>{TStoreWait::Full});
  EXPECT_EQ(StoredBalance(), "");
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(part->StatusText(), kLockNotGranted);

  answers = true;
  part->TakePendingLocks();
  EXPECT_FALSE(part->Page(0).LockPending);
  EXPECT_FALSE(part->Page(1).LockPending);
  EXPECT_NE(part->StatusText(), kLockNotGranted);
  part->SaveCommand();
  EXPECT_EQ(StoredBalance(), "1500");
  EXPECT_FALSE(part->Modified());
}

// A lock the busy store could not grant, then refused for another user's:
// the status line no longer says that the program will ask again.
TEST_F(EditFormLocksEndToEnd, ALockRefusedAfterABusyStoreEndsTheWordOfAnotherAsk) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  bool answers = false;
  part->OnFirstEdit = [&](IReportPart& form, const std::string& model, TStoreWait) {
    // As the registry tells a holder met at the lock.
    if (answers) form.SetModelHolder(model, "pc2/bob");
    return false;
  };
  part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("1500");
  ASSERT_EQ(part->StatusText(), kLockNotGranted);
  answers = true;
  part->TakePendingLocks();
  EXPECT_TRUE(part->Page(0).ReadOnly);
  EXPECT_FALSE(part->Page(0).LockPending);
  EXPECT_NE(part->StatusText(), kLockNotGranted);
}

// Bob takes the balance within the locks table's lag, just before this
// user's first edit of it: the runtime refuses this user's lock, so the page
// shows Bob, turns read-only and is never written. Bob's amount stays, the
// typed one stays in the window, and every save says whose lock stopped it;
// the free page is saved, and no lock of Bob's is taken over.
TEST_F(EditFormLocksEndToEnd, APageAnotherUserTookFirstIsNeverWrittenAndKeepsItsEdits) {
  const auto stored = [this](const std::string& model) {
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, model, false, false);
    EditorReportForms()->LoadModelData(grid);
    return Text(grid, kValueCol, kFirstAmountRow);
  };
  {
    TXBRLRepGrid balance;
    EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
    EditorReportForms()->LoadModelData(balance);
    balance.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("4100");
    ASSERT_TRUE(EditorReportForms()->SaveModelData(balance, true));
  }
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->PageCount(), 2);
  part->SetActivePage(0);
  auto bob = testing::TLockServerProcess::NewClient();
  ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place_));
  part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("777");
  part->Page(1).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("800");
  EXPECT_TRUE(part->Page(0).ReadOnly);
  EXPECT_EQ(part->Page(0).LockHolder, "pc2/bob");
  EXPECT_EQ(part->LockedByText(), "Заблокировано: pc2/bob");
  EXPECT_FALSE(part->Page(1).ReadOnly);
  // Said at once, not only by the next save: the window keeps the value.
  messages_.clear();
  part->Window().Pump().ProcessMessages();
  EXPECT_EQ(messages_, Lines{std::string("Предупреждение|") + kEditsHeld +
                             "\r\n\r\n\"Бухгалтерский баланс\" (pc2/bob):\r\nСтрока:010, Графа:3: 777"});

  const std::string refusal = std::string("Предупреждение|") + kNotSavedLockedOut +
                              "\r\nБухгалтерский баланс: pc2/bob";
  messages_.clear();
  part->SaveCommand();
  EXPECT_EQ(messages_, Lines{refusal});
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(Text(part->Page(0), kValueCol, kFirstAmountRow), "777");
  EXPECT_EQ(stored("BAL"), "4100");
  EXPECT_EQ(stored("PNL"), "800");

  // "Да" at the close question: the same refusal, and the window stays open
  // with its edits.
  SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
    messages_.push_back(caption + "|" + text);
    return kIdYes;
  });
  messages_.clear();
  EXPECT_FALSE(part->CloseQuery());
  EXPECT_EQ(messages_,
            (Lines{"Подтверждение|" + part->Caption() + "\r\nСохранить изменения?", refusal}));
  EXPECT_EQ(stored("BAL"), "4100");
  EXPECT_EQ(Text(part->Page(0), kValueCol, kFirstAmountRow), "777");

  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), "pc2/bob") << locks.Text();
  EXPECT_EQ(locks.Values("$PNL"), Structure().GetOwnerName()) << locks.Text();
  ASSERT_TRUE(bob->Unlock("$BAL", place_));
}

TEST_F(EditFormLocksEndToEnd, ASaveBrokenOffByALostLockServerKeepsTheEditsAndSaysWhy) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("1500");
  part->Page(1).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("800");
  ASSERT_TRUE(part->Page(0).Edited && part->Page(1).Edited);

  // The server goes away once the balance is written, as the income
  // statement's save begins.
  int begun = 0;
  part->OnStatus = [&](TXBRLRepGrid*, const std::string& text) {
    if (text == "Выполнение сохранения 0%" && ++begun == 2) server_.Stop();
  };
  messages_.clear();
  part->SaveCommand();
  part->OnStatus = nullptr;
  ASSERT_EQ(begun, 2);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().rfind("Ошибка|", 0), 0u) << messages_.back();
  EXPECT_GT(messages_.back().size(), std::string("Ошибка|").size());
  EXPECT_EQ(part->StatusText(), "Сохранение отменено");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->BusyOperation().empty());
  EXPECT_EQ(Text(part->Page(0), kValueCol, kFirstAmountRow), "1500");
  EXPECT_EQ(Text(part->Page(1), kValueCol, kFirstAmountRow), "800");
  EXPECT_TRUE(part->Page(1).Edited);

  // Back on the same port, the same save goes through.
  std::string error;
  ASSERT_TRUE(server_.Start(server_.Port(), error)) << error;
  messages_.clear();
  part->SaveCommand();
  EXPECT_EQ(messages_, Lines{});
  EXPECT_FALSE(part->Modified());
  TXBRLRepGrid check;
  EditorReportForms()->PrepareModelGrid(check, "PNL", false, false);
  EditorReportForms()->LoadModelData(check);
  EXPECT_EQ(check.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetText(), "800");
}


TEST_F(EditFormLocksEndToEnd, AGroupRunPassesOverAPartAnotherUserHoldsAndWorksItOnceHeLetsGo) {
  const auto oldInterval = SetRecalcPollInterval(std::chrono::milliseconds(5));
  // The balance's column at the reporting date: its rows 11 and 16 are
  // totals, the second of two zeros.
  TXBRLRepGrid balance;
  EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
  EditorReportForms()->LoadModelData(balance);
  for (const auto& [row, text] : std::vector<std::pair<int, const char*>>{
           {7, "100"}, {8, "20"}, {9, "30"}, {10, "5"}, {11, "999"}, {13, "0"}, {15, "0"}, {16, "7"}})
    balance.RangeAt(TPoint{kValueCol, row}, true)->SetText(text);
  ASSERT_TRUE(EditorReportForms()->SaveModelData(balance, true));
  const auto stored = [this] {
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, "BAL", false, false);
    EditorReportForms()->LoadModelData(grid);
    Lines texts;
    for (int row : {7, 11, 13, 15, 16}) texts.push_back(Text(grid, kValueCol, row));
    return texts;
  };

  auto bob = testing::TLockServerProcess::NewClient();
  ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place_));
  messages_.clear();
  EditorReportForms()->RecalculateModel("FIN", {});
  EditorReportForms()->ClearZeroNumerics("FIN", {});
  const std::string refusal = std::string("Предупреждение|") + kUpdateLocked + "\r\nBAL используется pc2/bob";
  EXPECT_EQ(messages_, (Lines{refusal, refusal}));
  EXPECT_EQ(stored(), (Lines{"100", "999", "0", "0", "7"}));
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), "pc2/bob") << locks.Text();
  EXPECT_EQ(locks.IndexOfName("$PNL"), -1) << locks.Text();

  // Once he lets it go, the recalculation saves the totals and the zero
  // clearing, right after it, removes the zeros it left; no lock stays.
  ASSERT_TRUE(bob->Unlock("$BAL", place_));
  messages_.clear();
  EditorReportForms()->RecalculateModel("FIN", {});
  EditorReportForms()->ClearZeroNumerics("FIN", {});
  SetRecalcPollInterval(oldInterval);
  EXPECT_EQ(messages_, Lines{});
  EXPECT_EQ(stored(), (Lines{"100", "155", "", "", ""}));
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.IndexOfName("$BAL"), -1) << locks.Text();
  EXPECT_EQ(locks.IndexOfName("$PNL"), -1) << locks.Text();
}

// Bob held the balance and let it go just before this user opened it,
// while the locks table here still shows him: the runtime's word counts,
// so the page opens editable and its first edit takes the lock.
class EditFormStaleTableEndToEnd : public EditFormLocksEndToEnd {
 protected:
  void SetUp() override {
    // The table is fetched at the start and then not for the test's life.
    modulesOptions_.Facade.Timings.RefreshInterval = std::chrono::hours(1);
    EditFormLocksEndToEnd::SetUp();
  }
};

TEST_F(EditFormStaleTableEndToEnd, APageOpenedAfterItsHolderLeftIsEditable) {
  auto bob = testing::TLockServerProcess::NewClient();
  ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place_));
  // A refused lock shows him in the table at once.
  TStringList refused;
  Proxy()->Lock("$BAL", &refused);
  ASSERT_EQ(refused.Values("$BAL"), "pc2/bob");
  ASSERT_EQ(EditorReportForms()->GetLockHolder("BAL"), "pc2/bob");
  ASSERT_TRUE(bob->Unlock("$BAL", place_));

  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  part->SetActivePage(0);
  EXPECT_FALSE(part->Page(0).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "");
  part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("1500");
  EXPECT_FALSE(part->Page(0).ReadOnly);
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), Structure().GetOwnerName()) << locks.Text();
  messages_.clear();
  part->SaveCommand();
  EXPECT_EQ(messages_, Lines{});
  EXPECT_EQ(StoredBalance(), "1500");
}

// A page Bob held when it was opened is read-only with his notice until he
// lets it go; then the window's round frees it, and it is edited and saved
// under this user's lock.
TEST_F(EditFormLocksEndToEnd, APageHeldAtItsOpeningBecomesEditableOnceItsHolderLeaves) {
  auto bob = testing::TLockServerProcess::NewClient();
  ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place_));
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  part->SetActivePage(0);
  EXPECT_TRUE(part->Page(0).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Редактируется: pc2/bob");
  EditorReportForms()->RefreshHolders();
  EXPECT_TRUE(part->Page(0).ReadOnly);

  ASSERT_TRUE(bob->Unlock("$BAL", place_));
  EXPECT_TRUE(RefreshUntil([&] { return !part->Page(0).ReadOnly; }));
  EXPECT_EQ(part->LockedByText(), "");
  EXPECT_EQ(part->Page(0).LockHolder, "");
  part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("1600");
  EXPECT_EQ(part->LockedByText(), "Редактируется: " + Structure().GetOwnerName());
  messages_.clear();
  part->SaveCommand();
  EXPECT_EQ(messages_, Lines{});
  EXPECT_EQ(StoredBalance(), "1600");
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), Structure().GetOwnerName()) << locks.Text();
}

// Locks live five seconds on this server; this program renews its own only
// every fifteen, so its locks lapse as if its network were cut for longer
// than a lock lives. Bob's program renews his every 200 ms, so that even a
// busy machine's stall of seconds keeps his.
class EditFormLapsedLocksEndToEnd : public EditFormLocksEndToEnd {
 protected:
  void SetUp() override {
    server_.ExtraArgs = {"--lock-life", "5"};
    modulesOptions_.Facade.Server.KeepAliveInterval = 15s;
    EditFormLocksEndToEnd::SetUp();
  }
  static std::unique_ptr<TtarqXBRLServer> Bob() { return testing::TLockServerProcess::NewClient(200ms); }

  // The balance's first amount typed over a first amount Bob stored
  // meanwhile: the save takes this user's lock again and loads the page
  // anew with his amount carried over Bob's, named in the notice; the page
  // is his to edit, unsaved, and the next save stores it under his lock.
  void ExpectLockRetakenAndCarried(TXBRLEditForm& part, const std::string& typed, const std::string& bobs) {
    TXBRLRepGridEx& page = part.Page(0);
    EXPECT_FALSE(page.ReadOnly);
    EXPECT_EQ(part.LockedByText(), "Редактируется: " + Structure().GetOwnerName());
    ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
    const std::string name = page.CellPlaceText(*page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true));
    EXPECT_NE(messages_[0].find(std::string(kCarriedOverStored) + "\r\n" + name + ": " + typed + " (в хранилище: " + bobs + ")"),
              std::string::npos)
        << messages_[0];
    EXPECT_EQ(part.StatusText().rfind(kPageReloaded, 0), 0u) << part.StatusText();
    EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow), typed);
    EXPECT_EQ(StoredBalance(), bobs);
    EXPECT_TRUE(part.Modified());

    messages_.clear();
    part.SaveCommand();
    EXPECT_EQ(messages_, Lines{});
    EXPECT_FALSE(part.Modified());
    EXPECT_EQ(StoredBalance(), typed);
    // The page stays his. What the server shows of his lock by now depends
    // on how fast this machine got here: it lives five seconds and his
    // program renews it every fifteen.
    EXPECT_FALSE(part.Page(0).ReadOnly);
    EXPECT_EQ(part.LockedByText(), "Редактируется: " + Structure().GetOwnerName());
  }
};

// Bob takes the balance once this user's lock lapsed and saves his amount;
// this user's save writes nothing while Bob holds it, says whose lock
// stopped it and keeps the typed amount in the window. Once Bob has gone,
// the next save takes the lock again and carries the amount onto Bob's.
TEST_F(EditFormLapsedLocksEndToEnd, ASaveAfterTheLockLapsedWaitsForAnotherUsersLockToGoThenTakesItAgain) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  part->SetActivePage(0);
  part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("1500");
  ASSERT_FALSE(part->Page(0).ReadOnly);
  auto bob = Bob();
  ASSERT_TRUE(LockOnceFree(*bob, "$BAL", "pc2/bob", place_));
  StoreBalanceAs(*bob, "9002");

  messages_.clear();
  part->SaveCommand();
  EXPECT_EQ(messages_, Lines{std::string("Предупреждение|") + kNotSavedLockedOut + "\r\nБухгалтерский баланс: pc2/bob"});
  EXPECT_EQ(StoredBalance(), "9002");
  EXPECT_TRUE(part->Page(0).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Заблокировано: pc2/bob");
  EXPECT_EQ(Text(part->Page(0), kValueCol, kFirstAmountRow), "1500");
  EXPECT_TRUE(part->Modified());

  ASSERT_TRUE(bob->Unlock("$BAL", place_));
  bob.reset();
  messages_.clear();
  part->SaveCommand();
  ExpectLockRetakenAndCarried(*part, "1500", "9002");
}

// Bob takes the balance once this user's lock lapsed, saves and leaves,
// all while this user's link is cut: his program's next renewal finds the
// lock gone and does not take it back. Whether the window's round has
// locked the page out meanwhile ("блокировка истекла" or Bob) or the save
// itself finds the lock gone, the save takes it again and carries the
// typed amount onto Bob's.
TEST_F(EditFormLapsedLocksEndToEnd, AnEditedPageWhoseLockLapsedTakesItAgainAtTheSaveAndIsCarried) {
  struct Case {
    bool Round;
    const char* Typed;
    const char* Bobs;
  };
  for (const Case& run : {Case{true, "1500", "9002"}, Case{false, "1600", "9003"}}) {
    SCOPED_TRACE(run.Round ? "locked out by the round" : "found by the save");
    TXBRLEditForm* part = Open("FIN");
    ASSERT_NE(part, nullptr);
    part->SetActivePage(0);
    part->Page(0).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText(run.Typed);
    {
      auto bob = Bob();
      ASSERT_TRUE(LockOnceFree(*bob, "$BAL", "pc2/bob", place_));
      StoreBalanceAs(*bob, run.Bobs);
      ASSERT_TRUE(bob->Unlock("$BAL", place_));
    }
    if (run.Round) {
      EXPECT_TRUE(RefreshUntil([&] { return part->Page(0).ReadOnly; }));
      const std::string holder = part->Page(0).LockHolder;
      EXPECT_TRUE(holder == "pc2/bob" || holder == kLockExpired) << holder;
      EXPECT_EQ(part->LockedByText(), "Заблокировано: " + holder);
    }
    messages_.clear();
    part->SaveCommand();
    ExpectLockRetakenAndCarried(*part, run.Typed, run.Bobs);
    // The next case opens the window anew.
    part->Close();
    ASSERT_TRUE(EditorReportForms()->Parts().empty());
  }
}

}  // namespace
}  // namespace tarq
