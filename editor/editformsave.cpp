// Saving the edited pages of a report part, autosave, undo, the lock taken
// at a page's first edit and the lock notices of other users.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/instance.h"
#include "core/progress.h"
#include "editor/editform.h"
#include "editor/reportforms.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "repgrid/axis.h"
#include "repgrid/repcol.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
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

// Which item of a list a row belongs to: the texts of its item's open-axis
// key cells (a debtor's name), as typed, joined by ", "; empty for a row of
// no list or of an item without key cells.
std::string ItemKeyText(TXBRLRepGrid& page, int row) {
  TXBRLAxis& rows = page.RowAxis();
  std::string text;
  if (rows.Level(row) == 0) return text;
  for (int r = rows.ItemFirst(row); r <= rows.ItemLast(row); ++r)
    for (TFastRangeBase* listed : page.RepRow(r)->Ranges) {
      auto* key = dynamic_cast<TXBRLRepRange*>(listed);
      if (key != nullptr && key->Rect.Top == r && key->GetConcept().empty() && key->TaxisCount() > 0)
        text += (text.empty() ? "" : ", ") + key->GetText();
    }
  return text;
}

// Where a cell of a page is, in terms that hold on the page loaded anew
// however its open-axis lists grew or shrank meanwhile: the fact the cell
// shows (its concept, period and members; a key cell of an open axis: that
// axis), and the open-axis values its row and column give it (which item of
// a list it belongs to).
std::string CellPlaceKey(TXBRLRepGrid& page, TXBRLRepRange& cell) {
  std::string key = cell.GetConcept().empty()
                        ? "{" + (cell.TaxisCount() > 0 ? cell.GetTaxisName(0) : std::string()) + "}"
                        : cell.GetFactKey();
  // The values a row carries trail its key cells while they are typed.
  const std::string item = ItemKeyText(page, cell.Rect.Top);
  TXBRLRepRow* row = page.RepRow(cell.Rect.Top);
  key += "\n" + (!item.empty() || row == nullptr ? item : row->Aspects().GetText());
  if (TXBRLRepCol* col = page.RepCol(cell.Rect.Left)) key += "\n" + col->Aspects().GetText();
  return key;
}

// A cell the user can type into, as the page shows it.
struct TPageCell {
  std::string Key;
  TPoint At;
  std::string Text;
};

// The cells a user can type into, in the grid's order. Cells that share a
// place (the empty items of a list) are told apart by their order.
std::vector<TPageCell> PageCells(TXBRLRepGrid& page) {
  std::vector<TPageCell> cells;
  std::map<std::string, int> seen;
  page.IterateCells(TRect{1, 1, page.GetMaxCol(), page.GetMaxRow()},
                    [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                      if (!cell.IsValueCell()) return;
                      std::string key = CellPlaceKey(page, cell);
                      if (const int before = seen[key]++; before > 0) key += "\n#" + std::to_string(before);
                      cells.push_back(TPageCell{std::move(key), TPoint{cell.Rect.Left, cell.Rect.Top}, cell.GetText()});
                    },
                    nullptr);
  return cells;
}

// How a cell is named to the user: its row and column codes, else where it
// is on the page.
std::string CellName(TXBRLRepGrid& page, TPoint at) {
  TXBRLRepRange* cell = page.RangeAt(at, true);
  std::string name = cell != nullptr ? page.CellPlaceText(*cell) : std::string();
  if (name.empty()) name = "клетка (" + std::to_string(at.X) + ", " + std::to_string(at.Y) + ")";
  // An item of a list is known by its key (a debtor's name).
  const std::string item = ItemKeyText(page, at.Y);
  if (!item.empty()) name += " (" + item + ")";
  return name;
}

// Whether the change was written by this user (another window, task or
// operation of his): the store names the holder of the model's lock.
bool WrittenBy(const TFactsChange& change, const std::string& owner) {
  return change.What.ends_with("(" + owner + ")");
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

void TXBRLEditForm::GridDataChange(TXBRLRepGridEx& page, TXBRLRepRange* cell) {
  if (destroying_) return;
  if (cell != nullptr && TracksStore() && page.DataLoaded && !page.Loading()) {
    const std::string key = CellPlaceKey(page, *cell);
    if (std::find(page.ChangedCells.begin(), page.ChangedCells.end(), key) == page.ChangedCells.end())
      page.ChangedCells.push_back(key);
  }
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
  // Changes made while loading are no edits; nor what is carried onto a
  // page loaded anew.
  if (!page.DataLoaded || carrying_) return;
  // A registered window's page: every edit counts only on what is stored
  // now. Its model's facts written since the load or the last save (an
  // import, a transfer, a batch task, another user between two looks at
  // the locks) would be written over by the page's next save, so the page
  // is loaded anew with the user's changes carried onto it, once the grid
  // has done with the change (it is still in its call).
  if (OnFirstEdit) {
    TFactsChange change;
    if (!page.ReloadPending) {
      try {
        change = StoreChangeOf(page.modelId);
      } catch (const std::exception&) {
        // Out of reach: the save checks again.
        change.Count = page.StoredChange;
      }
      page.ReloadPending = change.Count != page.StoredChange;
    }
    // Also an edit that closed the cell editor the page waited for.
    if (page.ReloadPending) {
      std::weak_ptr<int> alive = alive_;
      TXBRLRepGridEx* stale = &page;
      window_->Pump().Post([this, alive, stale, change] {
        if (!alive.expired()) ReloadStalePage(*stale, change);
      });
    }
  }
  if (page.Edited) return;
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
  // user took it) locks the page out while another user holds it.
  if (OnLockCheck) {
    for (auto& page : pages_) {
      if (!writable(*page)) continue;
      const std::string holder = OnLockCheck(page->modelId);
      if (!holder.empty()) SetModelHolder(page->modelId, holder);
    }
    // A page locked out after his edits whose model nobody holds now (his
    // lock lapsed, as when the link is cut for longer than a lock lives,
    // and whoever took it meanwhile has let go) is his again: the lock is
    // taken anew, and what was written meanwhile is met below as on any
    // page, his changes carried onto it. One a related form's holder
    // ("*holder*") keeps out waits for him.
    for (auto& page : pages_) {
      if (!page->Edited || !page->ReadOnly || !page->Unsaved || page->LockHolder.starts_with("*")) continue;
      if (!Registry().TakeLock(*this, page->modelId)) continue;
      page->ReadOnly = false;
      page->LockHolder = Facade().Configuration().GetOwnerName();
      if (page.get() == active_) UpdateLockedBy();
      EnableCalculate();
    }
  }
  std::string lockedOut;
  for (auto& page : pages_)
    if (page->Edited && page->ReadOnly && page->Unsaved)
      lockedOut += "\r\n" + page->Caption + ": " + page->LockHolder;
  // Nor is a page whose model's facts were written in the store after it
  // was loaded or last saved: its save would put back what it was loaded
  // with over what was written meanwhile. It is loaded anew with the user's
  // changes carried onto it, and waits, unsaved, for him to look and save.
  // The store itself refuses such a write (a registered window's page sends
  // the count it stands at with it), so a write landing while this save
  // runs is never written over, and the page is carried then; the look
  // before is the early answer that spares writing what the store would
  // refuse.
  const bool counted = TracksStore();
  std::vector<const TXBRLRepGridEx*> stale;
  std::string carriedStatus;
  const auto changedMeanwhile = [&](TXBRLRepGridEx& page, const TFactsChange& now) {
    stale.push_back(&page);
    // An autosave leaves an open editor as it is: the page is carried once
    // the editor closes.
    if (page.GetEditor() != nullptr) {
      page.ReloadPending = true;
      return;
    }
    CarryEditsOntoFreshPage(page, now);
    carriedStatus = status_;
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
  // The pages this save may write, refuse or has carried: their models are
  // this user's while he saves them.
  std::vector<TXBRLRepGridEx*> ours;
  std::string refused;
  for (auto& page : pages_) {
    if (!writable(*page)) continue;
    if (!fresh(*page)) {
      if (!page->ReloadPending) ours.push_back(page.get());
      continue;
    }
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
        std::map<std::string, std::string> cells;
        if (counted) cells = StoredCellsOf(*page);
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
        page->StoredCells = std::move(cells);
        // The page holds what is stored: undo starts from here, and a page
        // that a later failure leaves unwritten stays unsaved. A change made
        // while it was written keeps it unsaved, for the next save or the
        // question at closing; undo cannot take it back to what is stored.
        const bool overtaken = page->Changes != changes;
        page->Unsaved = page->UnloggedChanges = overtaken;
        if (!overtaken) page->ChangedCells.clear();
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
  // Nothing written but a page carried onto what is stored: the status
  // line goes on saying so.
  if (written)
    ShowStatus("Сохранено " + DateTimeToStr(Now()));
  else
    ShowStatus(carriedStatus.empty() ? std::string("Сохранение отменено") : carriedStatus);
  // A page of its own needs no naming: its check has said what stopped it.
  if (!refused.empty() && pages_.size() > 1)
    MessageHook(nullptr, std::string(kNotSavedRefused) + refused, "Предупреждение", kMbIconWarning);
  if (!lockedOut.empty())
    MessageHook(nullptr, std::string(kNotSavedLockedOut) + lockedOut, "Предупреждение", kMbIconWarning);
  return written && refused.empty() && lockedOut.empty() && stale.empty();
}

void TXBRLEditForm::SaveCommand() {
  if (!busy_.empty()) return;
  RunSave(false);
}

void TXBRLEditForm::RunSave(bool automatic) {
  const bool wasLoading = loading_;
  // The autosave keeps its next tick out of this save as of a load.
  if (automatic) loading_ = true;
  busy_ = kBusySaving;
  holdingInput_ = true;
  // The window holds what the user types or clicks from here on, before
  // anything of the save processes messages: the keys that follow Ctrl+S
  // at once arrive after the save, in their order, not refused.
  Notify();
  try {
    // The menu's save takes what the open editors hold, as Enter puts it;
    // the autosave leaves them open as they are (its tick wrote what they
    // hold so far into their cells).
    if (automatic) {
      if (SavePages()) {
        if (OnSaved) OnSaved(*this, true);
        ShowStatus("Сохранено автоматически " + DateTimeToStr(Now()));
      }
    } else {
      Save();
    }
  } catch (const std::exception& error) {
    // The edits stay in the pages and "Сохранить" stays enabled: the user
    // can save again once the cause is gone.
    busy_.clear();
    ShowStatus("Сохранение отменено");
    ShowSaveError(error);
  }
  busy_.clear();
  holdingInput_ = false;
  loading_ = wasLoading;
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
  // operation runs (and processes messages) waits for the next one; so does
  // one while the close question is on screen.
  if (InputBlocked() || asking_) return;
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
  RunSave(true);
  timer.Start(interval);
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
  // An open editor's text belongs to the page as it is now: it goes into
  // its cell before the page changes under it.
  if (page.GetEditor() != nullptr) page.HideEditor();
  // The count before the facts, as at the window's load; both before the
  // page is cleared, so that a store out of reach leaves it as it is.
  TFactsChange change;
  TInstance instance;
  try {
    change = StoreChangeOf(page.modelId);
    Facade().GetXbrl(page.modelId, instance, 0, &page.FixedTaxisValues);
  } catch (const std::exception&) {
    return false;
  }
  // Changes of a page not loaded are no edits.
  page.DataLoaded = false;
  bool loaded = true;
  try {
    page.ClearData();
    page.LoadFacts(instance, false);
    page.StoredChange = change.Count;
    if (stored != nullptr) *stored = change;
  } catch (const std::exception&) {
    loaded = false;
  }
  page.DataLoaded = true;
  page.ReloadPending = false;
  page.Unsaved = page.UnloggedChanges = false;
  if (TracksStore()) page.StoredCells = StoredCellsOf(page);
  page.ChangedCells.clear();
  page.Invalidate();
  return loaded;
}

std::map<std::string, std::string> TXBRLEditForm::StoredCellsOf(TXBRLRepGridEx& page) {
  std::map<std::string, std::string> cells;
  for (TPageCell& cell : PageCells(page)) cells.emplace(std::move(cell.Key), std::move(cell.Text));
  return cells;
}

TFactsChange TXBRLEditForm::StoreChangeOf(const std::string& modelKey) {
  const std::map<std::string, TFactsChange> changes = Facade().ReadFactsChanges();
  return FactsChangeIn(changes, modelKey);
}

void TXBRLEditForm::ReloadStalePage(TXBRLRepGridEx& page, const TFactsChange& change) {
  // A load, a save or a recalculation runs: the store is followed once it
  // is done. A cell editor is open: once it closes, its value carried with
  // the others.
  if (!page.ReloadPending || InputBlocked() || recalculating_ || asking_ || page.GetEditor() != nullptr) return;
  // A page another user holds now is never written from this window: what
  // the user changed stays on it as it is.
  if (page.ReadOnly) return;
  // Run from the window's queue, where nothing else would say why it
  // failed.
  try {
    CarryEditsOntoFreshPage(page, change);
  } catch (const std::exception& error) {
    ShowSaveError(error);
  }
}

namespace {

// Who wrote, for the user: another user, this user (another window, task or
// operation of his, which his lock does not keep out), or, when the store
// does not say, nobody named.
std::string WriterText(const TFactsChange& change, const std::string& owner) {
  if (WrittenBy(change, owner)) return " вами (другим окном, заданием или операцией программы)";
  if (change.What.ends_with(")")) return " другим пользователем";
  return std::string();
}

}  // namespace

namespace {

// A new empty item at the end of the list whose items' oids begin with list
// at level: the list's last item when it is empty, else one added after
// it. Its first row; 0 when the page has no such list.
int AddListItem(TXBRLRepGrid& page, const std::string& list, int level) {
  TXBRLAxis& rows = page.RowAxis();
  int last = 0;
  for (int row = 1; row <= page.GetMaxRow(); ++row)
    if (rows.Level(row) == level && TXBRLAxis::ParentOid(rows.GetOid(row), true) == list) last = row;
  if (last == 0) return 0;
  const int first = rows.ItemFirst(last);
  bool empty = true;
  for (int row = first; row <= rows.ItemLast(last) && empty; ++row) empty = page.RepRow(row)->IsEmpty();
  if (empty) return first;
  const int end = rows.ItemLast(last);
  if (!page.RowItemCommand(last, TXBRLAxis::icAddAfter)) return 0;
  return end + 1 <= page.GetMaxRow() ? end + 1 : 0;
}

}  // namespace

void TXBRLEditForm::DeleteItemsAgain(TXBRLRepGridEx& page, const std::map<std::string, std::string>& deleted,
                                     std::string& again, std::string& kept) {
  // The items of the page loaded anew that hold cells the user had
  // deleted, by their first row, with whether the other writer left every
  // such cell as it was stored when the user deleted it.
  struct TItem {
    bool Holds = false;
    std::string Name;
    std::string Changed;
  };
  TXBRLAxis& rows = page.RowAxis();
  std::map<int, TItem> items;
  for (const TPageCell& cell : PageCells(page)) {
    const auto gone = deleted.find(cell.Key);
    if (gone == deleted.end() || rows.Level(cell.At.Y) == 0) continue;
    TItem& item = items[rows.ItemFirst(cell.At.Y)];
    if (item.Name.empty()) item.Name = ItemKeyText(page, cell.At.Y);
    if (!cell.Text.empty()) item.Holds = true;
    if (cell.Text != gone->second)
      item.Changed += "\r\n" + CellName(page, cell.At) + ": " + cell.Text + " (было: " + gone->second + ")";
  }
  // From the last, so that the rows of the items before stay where they
  // are; unasked, as the user asked when he deleted them.
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    // An empty item is nothing the user took away.
    if (!item->second.Holds) continue;
    if (!item->second.Changed.empty()) {
      kept += item->second.Changed;
      continue;
    }
    page.RowItemCommand(item->first, TXBRLAxis::icDelete, false);
    again = "\r\n" + (item->second.Name.empty() ? CellName(page, TPoint{1, item->first}) : item->second.Name) + again;
  }
  page.Invalidate();
}

void TXBRLEditForm::CarryEditsOntoFreshPage(TXBRLRepGridEx& page, const TFactsChange& now) {
  // What the user changed since the load or the last save, with where it
  // is named and what was stored there; an open editor's text among it.
  struct TChanged {
    std::string Key;
    std::string Name;
    std::string Text;
    std::string Before;
    // A cell of an item of a list that was not stored (the user added it):
    // where it is in its item, the item's first row, and the list.
    bool NewItem = false;
    TPoint InItem;
    int Item = 0;
    std::string List;
    int Level = 0;
  };
  carrying_ = true;
  std::vector<TChanged> changed;
  // The cells of the list items the user deleted: stored at the load or
  // the last save, and on the page no more (a renamed item's old key is
  // among them, its new one carried as an added item).
  std::map<std::string, std::string> deleted;
  try {
    if (page.GetEditor() != nullptr) page.HideEditor();
    std::vector<TPageCell> cells = PageCells(page);
    std::set<std::string> shown;
    for (const TPageCell& cell : cells) shown.insert(cell.Key);
    for (const auto& [key, text] : page.StoredCells)
      if (!shown.count(key)) deleted.emplace(key, text);
    // In the order of their first change; what changed without a cell of
    // its own (a paste, a clearing, an item command) in the grid's order
    // after them.
    std::map<std::string, size_t> order;
    for (size_t i = 0; i < page.ChangedCells.size(); ++i) order.emplace(page.ChangedCells[i], i);
    std::stable_sort(cells.begin(), cells.end(), [&](const TPageCell& a, const TPageCell& b) {
      const auto first = order.find(a.Key);
      const auto second = order.find(b.Key);
      const size_t x = first != order.end() ? first->second : order.size();
      const size_t y = second != order.end() ? second->second : order.size();
      return x < y;
    });
    TXBRLAxis& rows = page.RowAxis();
    for (TPageCell& cell : cells) {
      const auto stored = page.StoredCells.find(cell.Key);
      const std::string before = stored != page.StoredCells.end() ? stored->second : std::string();
      if (cell.Text == before) continue;
      TChanged change;
      change.Key = cell.Key;
      change.Name = CellName(page, cell.At);
      change.Text = std::move(cell.Text);
      change.Before = before;
      if (stored == page.StoredCells.end() && rows.Level(cell.At.Y) > 0) {
        change.NewItem = true;
        change.Item = rows.ItemFirst(cell.At.Y);
        change.InItem = TPoint{cell.At.X, cell.At.Y - change.Item};
        change.List = TXBRLAxis::ParentOid(rows.GetOid(cell.At.Y), true);
        change.Level = rows.Level(cell.At.Y);
      }
      changed.push_back(std::move(change));
    }
  } catch (...) {
    carrying_ = false;
    throw;
  }
  TFactsChange stored;
  // Not loaded: the store out of reach leaves the page as it is; a load
  // that broke off may have left it part cleared. Either way what the user
  // changed is put (back) on it, unsaved, and carried at the next look.
  const bool loaded = ReloadPage(page, &stored);
  std::string carried;
  std::string overStored;
  std::string lost;
  std::string deletedAgain;
  std::string deletedKept;
  try {
    std::map<std::string, TPageCell> fresh;
    for (TPageCell& cell : PageCells(page)) fresh.emplace(cell.Key, cell);
    // The items the user added, by their first row, and where each went on
    // the page loaded anew (0: nowhere).
    std::map<int, int> added;
    for (const TChanged& cell : changed) {
      if (cell.NewItem && loaded) {
        auto item = added.find(cell.Item);
        if (item == added.end()) item = added.emplace(cell.Item, AddListItem(page, cell.List, cell.Level)).first;
        TXBRLRepRange* range =
            item->second > 0 ? page.RangeAt(TPoint{cell.InItem.X, item->second + cell.InItem.Y}, true) : nullptr;
        if (range != nullptr) {
          range->SetText(cell.Text);
          carried += "\r\n" + cell.Name + ": " + cell.Text;
          continue;
        }
      }
      const auto found = fresh.find(cell.Key);
      if (found == fresh.end()) {
        lost += "\r\n" + cell.Name + ": " + cell.Text;
        continue;
      }
      const std::string& there = found->second.Text;
      // The other writer stored the same: nothing to carry.
      if (there == cell.Text) continue;
      TXBRLRepRange* range = page.RangeAt(found->second.At, true);
      if (range == nullptr) continue;
      range->SetText(cell.Text);
      if (there != cell.Before)
        overStored += "\r\n" + cell.Name + ": " + cell.Text + " (в хранилище: " + there + ")";
      else
        carried += "\r\n" + cell.Name + ": " + cell.Text;
    }
    if (loaded && !deleted.empty()) DeleteItemsAgain(page, deleted, deletedAgain, deletedKept);
  } catch (...) {
    carrying_ = false;
    UpdateSaveEnabled();
    Notify();
    throw;
  }
  carrying_ = false;
  if (!loaded) {
    page.ReloadPending = true;
    page.Unsaved = page.Unsaved || !changed.empty();
    UpdateSaveEnabled();
    Notify();
    return;
  }
  UpdateSaveEnabled();
  if (&page == active_) UpdateLockedBy();
  const TFactsChange& change = stored.Count != 0 ? stored : now;
  ShowStatus(kPageReloaded + page.Caption + " (" + DescribeFactsChange(change) + ")");
  Notify();
  if (carried.empty() && overStored.empty() && lost.empty() && deletedAgain.empty() && deletedKept.empty()) return;
  std::string notice = "Данные страницы \"" + page.Caption + "\" изменены в хранилище" +
                       WriterText(change, Facade().Configuration().GetOwnerName()) +
                       " после того, как она была загружена: " + DescribeFactsChange(change) + ".\r\n" +
                       kEditsCarried;
  if (!carried.empty()) notice += std::string("\r\n\r\n") + kCarriedCells + carried;
  if (!overStored.empty()) notice += std::string("\r\n\r\n") + kCarriedOverStored + overStored;
  if (!lost.empty()) notice += std::string("\r\n\r\n") + kNotCarriedCells + lost;
  if (!deletedAgain.empty()) notice += std::string("\r\n\r\n") + kDeletedAgain + deletedAgain;
  if (!deletedKept.empty()) notice += std::string("\r\n\r\n") + kDeletedKept + deletedKept;
  window_->ShowNotice(notice);
}

void TXBRLEditForm::FollowStore(const TFactsChangeSource& changeOf) {
  if (InputBlocked() || recalculating_ || asking_) return;
  bool reloaded = false;
  for (auto& page : pages_) {
    if (!page->DataLoaded) continue;
    // Never under an open cell editor: it would go on showing the old value
    // and its commit write that over the new one. The page waits until it
    // closes; a value it commits meets the change as any edit does.
    if (page->GetEditor() != nullptr) continue;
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
