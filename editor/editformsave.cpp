// Saving the edited pages of a report part, autosave, undo, the lock taken
// at a page's first edit and the lock notices of other users.
#include <algorithm>
#include <map>
#include <optional>

#include "core/progress.h"
#include "editor/editform.h"
#include "editor/reportforms.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// How a failed save is told: the reason in a message box, as every runtime
// error of a window is. A silent abort (the user chose to stop) says nothing
// more.
void ShowSaveError(const std::exception& error) {
  if (dynamic_cast<const EAbort*>(&error) != nullptr) return;
  MessageHook(nullptr, error.what(), "Ошибка", kMbIconError);
}

// A page holds changes: some since its load or its last save, or a value
// typed in its open editor (one opened and left as it was holds none).
bool HoldsChanges(TXBRLRepGridEx& page) {
  if (page.Unsaved) return true;
  const IFastInplaceEditor* editor = page.GetEditor();
  return page.DataLoaded && editor != nullptr && editor->Changed();
}

}  // namespace

bool TXBRLEditForm::Modified() const {
  if (sortRequested_) return true;
  for (const auto& page : pages_)
    if (HoldsChanges(*page)) return true;
  return false;
}

void TXBRLEditForm::UpdateSaveEnabled() {
  // Unsaved changes of any page keep the window unsaved, whichever page is
  // active; a recalculation writes its page anew before it may be saved.
  const bool save = Modified() && !recalculating_;
  commands_[cmd::kSave].Enabled = commands_[cmd::kSaveBtn].Enabled = save;
  commands_[cmd::kUndo].Enabled = active_ != nullptr && active_->CanUndo();
}

void TXBRLEditForm::MarkAllSaved() {
  for (auto& page : pages_) page->Unsaved = page->UnloggedChanges = false;
  sortRequested_ = false;
  UpdateSaveEnabled();
}

// ---- Edits ------------------------------------------------------------------------------------

void TXBRLEditForm::GridDataChange(TXBRLRepGridEx& page) {
  if (destroying_) return;
  // What an undo replays is no new edit; Undo settles the page's state.
  if (!undoing_) PageChanged(page, !page.IsUndoOff());
  UpdateSaveEnabled();
  Notify();
}

void TXBRLEditForm::PageChanged(TXBRLRepGridEx& page, bool logged) {
  // Changes made while loading are no edits.
  if (!page.DataLoaded) return;
  page.Unsaved = true;
  ++page.Changes;
  if (!logged) page.UnloggedChanges = true;
  MarkEdited(page);
}

void TXBRLEditForm::NoteClearedUndoLogs() {
  for (auto& page : pages_)
    if (page->Unsaved && page->GetUndoLog().Count() == 0) page->UnloggedChanges = true;
}

void TXBRLEditForm::MarkEdited(TXBRLRepGridEx& page) {
  // Changes made while loading are no edits; nor those made to a page about
  // to be loaded anew.
  if (!page.DataLoaded || page.Edited || page.ReloadPending) return;
  // A registered window's page: the edit counts only on what is stored now.
  // Its model's facts written since the load (an import, a transfer, a
  // batch task, another user between two looks at the locks) would be
  // written over by the page's next save, so the page is loaded anew first,
  // once the grid has done with the change (it is still in its call).
  if (OnFirstEdit) {
    TFactsChange change;
    try {
      change = StoreChangeOf(page.modelId);
    } catch (const std::exception&) {
      // Out of reach: the save checks again.
      change.Count = page.StoredChange;
    }
    if (change.Count != page.StoredChange) {
      page.ReloadPending = true;
      std::weak_ptr<int> alive = alive_;
      TXBRLRepGridEx* stale = &page;
      window_->Pump().Post([this, alive, stale, change] {
        if (!alive.expired()) ReloadStalePage(*stale, change);
      });
      return;
    }
  }
  page.Edited = true;
  page.LockHolder = Facade().Configuration().GetOwnerName();
  if (&page == active_) UpdateLockedBy();
  if (OnFirstEdit) OnFirstEdit(*this, page.modelId);
}

// A page once edited stays so until the window closes: taking the mark
// away (as a recalculation does while it reloads the page) would let a save
// skip edits the reload never restored.
void TXBRLEditForm::SetPageEdited(TXBRLRepGrid& grid, bool edited) {
  auto* page = dynamic_cast<TXBRLRepGridEx*>(&grid);
  if (page == nullptr) return;
  // The reload of a recalculation is not in the page's undo log.
  if (edited) PageChanged(*page, false);
  UpdateSaveEnabled();
  Notify();
}

void TXBRLEditForm::Undo() {
  if (active_ == nullptr) return;
  TXBRLRepGridEx& page = *active_;
  undoing_ = true;
  try {
    page.Undo();
  } catch (...) {
    undoing_ = false;
    throw;
  }
  undoing_ = false;
  page.Invalidate();
  // Undone back to the last save (or load), the page holds what is stored.
  if (!page.CanUndo() && !page.UnloggedChanges) page.Unsaved = false;
  UpdateSaveEnabled();
  Notify();
}

void TXBRLEditForm::Sort() {
  sortRequested_ = true;
  UpdateSaveEnabled();
  Notify();
}

// ---- Saving -----------------------------------------------------------------------------------

void TXBRLEditForm::SaveProgress(int done, int total) {
  if (total != 0) ShowStatus("Выполнение сохранения " + std::to_string(MulDiv(done, 100, total)) + "%");
}

bool TXBRLEditForm::Save() {
  CommitEditors();
  return SavePages();
}

bool TXBRLEditForm::SavePages() {
  // The pages hold the data of the storage they were loaded from: once the
  // program works with another organisation, period or data place, writing
  // them would put them where they do not belong.
  if (!ContextKept()) throw Exception(kNotSavedMoved);
  // A page locked out (another user holds its model) is never written: its
  // edits stay in the window, unsaved, and the save says whose lock stopped
  // them.
  const auto writable = [](const TXBRLRepGridEx& page) { return page.Edited && !page.ReadOnly; };
  // Only under this user's lock as the runtime holds it now: a lock lost
  // meanwhile (it expired while the server was out of reach, or another
  // user took it) locks the page out as one he held from the start.
  if (OnLockCheck) {
    for (auto& page : pages_) {
      if (!writable(*page)) continue;
      const std::string holder = OnLockCheck(page->modelId);
      if (!holder.empty()) SetModelHolder(page->modelId, holder);
    }
  }
  std::string lockedOut;
  for (auto& page : pages_)
    if (page->Edited && page->ReadOnly && page->Unsaved)
      lockedOut += "\r\n" + page->Caption + ": " + page->LockHolder;
  // Nor is a page whose model's facts were written in the store after it
  // was loaded or last saved: its save would put back what it was loaded
  // with over what was written meanwhile. Its edits stay in the window, and
  // it is named. The store itself refuses such a write (a registered
  // window's page sends the count it stands at with it), so a write landing
  // while this save runs is never written over; the look before is the
  // early answer that spares writing what the store would refuse.
  const bool counted = static_cast<bool>(OnLockCheck);
  std::vector<const TXBRLRepGridEx*> stale;
  std::string changedInStore;
  const auto changedMeanwhile = [&](const TXBRLRepGridEx& page, const TFactsChange& now) {
    stale.push_back(&page);
    changedInStore += "\r\n" + page.Caption + ": " + DescribeFactsChange(now);
  };
  if (counted) {
    const std::map<std::string, TFactsChange> changes = Facade().ReadFactsChanges();
    for (auto& page : pages_) {
      if (!writable(*page)) continue;
      const TFactsChange now = FactsChangeIn(changes, page->modelId);
      if (now.Count != page->StoredChange) changedMeanwhile(*page, now);
    }
  }
  const auto fresh = [&](const TXBRLRepGridEx& page) {
    return std::find(stale.begin(), stale.end(), &page) == stale.end();
  };
  // Each page is checked on its own (the check says what it found): a page
  // that fails stays unsaved and is named afterwards, and keeps no other
  // page from being written.
  ShowStatus("Проверка уникальности открытых осей");
  std::vector<TXBRLRepGridEx*> checked;
  // The pages this save may write or refuse: their models are this user's
  // while he saves them.
  std::vector<TXBRLRepGridEx*> ours;
  std::string refused;
  for (auto& page : pages_) {
    if (!writable(*page) || !fresh(*page)) continue;
    ours.push_back(page.get());
    if (page->CheckTaxisValues())
      checked.push_back(page.get());
    else
      refused += "\r\n" + page->Caption;
  }
  if (!refused.empty()) window_->BringToFront();
  bool written = false;
  if (!checked.empty()) {
    const bool wasLoading = loading_;
    loading_ = true;
    try {
      ShowStatus("Выполнение сохранения");
      for (TXBRLRepGridEx* page : checked) {
        const unsigned changes = page->Changes;
        TFactsWrite counts;
        try {
          Registry().SaveModelData(
              *page, false, [this](int done, int total) { SaveProgress(done, total); },
              counted ? std::optional<int64_t>(page->StoredChange) : std::nullopt, &counts);
        } catch (const EStaleWrite& now) {
          changedMeanwhile(*page, now.Now());
          continue;
        }
        written = true;
        // The page holds what is stored: undo starts from here, and a page
        // that a later failure leaves unwritten stays unsaved. A change made
        // while it was written keeps it unsaved, for the next save or the
        // question at closing; undo cannot take it back to what is stored.
        const bool overtaken = page->Changes != changes;
        page->Unsaved = page->UnloggedChanges = overtaken;
        page->ClearUndoLog();
        // The counts follow the store's answer: this page's, and those of
        // the save's other pages whose facts it may share (the refused ones
        // too), where the write began from the count the page stands at. A
        // raise by anyone else is never taken for this save's: the page
        // has not seen what it wrote.
        for (TXBRLRepGridEx* followed : ours)
          followed->StoredChange = CountAfterWrite(counts, followed->modelId, followed->StoredChange);
      }
    } catch (...) {
      loading_ = wasLoading;
      UpdateSaveEnabled();
      throw;
    }
    loading_ = wasLoading;
    if (written) {
      if (active_ != nullptr) active_->ResetDictionaries();
      sortRequested_ = false;
    }
    UpdateSaveEnabled();
    if (written && OnSaved) OnSaved(*this, false);
  }
  ShowStatus(written ? "Сохранено " + DateTimeToStr(Now()) : "Сохранение отменено");
  // A page of its own needs no naming: its check has said what stopped it.
  if (!refused.empty() && pages_.size() > 1)
    MessageHook(nullptr, std::string(kNotSavedRefused) + refused, "Предупреждение", kMbIconWarning);
  if (!lockedOut.empty())
    MessageHook(nullptr, std::string(kNotSavedLockedOut) + lockedOut, "Предупреждение", kMbIconWarning);
  if (!changedInStore.empty())
    MessageHook(nullptr, std::string(kNotSavedChangedInStore) + changedInStore, "Предупреждение",
                kMbIconWarning);
  return written && refused.empty() && lockedOut.empty() && changedInStore.empty();
}

void TXBRLEditForm::SaveCommand() {
  if (!busy_.empty()) return;
  busy_ = kBusySaving;
  try {
    Save();
  } catch (const std::exception& error) {
    // The edits stay in the pages and "Сохранить" stays enabled: the user
    // can save again once the cause is gone.
    busy_.clear();
    ShowStatus("Сохранение отменено");
    ShowSaveError(error);
    return;
  }
  busy_.clear();
  Notify();
}

bool TXBRLEditForm::AutosaveDue() const {
  if (!Modified() || InputBlocked()) return false;
  if (sortRequested_) return active_ != nullptr && !active_->ReadOnly;
  // Unsaved changes of a page someone else holds are not saved behind the
  // user's back.
  for (const auto& page : pages_)
    if (page->Unsaved && !page->ReadOnly) return true;
  return false;
}

void TXBRLEditForm::AutosaveTimerTimer() {
  // One save at a time: a tick while a menu save, a load or any other
  // operation runs (and processes messages) waits for the next one.
  if (InputBlocked()) return;
  // A tick never changes what is being typed: the open editors stay open
  // with their text, selection and caret, and what they hold so far is
  // saved where its cell takes it. The keys that follow continue the same
  // value.
  for (auto& page : pages_)
    if (page->DataLoaded && page->GetEditor() != nullptr) page->GetEditor()->WriteTyped();
  if (!AutosaveDue()) return;
  IEditFormTimer& timer = window_->AutosaveTimer();
  const int interval = timer.Interval();
  timer.Stop();
  const bool wasLoading = loading_;
  loading_ = true;
  busy_ = kBusySaving;
  autosaving_ = true;
  // The window holds what the user types from here on, before anything
  // of the save processes messages.
  Notify();
  try {
    if (SavePages()) {
      if (OnSaved) OnSaved(*this, true);
      ShowStatus("Сохранено автоматически " + DateTimeToStr(Now()));
    }
  } catch (const std::exception& error) {
    busy_.clear();
    ShowStatus("Сохранение отменено");
    ShowSaveError(error);
  }
  busy_.clear();
  autosaving_ = false;
  loading_ = wasLoading;
  timer.Start(interval);
  Notify();
}

void TXBRLEditForm::SetAutosave(const std::string& id, int minutes) {
  for (const char* item : {cmd::kAutosaveOff, cmd::kAutosave5, cmd::kAutosave10, cmd::kAutosave20, cmd::kAutosave30})
    commands_[item].Checked = id == item;
  IEditFormTimer& timer = window_->AutosaveTimer();
  if (minutes == 0)
    timer.Stop();
  else
    timer.Start(minutes * 60000);
  Notify();
}

// ---- Locks ------------------------------------------------------------------------------------

void TXBRLEditForm::SetModelHolder(const std::string& modelKey, const std::string& holder) {
  const std::string owner = Facade().Configuration().GetOwnerName();
  for (auto& page : pages_) {
    if (page->modelId != modelKey) continue;
    if (holder.empty()) {
      // Nobody holds the model now: a page held elsewhere and never edited
      // here is free to edit, loaded anew, since its holder may have stored
      // changes after it was loaded. One locked out after edits stays so:
      // what it holds may be older than what another user stored meanwhile.
      const int64_t loadedAt = page->StoredChange;
      TFactsChange change;
      if (!page->ReadOnly || page->Edited || !ReloadPage(*page, &change)) continue;
      page->ReadOnly = false;
      page->LockHolder.clear();
      if (change.Count != loadedAt)
        ShowStatus(kPageReloaded + page->Caption + " (" + DescribeFactsChange(change) + ")");
    } else {
      if (holder != owner) page->ReadOnly = true;
      page->LockHolder = holder;
    }
    if (page.get() == active_) UpdateLockedBy();
  }
  EnableCalculate();
  Notify();
}

bool TXBRLEditForm::ReloadPage(TXBRLRepGridEx& page, TFactsChange* stored) {
  // Changes of a page not loaded are no edits.
  page.DataLoaded = false;
  bool loaded = true;
  try {
    // The count before the facts, as at the window's load.
    const TFactsChange change = StoreChangeOf(page.modelId);
    page.ClearData();
    Registry().LoadModelData(page);
    page.StoredChange = change.Count;
    if (stored != nullptr) *stored = change;
  } catch (const std::exception&) {
    loaded = false;
  }
  page.DataLoaded = true;
  page.ReloadPending = false;
  page.Unsaved = page.UnloggedChanges = false;
  page.Invalidate();
  return loaded;
}

TFactsChange TXBRLEditForm::StoreChangeOf(const std::string& modelKey) {
  const std::map<std::string, TFactsChange> changes = Facade().ReadFactsChanges();
  return FactsChangeIn(changes, modelKey);
}

void TXBRLEditForm::ReloadStalePage(TXBRLRepGridEx& page, const TFactsChange& change) {
  // A load, a save or a recalculation runs: the store is followed once it
  // is done.
  if (!page.ReloadPending || InputBlocked() || recalculating_) return;
  // What the open editor holds was typed on the old page.
  if (page.GetEditor() != nullptr) page.HideEditor();
  if (!ReloadPage(page)) {
    // The store out of reach: the page is loaded at the next look, and
    // takes no edit until then.
    page.ReloadPending = true;
    UpdateSaveEnabled();
    Notify();
    return;
  }
  UpdateSaveEnabled();
  if (&page == active_) UpdateLockedBy();
  ShowStatus(kPageReloaded + page.Caption + " (" + DescribeFactsChange(change) + ")");
  Notify();
  MessageHook(nullptr,
              "Данные страницы \"" + page.Caption + "\" изменены в хранилище после того, как она была загружена: " +
                  DescribeFactsChange(change) +
                  ".\r\nСтраница загружена заново, ваше изменение в нее не внесено. Повторите его.",
              "Предупреждение", kMbIconWarning);
}

void TXBRLEditForm::FollowStore(const TFactsChangeSource& changeOf) {
  if (InputBlocked() || recalculating_) return;
  bool reloaded = false;
  for (auto& page : pages_) {
    if (!page->DataLoaded) continue;
    if (page->ReloadPending) {
      ReloadStalePage(*page, changeOf(page->modelId));
      continue;
    }
    if (HoldsChanges(*page)) continue;
    // Counts only grow; the source may trail what a save of this window
    // read already.
    const TFactsChange change = changeOf(page->modelId);
    if (change.Count <= page->StoredChange) continue;
    reloaded = true;
    if (!ReloadPage(*page)) continue;
    if (page.get() == active_) UpdateLockedBy();
    ShowStatus(kPageReloaded + page->Caption + " (" + DescribeFactsChange(change) + ")");
  }
  if (!reloaded) return;
  UpdateSaveEnabled();
  Notify();
}

bool TXBRLEditForm::HoldsUnsavedChanges(const std::string& modelKey) const {
  for (const auto& page : pages_)
    if (page->modelId == modelKey && page->DataLoaded && HoldsChanges(*page)) return true;
  return false;
}

void TXBRLEditForm::EnableCalculate() {
  const bool enabled = !recalculating_ && active_ != nullptr && active_->HasFormulas() && !active_->ReadOnly;
  commands_[cmd::kCalculate].Enabled = commands_[cmd::kCalculateBtn].Enabled = enabled;
}

// ---- Recalculation ----------------------------------------------------------------------------

void TXBRLEditForm::BeginRecalculation() {
  recalculating_ = true;
  commands_[cmd::kCalculate].Enabled = commands_[cmd::kCalculateBtn].Enabled = false;
  UpdateSaveEnabled();
  tabsEnabled_ = false;
  Notify();
}

void TXBRLEditForm::EndRecalculation(TXBRLRepGrid&) {
  recalculating_ = false;
  tabsEnabled_ = true;
  // The pages' own states: a recalculation that stopped early (a failed
  // check, a runtime error) leaves earlier edits unsaved.
  UpdateSaveEnabled();
  EnableCalculate();
  Notify();
}

void TXBRLEditForm::SetBusyOperation(const std::string& name) {
  busy_ = name;
  // The window shows that the pages take no input meanwhile.
  Notify();
}

void TXBRLEditForm::SetStatusText(const std::string& text) { ShowStatus(text); }

void TXBRLEditForm::ShowProgress(int level, const std::string& text) { tarq::ShowProgress(level, text, 0, 0); }

IUiPump& TXBRLEditForm::Pump() { return window_->Pump(); }

// ---- Group operations -------------------------------------------------------------------------

void TXBRLEditForm::RunOnEveryPage(const std::function<void(TXBRLRepGridEx&)>& work) {
  // An open window's unsaved edits are worked on and saved with the run's
  // results: reloading the stored data over them would throw them away.
  CommitEditors();
  if (!Modified()) {
    TXBRLRepGridEx* updated = active_;
    if (updated != nullptr) updated->BeginUpdate();
    try {
      LoadData();
    } catch (...) {
      if (updated != nullptr) updated->EndUpdate();
      throw;
    }
    if (updated != nullptr) updated->EndUpdate();
  }
  for (int i = 0; i < PageCount(); ++i) {
    SetActivePage(i);
    work(Page(i));
  }
  Save();
}

void TXBRLEditForm::ClearZeroNumerics() {
  // A page someone else holds is never written, as for the recalculation.
  RunOnEveryPage([](TXBRLRepGridEx& page) {
    if (!page.ReadOnly) page.ClearZeroValues();
  });
}

bool TXBRLEditForm::Recalculate(const TRect& rect) {
  if (active_ == nullptr) return false;
  return RecalculateRange(*this, *active_, rect.Left, rect.Top, rect.Right, rect.Bottom, &Facade());
}

void TXBRLEditForm::RecalculateAll() {
  RunOnEveryPage([this](TXBRLRepGridEx& page) {
    RecalculateRange(*this, page, 1, 1, page.GetMaxCol(), page.GetMaxRow(), &Facade());
  });
}

}  // namespace tarq
