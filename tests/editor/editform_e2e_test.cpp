// The report part of the editing window on the demo configuration and the
// real runtime: pages made and loaded, a typed value locked, saved and read
// back, undo, autosave, holders of other users, closing with its question,
// keys, the view options in the settings store, placement, and the group
// operation on a hidden part.
#include "editor/editform.h"

#include <functional>
#include <thread>

#include "platform/settingsstore.h"
#include "tests/editor/democells.h"
#include "tests/editor/editformenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using test::Lines;

using test::kFirstAmountRow;
using test::kValueCol;

class EditFormEndToEnd : public test::EditFormEnvironment {
 protected:
  // Waits until the locks table names holder for the model.
  void AwaitHolder(const std::string& model, const std::string& holder) {
    // Polls the registry's locks table up to 500 times at 10 ms intervals, about five seconds in
    // all, because a lock taken or dropped through another server instance reaches the table
    // asynchronously; the assertion then reports the holder actually seen.
    for (int i = 0; i < 500 && registry_->GetLockHolder(model) != holder; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(registry_->GetLockHolder(model), holder);
  }
  // The holder name this user's own locks carry, which the window's holder notices show for pages
  // it edits itself.
  std::string Owner() { return configuration_->GetOwnerName(); }
};

TEST_F(EditFormEndToEnd, APartIsShownLoadedAndATypedValueIsLockedSavedAndReadBack) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  test::TTestEditWindow& window = *windows_.at(0);
  // The demo configuration gives form FIN two pages, the balance sheet (model BAL) and the income
  // statement (model PNL), and both are loaded on opening, not only the active one.
  ASSERT_EQ(part->PageCount(), 2);
  EXPECT_EQ(window.Tabs, (Lines{"Бухгалтерский баланс", "Отчет о финансовых результатах"}));
  EXPECT_EQ(window.Shown, 1);
  EXPECT_TRUE(part->Page(0).DataLoaded && part->Page(1).DataLoaded);
  EXPECT_EQ(part->ActiveGrid(), &part->Page(0));
  EXPECT_EQ(part->ModelText(), "Модель: BAL");
  EXPECT_EQ(part->LockedByText(), "");
  EXPECT_FALSE(part->Modified());
  EXPECT_TRUE(part->BusyOperation().empty());
  ASSERT_FALSE(part->TransferItems().empty());
  EXPECT_EQ(part->TransferItems().back().SourceCaption, "Из XBRL-экземпляра");
  EXPECT_TRUE(part->Command(cmd::kTransfer).Enabled);

  // The first edit locks the model once; the page is held by this user.
  Commands();
  Type(part->Page(0), kValueCol, kFirstAmountRow, "1500");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->Page(0).Edited);
  EXPECT_FALSE(part->Page(1).Edited);
  EXPECT_EQ(part->LockedByText(), "Редактируется: " + Owner());
  Type(part->Page(0), kValueCol, kFirstAmountRow + 1, "700");
  // Two edits on the same page produce a single LOCK: the model is locked on its first change and
  // held afterwards.
  EXPECT_EQ(Commands({"LOCK"}), Lines{"LOCK $BAL"});

  statuses_.clear();
  EXPECT_TRUE(part->RunCommand(cmd::kSaveBtn));
  // Only BAL is deleted and written again because only the balance page is marked Edited; PNL,
  // untouched, produces no commands.
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS", "SET_INSTANCE_INFO"}),
            (Lines{"DELETE_MODEL_FACTS BAL", "PUT_MODEL_FACTS BAL last=1", "SET_INSTANCE_INFO FIN changed",
                   "SET_INSTANCE_INFO FIN user"}));
  ASSERT_GE(statuses_.size(), 4u);
  EXPECT_EQ(statuses_[0], "Проверка уникальности открытых осей");
  EXPECT_EQ(statuses_[1], "Выполнение сохранения");
  EXPECT_EQ(statuses_[2], "Выполнение сохранения 0%");
  EXPECT_EQ(statuses_.back().rfind("Сохранено ", 0), 0u) << statuses_.back();
  EXPECT_FALSE(part->Modified());
  EXPECT_FALSE(part->Command(cmd::kUndo).Enabled);
  // Edited outlives the save while Modified is cleared, so every later save of this window
  // rewrites this page too.
  EXPECT_TRUE(part->Page(0).Edited);
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), "1500");

  // "Отсортировать" enables saving; the edited page is written again.
  EXPECT_FALSE(part->RunCommand(cmd::kSave));
  part->RunCommand(cmd::kSort);
  EXPECT_TRUE(part->Modified());
  part->RunCommand(cmd::kSave);
  // Sorting changes no cell, yet the page still counts as edited from before, so the save rewrites
  // BAL.
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS"}), Lines{"DELETE_MODEL_FACTS BAL"});
}

TEST_F(EditFormEndToEnd, UndoingEveryChangeDisablesSavingWhileThePageStaysEdited) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kValueCol, kFirstAmountRow, "42");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->ShortCut("Ctrl+Z"));
  // Undo returns the cell to its loaded empty text, and with no change left since loading the
  // window is unmodified again.
  EXPECT_EQ(page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetText(), "");
  EXPECT_FALSE(part->Modified());
  EXPECT_TRUE(page.Edited);
  // Nothing edited on an unedited window: the save writes nothing.
  TXBRLEditForm* other = Open("RCV");
  Commands();
  other->RunCommand(cmd::kSort);
  // The RCV window has no page marked Edited, so even with saving enabled by the sort the save
  // writes nothing, returns false and reports it was cancelled.
  EXPECT_FALSE(other->Save());
  EXPECT_EQ(other->StatusText(), "Сохранение отменено");
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
}

// "Отменить" acts on the active page, while the window stays unsaved as
// long as any page holds edits since the last save: "Сохранить", the close
// question and autosave follow the window, not the active page.
TEST_F(EditFormEndToEnd, EditsOnAnotherTabKeepTheWindowUnsavedThroughUndo) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  test::TTestEditWindow& window = *windows_.at(0);
  TXBRLRepGridEx& balance = part->Page(0);
  TXBRLRepGridEx& income = part->Page(1);
  Type(balance, kValueCol, kFirstAmountRow, "4242");
  // Undo history belongs to each page, so switching to the income statement leaves nothing to undo
  // although the window is still modified.
  part->SetActivePage(1);
  // Nothing to undo on the income statement: Ctrl+Z does nothing there.
  EXPECT_FALSE(part->Command(cmd::kUndo).Enabled);
  EXPECT_FALSE(part->ShortCut("Ctrl+Z"));
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->Command(cmd::kSave).Enabled);
  EXPECT_TRUE(part->Command(cmd::kSaveBtn).Enabled);

  // Its own edit undone, the balance sheet's stays unsaved.
  Type(income, kValueCol, 5, "10");
  EXPECT_TRUE(part->ShortCut("Ctrl+Z"));
  EXPECT_EQ(income.RangeAt(TPoint{kValueCol, 5}, true)->GetText(), "");
  EXPECT_FALSE(part->Command(cmd::kUndo).Enabled);
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(balance.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetText(), "4242");

  // Closing asks; Cancel keeps the window with its edit.
  answer_ = kIdCancel;
  // With Cancel answered, the close is abandoned and the window stays visible with its edit.
  window.Close();
  EXPECT_TRUE(window.Visible);
  EXPECT_EQ(messages_, Lines{"Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?"});

  // Autosave stores it (with the income statement, edited too); undo then
  // goes no further back than the save.
  Commands();
  // Calls the timer handler directly, as one autosave tick would.
  part->AutosaveTimerTimer();
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS"}), (Lines{"DELETE_MODEL_FACTS BAL", "DELETE_MODEL_FACTS PNL"}));
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), "4242");
  EXPECT_FALSE(part->Modified());
  part->SetActivePage(0);
  // The save resets the undo history of the balance page, so undo cannot step back before the
  // stored state.
  EXPECT_FALSE(part->Command(cmd::kUndo).Enabled);

  // Undone on its own page back to the save, the window is saved again.
  Type(balance, kValueCol, kFirstAmountRow, "5");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->ShortCut("Ctrl+Z"));
  EXPECT_EQ(balance.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetText(), "4242");
  // Undo back to the value that was saved leaves nothing unsaved, so Modified follows the stored
  // state, not the history length.
  EXPECT_FALSE(part->Modified());
}

// One save at a time: a save asked for while another runs (and processes
// messages) does nothing, whether the menu or the autosave tick came first.
TEST_F(EditFormEndToEnd, ASaveAskedForWhileAnotherRunsDoesNothing) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  // Two ways of starting a save; each case runs one of them and posts the other to arrive while
  // the first is in progress.
  const std::function<void(TXBRLEditForm&)> menuSave = [](TXBRLEditForm& form) { form.RunCommand(cmd::kSave); };
  const std::function<void(TXBRLEditForm&)> autosave = [](TXBRLEditForm& form) { form.AutosaveTimerTimer(); };
  struct Case {
    const char* Name;
    // References to the two locals above, which outlive the loop, so each Case refers to them
    // without copying.
    const std::function<void(TXBRLEditForm&)>& Running;
    const std::function<void(TXBRLEditForm&)>& Asked;
  };
  // Each round types a new value (101, then 102), so the check on the stored text shows that the
  // second round's save really wrote its own value.
  int typed = 100;
  for (const Case& run : {Case{"autosave tick during a menu save", menuSave, autosave},
                          Case{"menu save during an autosave", autosave, menuSave}}) {
    SCOPED_TRACE(run.Name);
    Type(part->Page(0), kValueCol, kFirstAmountRow, std::to_string(++typed));
    // Pending when the running save processes messages.
    part->Window().Pump().Post([&] { run.Asked(*part); });
    Commands();
    run.Running(*part);
    // A single DELETE_MODEL_FACTS proves the save asked for meanwhile wrote nothing.
    EXPECT_EQ(Commands({"DELETE_MODEL_FACTS"}), Lines{"DELETE_MODEL_FACTS BAL"});
    EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), std::to_string(typed));
    EXPECT_FALSE(part->Modified());
    // After both saves the busy flag and the loading state are cleared, so a save asked for later
    // is not refused.
    EXPECT_TRUE(part->BusyOperation().empty());
    EXPECT_FALSE(part->Loading());
  }
}

TEST_F(EditFormEndToEnd, AutosaveSavesUnsavedChangesAtItsTick) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  test::TTestEditWindow& window = *windows_.at(0);
  part->SetActivePage(0);
  EXPECT_TRUE(part->Command(cmd::kAutosaveGroup).Enabled);
  // Five minutes gives a timer interval of 5 × 60 × 1000 = 300000 ms.
  EXPECT_TRUE(part->RunCommand(cmd::kAutosave5));
  EXPECT_TRUE(window.Timer.Running());
  EXPECT_EQ(window.Timer.Interval(), 300000);
  EXPECT_TRUE(part->Command(cmd::kAutosave5).Checked);
  EXPECT_FALSE(part->Command(cmd::kAutosaveOff).Checked);

  // Nothing unsaved: a tick does nothing.
  Commands();
  // With nothing modified, a tick neither deletes nor rewrites facts and leaves the instance
  // information alone.
  part->AutosaveTimerTimer();
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "SET_INSTANCE_INFO"}), Lines{});

  Type(part->Page(0), kValueCol, kFirstAmountRow, "2500");
  part->AutosaveTimerTimer();
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "SET_INSTANCE_INFO"}),
            (Lines{"DELETE_MODEL_FACTS BAL", "SET_INSTANCE_INFO FIN changed", "SET_INSTANCE_INFO FIN user",
                   "SET_INSTANCE_INFO FIN changed", "SET_INSTANCE_INFO FIN user"}));
  EXPECT_EQ(part->StatusText().rfind("Сохранено автоматически ", 0), 0u) << part->StatusText();
  // The timer keeps running at the same interval after an autosave, so ticks continue.
  EXPECT_TRUE(window.Timer.Running());
  EXPECT_EQ(window.Timer.Interval(), 300000);
  EXPECT_FALSE(part->Modified());
  EXPECT_TRUE(part->BusyOperation().empty());

  // Switching autosave off stops the timer rather than leaving it to tick with nothing to do.
  part->RunCommand(cmd::kAutosaveOff);
  EXPECT_FALSE(window.Timer.Running());
}

TEST_F(EditFormEndToEnd, PagesHeldByOthersAreReadOnlyWithTheirNotices) {
  // Declares RCV related to BAL, so a lock on RCV also keeps BAL from being edited here.
  SetRelatedFormsSource([](const std::string& form, std::vector<std::string>& related) {
    if (form != "BAL") return false;
    related = {"RCV"};
    return true;
  });
  TtarqXBRLServer other;
  // A second server instance locks PNL and RCV for another user in the same data file, as another
  // workstation would.
  ASSERT_TRUE(other.Lock("$PNL\t$RCV", "pc2/bob", configuration_->GetDataFileName()));
  AwaitHolder("PNL", "pc2/bob");
  // BAL is not locked itself; its holder shows the other user between asterisks because the
  // related RCV is held.
  AwaitHolder("BAL", "*pc2/bob*");

  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->Page(0).ReadOnly);
  EXPECT_TRUE(part->Page(1).ReadOnly);
  part->SetActivePage(0);
  EXPECT_EQ(part->LockedByText(), "Заблокировано: *pc2/bob*");
  EXPECT_FALSE(part->Command(cmd::kClearZeros).Enabled);
  EXPECT_FALSE(part->Command(cmd::kCalculate).Enabled);
  // Nor are chosen cells computed there: that would make the page this
  // user's edit, saved over the holder's data.
  const TRect total{kValueCol, kFirstAmountRow + 4, kValueCol, kFirstAmountRow + 4};
  part->SelectionChanged(part->Page(0), total, TPoint{total.Left, total.Top});
  // Switching calculation off stays possible on a read-only page, since it changes no data.
  EXPECT_TRUE(part->Command(cmd::kDisableCalc).Enabled);
  EXPECT_FALSE(part->Command(cmd::kCalcSelected).Enabled);
  EXPECT_FALSE(part->RunCommand(cmd::kCalcSelected));
  // The refused computation leaves the page unmarked, so no save of this window writes BAL.
  EXPECT_FALSE(part->Page(0).Edited);
  part->SetActivePage(1);
  EXPECT_EQ(part->LockedByText(), "Редактируется: pc2/bob");
  TStringList loaded;
  part->GetLoadedModels(loaded);
  // Pages locked out by other users are left out of the loaded models, so here neither model is
  // listed.
  EXPECT_EQ(loaded.Count(), 0);
  // Releases the other instance's locks on the shared data file.
  ASSERT_TRUE(other.Unlock("$PNL\t$RCV", configuration_->GetDataFileName()));
}

// A page another user holds is read-only until nobody holds it; one edited
// here before it was locked out stays so for the life of the window.
TEST_F(EditFormEndToEnd, AHolderNoticeLocksALoadedPageOutUntilItsHolderLeaves) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  part->SetActivePage(0);
  // This user's own lock leaves the page writable.
  part->SetModelHolder("BAL", Owner());
  EXPECT_FALSE(part->Page(0).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Редактируется: " + Owner());
  part->SetModelHolder("BAL", "pc3/eve");
  EXPECT_TRUE(part->Page(0).ReadOnly);
  EXPECT_FALSE(part->Page(1).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Редактируется: pc3/eve");
  // An empty holder means nobody holds the model, and the page becomes writable again because it
  // was never edited here.
  part->SetModelHolder("BAL", "");
  EXPECT_FALSE(part->Page(0).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "");
  TStringList loaded;
  part->GetLoadedModels(loaded);
  // Models are listed in page order, separated by CRLF.
  EXPECT_EQ(loaded.Text(), "BAL\r\nPNL\r\n");

  part->SetActivePage(1);
  // Editing marks PNL as changed here before another user takes it.
  Type(part->Page(1), kValueCol, kFirstAmountRow, "800");
  part->SetModelHolder("PNL", "pc3/eve");
  EXPECT_TRUE(part->Page(1).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Заблокировано: pc3/eve");
  part->SetModelHolder("PNL", "");
  // The page was edited here, so it stays read-only after the holder leaves, and its notice keeps
  // the last holder.
  EXPECT_TRUE(part->Page(1).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Заблокировано: pc3/eve");
  loaded.Clear();
  part->GetLoadedModels(loaded);
  // PNL drops out of the loaded models for the rest of the window's life.
  EXPECT_EQ(loaded.Text(), "BAL\r\n");
}

// Freed once he let go, the page shows what he stored meanwhile.
TEST_F(EditFormEndToEnd, TheRegularRefreshLocksOutPagesAnotherUserTookSinceLoadingUntilHeLeaves) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  TtarqXBRLServer other;
  ASSERT_TRUE(other.Lock("$PNL", "pc2/bob", configuration_->GetDataFileName()));
  AwaitHolder("PNL", "pc2/bob");
  // Refresh reads the locks table anew, catching a lock taken after the window loaded its pages.
  registry_->RefreshHolders();
  EXPECT_FALSE(part->Page(0).ReadOnly);
  EXPECT_TRUE(part->Page(1).ReadOnly);
  part->SetActivePage(1);
  EXPECT_EQ(part->LockedByText(), "Редактируется: pc2/bob");
  {
    // A separate grid stands in for the other user storing PNL data while he holds the lock.
    TXBRLRepGrid grid;
    registry_->PrepareModelGrid(grid, "PNL", false, false);
    registry_->LoadModelData(grid);
    grid.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("4321");
    ASSERT_TRUE(registry_->SaveModelData(grid, true));
  }
  ASSERT_TRUE(other.Unlock("$PNL", configuration_->GetDataFileName()));
  AwaitHolder("PNL", "");
  // Once the lock is gone, the refresh makes the page writable and reloads it from storage.
  registry_->RefreshHolders();
  EXPECT_FALSE(part->Page(1).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "");
  EXPECT_EQ(part->Page(1).RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetText(), "4321");
  // The reloaded value comes from storage, so it neither marks the window modified nor the page
  // edited.
  EXPECT_FALSE(part->Modified());
  EXPECT_FALSE(part->Page(1).Edited);
}

TEST_F(EditFormEndToEnd, ClosingAsksToSaveAndIsRefusedWhileAnOperationRuns) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  test::TTestEditWindow& window = *windows_.at(0);
  part->SetActivePage(0);
  Type(part->Page(0), kValueCol, kFirstAmountRow, "900");

  // While an operation runs, closing is refused with a notice naming that operation, and the save
  // question is not asked.
  part->SetBusyOperation(kBusyRecalculating);
  part->RunCommand(cmd::kClose);
  EXPECT_EQ(boxes_, Lines{"Уведомление|Окно закрыть невозможно до окончания\r\nактивной операции пересчета"});
  EXPECT_TRUE(window.Visible);
  part->SetBusyOperation("");

  answer_ = kIdCancel;
  part->RunCommand(cmd::kClose);
  EXPECT_EQ(messages_, Lines{"Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?"});
  EXPECT_TRUE(window.Visible);
  // Cancel keeps the part registered as well as visible.
  EXPECT_EQ(registry_->Parts().size(), 1u);

  // Yes saves and closes: the part is unregistered and its model unlocked.
  answer_ = kIdYes;
  Commands();
  part->RunCommand(cmd::kClose);
  EXPECT_FALSE(window.Visible);
  EXPECT_TRUE(registry_->Parts().empty());
  // Only BAL is written; both models of the part are unlocked on closing, including PNL, which was
  // never edited.
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "UNLOCK"}), (Lines{"DELETE_MODEL_FACTS BAL", "UNLOCK $BAL", "UNLOCK $PNL"}));
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), "900");
}

TEST_F(EditFormEndToEnd, ClosingWithoutSavingLeavesTheStoredDataAlone) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  Type(part->Page(0), kValueCol, kFirstAmountRow, "111");
  answer_ = kIdNo;
  Commands();
  // Answered No, the part closes and unregisters without any save command.
  part->CloseCommand();
  EXPECT_TRUE(registry_->Parts().empty());
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), "");
}

TEST_F(EditFormEndToEnd, CtrlXCutsAndKeysRunOnlyEnabledItems) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  test::TTestEditWindow& window = *windows_.at(0);
  part->SetActivePage(0);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kValueCol, kFirstAmountRow, "321");
  // Selects the typed cell, since Ctrl+X cuts the selection.
  page.SetSelection(TRect{kValueCol, kFirstAmountRow, kValueCol, kFirstAmountRow}, true);
  EXPECT_TRUE(part->ShortCut("Ctrl+X"));
  // Ctrl+X cuts the cell and leaves the window open.
  EXPECT_TRUE(window.Visible);
  EXPECT_EQ(page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetText(), "");
  // The cut is undone like typing, restoring the typed text.
  EXPECT_TRUE(part->ShortCut("Ctrl+Z"));
  EXPECT_EQ(page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetText(), "321");
  EXPECT_TRUE(part->ShortCut("Ctrl+S"));
  EXPECT_FALSE(part->Modified());
  // "Сохранить" is disabled now: its key runs nothing.
  EXPECT_FALSE(part->ShortCut("Ctrl+S"));
  EXPECT_FALSE(part->ShortCut("Ctrl+Q"));
}

TEST_F(EditFormEndToEnd, ViewOptionsAreKeptInTheSettingsStoreAndGiveNewPagesTheirGridOptions) {
  TXBRLEditForm* first = Open("RCV");
  ASSERT_NE(first, nullptr);
  // No stored options: the default set.
  EXPECT_EQ(first->ActiveGrid()->GetOptions(), 111);
  // An option switched on reaches every page; autosave at 10 minutes.
  first->RunCommand(cmd::kUnits);
  // The option is set on the grid as soon as the command runs.
  EXPECT_TRUE(HasOption(first->ActiveGrid()->GetOptions(), goShowUnit));
  first->RunCommand(cmd::kAutosave10);
  first->RunCommand(cmd::kFullExpand);
  // Closing writes the view options to the user settings store, read back below.
  first->CloseCommand();

  TSettingsStore store = TSettingsStore::User();
  EXPECT_EQ(store.ReadString(kEditFormRegistryKey, "miUnits.Checked"), "1");
  // The ten-minute interval is stored in milliseconds: 10 × 60 × 1000 = 600000.
  EXPECT_EQ(store.ReadString(kEditFormRegistryKey, "AutosaveTimer.Interval"), "600000");
  EXPECT_EQ(store.ReadString(kEditFormRegistryKey, "Grid.Options.7"), "1");
  EXPECT_EQ(store.ReadString(kEditFormRegistryKey, "Grid.Options.4"), "0");

  TXBRLEditForm* second = Open("FIN");
  ASSERT_NE(second, nullptr);
  // A window opened later takes the stored options for its pages, defaults plus the unit flag
  // switched on earlier.
  EXPECT_EQ(second->Page(0).GetOptions(), 111 | OptionBit(goShowUnit));
  EXPECT_TRUE(second->Command(cmd::kAutosave10).Checked);
  EXPECT_FALSE(second->Command(cmd::kAutosaveOff).Checked);
  // Full expand was switched on in the first window, yet is not checked in the new one.
  EXPECT_FALSE(second->Command(cmd::kFullExpand).Checked);
  // The stored interval also starts the autosave timer of the new window.
  EXPECT_TRUE(windows_.at(1)->Timer.Running());
  EXPECT_EQ(windows_.at(1)->Timer.Interval(), 600000);

  // With the key present and no option values, the set with aspect
  // buttons.
  for (int i = 0; i <= 9; ++i) store.DeleteValue(kEditFormRegistryKey, "Grid.Options." + std::to_string(i));
  TXBRLEditForm* third = Open("RCV");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->ActiveGrid()->GetOptions(), 127);
}

TEST_F(EditFormEndToEnd, AStoredPlacementIsPulledIntoTheWorkAreaAndAMissingOneMaximises) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  // With no stored placement the window opens maximized.
  EXPECT_TRUE(windows_.at(0)->Bounds.Maximized);
  // Its normal bounds (kept where nothing maximizes windows) fill the work
  // area, as a stored placement without values does.
  EXPECT_EQ(windows_.at(0)->Bounds.Left, 0);
  EXPECT_EQ(windows_.at(0)->Bounds.Top, 1);
  EXPECT_EQ(windows_.at(0)->Bounds.Width, 1280);
  EXPECT_EQ(windows_.at(0)->Bounds.Height, 970);
  // Stores an off-screen placement, 50 wide and 5000 high, for the next opening.
  windows_.at(0)->Bounds = TWindowPlacement{3000, -40, 50, 5000, false};
  part->CloseCommand();
  TSettingsStore store = TSettingsStore::User();
  // Placement is stored per configuration and form, under a key made of the configuration name and
  // the form code.
  const std::string key = std::string(kEditorPlacementKey) + "demo\\FIN";
  // The stored value is written as it was, not yet fitted to the screen.
  EXPECT_EQ(store.ReadString(key, "Left"), "3000");
  EXPECT_EQ(store.ReadString(key, "Maximized"), "0");

  TXBRLEditForm* again = Open("FIN");
  ASSERT_NE(again, nullptr);
  const TWindowPlacement& restored = windows_.at(1)->Bounds;
  // The width of 50 is raised to 100 and the height cut to 1000, so left is moved to 1280 − 100 =
  // 1180 to keep the whole window on screen.
  EXPECT_EQ(restored.Left, 1180);
  EXPECT_EQ(restored.Top, 0);
  EXPECT_EQ(restored.Width, 100);
  EXPECT_EQ(restored.Height, 1000);
  EXPECT_FALSE(restored.Maximized);
  again->CloseCommand();

  // Values beyond int come back bounded, on the screen.
  for (const char* value : {"Left", "Top", "Width", "Height"}) store.WriteValue(key, value, "99999999999");
  Open("FIN");
  const TWindowPlacement& bounded = windows_.at(2)->Bounds;
  // Out-of-range values fall back to filling the whole 1280 × 1000 area at its origin.
  EXPECT_EQ(bounded.Left, 0);
  EXPECT_EQ(bounded.Top, 0);
  EXPECT_EQ(bounded.Width, 1280);
  EXPECT_EQ(bounded.Height, 1000);
}

TEST(EditorBoundsTest, StoredBoundsAreMovedOntoTheirScreenAndCutOnlyWhereLarger) {
  // Each area pairs a monitor rectangle with its work area, both as left, top, width, height; the
  // first loses 28 pixels of height to its work area.
  const TScreenArea first{{0, 0, 1024, 768}, {0, 0, 1024, 740}};
  // The second monitor starts at x = 1024 and has its full 1280 × 1024 as work area.
  const TScreenArea second{{1024, 0, 1280, 1024}, {1024, 0, 1280, 1024}};
  struct Case {
    const char* What;
    TWindowPlacement Stored;
    std::vector<TScreenArea> Screens;
    TWindowPlacement Fitted;
  };
  const Case cases[] = {
      {"fits", {200, 100, 800, 600, false}, {first}, {200, 100, 800, 600, false}},
      {"off to the right: moved, not cut", {1300, 100, 800, 600, false}, {first}, {224, 100, 800, 600, false}},
      {"larger than the screen", {3000, 2500, 1500, 1200, false}, {first}, {0, 0, 1024, 740, false}},
      {"too small", {4, 4, 50, 50, false}, {first}, {4, 4, 100, 100, false}},
      {"on the second monitor", {1100, 50, 1100, 900, true}, {first, second}, {1100, 50, 1100, 900, true}},
      {"at the limits of int", {2147483647, -2147483647 - 1, 2147483647, 2147483647, false}, {first, second},
       {0, 0, 1024, 740, false}},
  };
  for (const Case& c : cases) {
    const TWindowPlacement fitted = FitEditorBounds(c.Stored, c.Screens);
    EXPECT_EQ(fitted.Left, c.Fitted.Left) << c.What;
    EXPECT_EQ(fitted.Top, c.Fitted.Top) << c.What;
    EXPECT_EQ(fitted.Width, c.Fitted.Width) << c.What;
    EXPECT_EQ(fitted.Height, c.Fitted.Height) << c.What;
    EXPECT_EQ(fitted.Maximized, c.Fitted.Maximized) << c.What;
  }
}

TEST_F(EditFormEndToEnd, ClearingZerosRunsOnAHiddenPartAndSavesOnlyTheChangedPages) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  part->SetActivePage(0);
  Type(part->Page(0), kValueCol, kFirstAmountRow, "0");
  Type(part->Page(0), kValueCol, kFirstAmountRow + 1, "55");
  // Stores a zero and a non-zero amount, then closes without being asked to save again, so the
  // hidden run starts from stored data.
  ASSERT_TRUE(part->Save());
  answer_ = kIdNo;
  part->CloseCommand();
  ASSERT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), "0");

  Lines statuses;
  Commands();
  // Runs the group operation on form FIN with no window open, collecting status texts through the
  // callback.
  registry_->ClearZeroNumerics("FIN", [&](TXBRLRepGrid*, const std::string& text) { statuses.push_back(text); });
  // The part made for the run holds its models' locks meanwhile.
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "LOCK"}), (Lines{"LOCK $BAL\t$PNL", "DELETE_MODEL_FACTS BAL"}));
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), "");
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow + 1), "55");
  // The part made for the run is unregistered when the run ends.
  EXPECT_TRUE(registry_->Parts().empty());
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().rfind("Сохранено ", 0), 0u);
}

TEST_F(EditFormEndToEnd, RecalculationFillsTheTotalsOfTheActivePageAndOfEveryPageOfAHiddenPart) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kValueCol, kFirstAmountRow, "1500");
  Type(page, kValueCol, kFirstAmountRow + 1, "700");
  ASSERT_TRUE(part->Command(cmd::kCalculate).Enabled);
  ASSERT_TRUE(part->RunCommand(cmd::kCalculateBtn));
  // The total is the sum of the two amounts above it: 1500 + 700 = 2200.
  EXPECT_EQ(page.RangeAt(TPoint{kValueCol, kFirstAmountRow + 4}, true)->GetText(), "2200");
  EXPECT_TRUE(part->BusyOperation().empty());
  // Recalculation releases the busy state and re-enables tab switching when it ends.
  EXPECT_TRUE(part->TabsEnabled());
  // The computed total counts as an unsaved change and is not stored by itself.
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->Command(cmd::kCalculate).Enabled);
  answer_ = kIdNo;
  part->CloseCommand();
  // Closed with No, the computed total never reaches storage.
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow + 4), "");

  // The group recalculation saves what it computed.
  TXBRLEditForm* again = Open("FIN");
  Type(again->Page(0), kValueCol, kFirstAmountRow, "300");
  // Only 300 is stored; the earlier 700 was never saved, so the stored total should be 300.
  ASSERT_TRUE(again->Save());
  again->CloseCommand();
  // The group recalculation computes totals from stored data and stores them, here 300 + nothing =
  // 300.
  registry_->RecalculateModel("FIN", {});
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow + 4), "300");
}

}  // namespace
}  // namespace tarq
