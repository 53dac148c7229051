// Saving the edited pages of a report part, autosave, undo, the lock taken
// at a page's first edit and the lock notices of other users.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/instance.h"
#include "core/progress.h"
#include "editor/editform.h"
#include "grid/cellrect.h"
#include "editor/reportforms.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "repgrid/axis.h"
#include "repgrid/repcol.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "runtime/cmdclient.h"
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

// The status line of an autosave that failed: why, and that the program
// tries again by itself.
std::string AutosaveFailedText(const std::exception& error) {
  const std::string text = Trim(error.what());
  std::string reason = text.empty() || IsBusyDatabaseText(text) ? std::string(kStoreBusyReason) : text;
  while (reason.ends_with('.')) reason.pop_back();
  return std::string(kAutosaveFailed) + reason + kAutosaveFailedTail;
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
  // The cells it spans.
  TRect Cells;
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
                      cells.push_back(
                          TPageCell{std::move(key), TPoint{cell.Rect.Left, cell.Rect.Top}, cell.GetText(), cell.Rect});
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

// A cell's value as the notice names it: a cleared cell as cleared.
std::string ValueText(const std::string& text) { return text.empty() ? std::string(kClearedCell) : text; }

// A line for each cell the user changed on page, in the order of his
// changes: the cell's name and its value; cells: the page's by key.
std::string ChangedValueLines(TXBRLRepGrid& page, const std::vector<std::string>& changed,
                              const std::map<std::string, TPageCell>& cells) {
  std::string lines;
  for (const std::string& key : changed) {
    const auto cell = cells.find(key);
    if (cell == cells.end()) continue;
    lines += "\r\n" + CellName(page, cell->second.At) + ": " + ValueText(cell->second.Text);
  }
  return lines;
}

// A page holds changes: some since its load or its last save, or a value
// typed in its open editor (one opened and left as it was holds none).
bool HoldsChanges(TXBRLRepGridEx& page) {
  if (page.Unsaved) return true;
  const IFastInplaceEditor* editor = page.GetEditor();
  return page.DataLoaded && editor != nullptr && editor->Changed();
}

// Whether rows a and b stand as far apart on any page loaded anew, however
// its lists grew or shrank: one row, rows of one item of a list, or rows
// of no list with none between them.
bool KeepDistance(TXBRLRepGrid& page, int a, int b) {
  TXBRLAxis& rows = page.RowAxis();
  if (a == b) return true;
  if (rows.Level(a) > 0 && rows.Level(b) > 0 && rows.ItemFirst(a) == rows.ItemFirst(b)) return true;
  for (int row = std::min(a, b); row <= std::max(a, b); ++row)
    if (rows.Level(row) > 0) return false;
  return true;
}

// The cell the cursor is on, any cell, known as the carry knows cells: a
// value cell by its own place, any other (a caption, a blank cell) by the
// value cell nearest to it that keeps its distance to it, and its offset
// from that cell; in its own row first. No key (only the cell's name) when
// no value cell keeps its distance to it: the page loaded anew may have
// moved it anywhere. Nothing when the cursor stays as it is: lost already,
// or on such a cell above every list, where no reload moves it.
std::optional<TXBRLEditForm::TCellPlace> CursorCellOf(TXBRLRepGridEx& page) {
  if (page.CursorLost()) return std::nullopt;
  const TPoint at = page.GetCursorCell();
  TXBRLEditForm::TCellPlace nearest;
  std::pair<int, int> best{std::numeric_limits<int>::max(), 0};
  for (TXBRLEditForm::TCellPlace& place : TXBRLEditForm::CellPlaces(page)) {
    if (PointInRect(at, place.Cells)) return std::move(place);
    if (!KeepDistance(page, at.Y, place.Cells.Top)) continue;
    const std::pair<int, int> distance{std::abs(at.Y - place.Cells.Top), std::abs(at.X - place.Cells.Left)};
    if (distance >= best) continue;
    best = distance;
    nearest = std::move(place);
  }
  if (nearest.Key.empty()) {
    if (KeepDistance(page, 1, at.Y)) return std::nullopt;
    return TXBRLEditForm::TCellPlace{{}, {}, CellName(page, at)};
  }
  nearest.Offset = TPoint{at.X - nearest.Cells.Left, at.Y - nearest.Cells.Top};
  nearest.Name = CellName(page, at);
  return nearest;
}

// The cursor back on its cell wherever the page loaded anew has it; where
// the cell is gone, or cannot be found, on no cell at all: the row that
// took its place is not the one the user aimed at.
void PutCursorBack(TXBRLRepGridEx& page, const std::optional<TXBRLEditForm::TCellPlace>& cursor) {
  if (!cursor) return;
  TRect cells;
  if (!cursor->Key.empty() && TXBRLEditForm::FindCellPlace(page, cursor->Key, cells)) {
    const TPoint at{cells.Left + cursor->Offset.X, cells.Top + cursor->Offset.Y};
    if (PointInRect(at, TRect{1, 1, page.GetMaxCol(), page.GetMaxRow()}) && page.IsRowVisible(at.Y) &&
        page.IsColVisible(at.X)) {
      page.PlaceCursor(at);
      return;
    }
  }
  page.LostCellName = cursor->Name;
  page.LoseCursor();
}

}  // namespace

bool TXBRLEditForm::Modified() const {
  if (sortRequested_) return true;
  for (const auto& page : pages_)
    if (HoldsChanges(*page)) return true;
  return false;
}

bool TXBRLEditForm::EntryOpen() const {
  return std::any_of(pages_.begin(), pages_.end(), [](const auto& page) {
    return page->DataLoaded && (page->GetEditor() != nullptr || page->UntakenInputOpen());
  });
}

void TXBRLEditForm::UpdateSaveEnabled() {
  // Unsaved changes of any page keep the window unsaved, whichever page is
  // active; a recalculation writes its page anew before it may be saved.
  const bool save = Modified() && !recalculating_;
  commands_[cmd::kSave].Enabled = commands_[cmd::kSaveBtn].Enabled = save;
  commands_[cmd::kUndo].Enabled = active_ != nullptr && active_->CanUndo();
  // The notice of a carry tells of values not yet saved: once its page
  // holds none (saved, or taken back), it has nothing more to say, but for
  // the values that found no place.
  if (noticePage_ != nullptr && !noticePage_->Unsaved) {
    noticePage_ = nullptr;
    if (unplacedNotice_.empty())
      window_->HideNotice();
    else
      window_->ShowNotice(unplacedNotice_);
  }
}

void TXBRLEditForm::ShowPageNotice(TXBRLRepGridEx& page, const std::string& text, const std::string& unplaced) {
  // What was said of values that found no place stays below.
  const std::string before = unplacedNotice_;
  // No save brings such a value back: once the page is saved, what is said
  // of them stays until the user closes the notice.
  if (!unplaced.empty()) unplacedNotice_ = before.empty() ? unplaced : unplaced + "\r\n\r\n" + before;
  noticePage_ = &page;
  window_->ShowNotice(before.empty() ? text : text + "\r\n\r\n" + before);
}

void TXBRLEditForm::DismissNotice() {
  noticePage_ = nullptr;
  unplacedNotice_.clear();
  window_->HideNotice();
  UpdateSaveEnabled();
  Notify();
}

std::vector<TXBRLEditForm::TCellPlace> TXBRLEditForm::CellPlaces(TXBRLRepGridEx& page,
                                                                  const std::function<bool(const TRect&)>& wanted) {
  std::vector<TCellPlace> places;
  for (TPageCell& cell : PageCells(page))
    if (!wanted || wanted(cell.Cells))
      places.push_back(TCellPlace{std::move(cell.Key), cell.Cells, CellName(page, cell.At)});
  return places;
}

bool TXBRLEditForm::FindCellPlace(TXBRLRepGridEx& page, const std::string& key, TRect& cells) {
  for (const TPageCell& cell : PageCells(page))
    if (cell.Key == key) {
      cells = cell.Cells;
      return true;
    }
  return false;
}

void TXBRLEditForm::TellInputNotPlaced(TXBRLRepGridEx& page, const std::string& cell, const std::string& typed,
                                       const std::string& why) {
  if (destroying_) return;
  const std::string text = "\"" + page.Caption + "\": " + why + "\r\n" + cell +
                           (typed.empty() ? std::string() : ": " + typed);
  // Said as a value that found no place is: it stays until the user closes
  // the notice, and closing asks meanwhile.
  ShowPageNotice(page, text, text);
  UpdateSaveEnabled();
  Notify();
}

std::string TXBRLEditForm::NameUntakenCell(TXBRLRepGridEx& page, TPoint cell) {
  return cell == TPoint{0, 0} ? page.LostCellName : CellName(page, cell);
}

void TXBRLEditForm::TellInputNotTaken(TXBRLRepGridEx& page, TPoint cell, const std::string& name,
                                      const std::string& typed) {
  if (cell == TPoint{0, 0})
    TellInputNotPlaced(page, name, typed, kCursorCellGone);
  else
    // An entry begun on the held page is said whole, as it ends, even
    // where the page came free meanwhile, or was loaded anew without its
    // cell: its tail alone is no value the user typed.
    // A page given back holds its user's own name, not a holder's.
    TellInputNotPlaced(page, name, typed,
                       page.ReadOnly && !page.LockHolder.empty() ? kInputOnHeldPage + page.LockHolder + ":"
                                                                 : std::string(kInputOnFreedPage));
}

void TXBRLEditForm::MarkAllSaved() {
  for (auto& page : pages_) {
    page->Unsaved = page->UnloggedChanges = false;
    page->HeldValues.clear();
  }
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
    if (!recalculating_) page.ComputedCells.erase(key);
  }
  // What an undo replays is no new edit; Undo settles the page's state.
  if (!undoing_) PageChanged(page, !page.IsUndoOff());
  UpdateSaveEnabled();
  Notify();
}

void TXBRLEditForm::HoldRefusedValue(TXBRLRepGridEx& page, TPoint at, const std::string& text) {
  if (destroying_ || !page.DataLoaded) return;
  std::string key;
  for (const TPageCell& cell : PageCells(page))
    if (cell.At == at) key = cell.Key;
  if (key.empty()) return;
  page.HeldValues[key] = TXBRLRepGridEx::THeldValue{CellName(page, at), text};
  if (std::find(page.ChangedCells.begin(), page.ChangedCells.end(), key) == page.ChangedCells.end())
    page.ChangedCells.push_back(key);
  // Unsaved: the close asks, and a save names the page and its holder.
  page.Unsaved = page.UnloggedChanges = true;
  std::string notice = std::string(kValuesHeld) + "\r\n\r\n\"" + page.Caption + "\" (" + page.LockHolder + "):";
  for (const auto& [place, held] : page.HeldValues) notice += "\r\n" + held.Name + ": " + ValueText(held.Text);
  ShowPageNotice(page, notice, {});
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

void TXBRLEditForm::MeetStore(TXBRLRepGridEx& page) {
  // Changes made while loading are no edits; nor what is carried onto a
  // page loaded anew.
  if (!page.DataLoaded || carrying_) return;
  // A registered window's page: every change counts only on what is stored
  // now. Its model's facts written since the load or the last save (an
  // import, a transfer, a batch task, another user between two looks at
  // the locks) would be written over by the page's next save, so the page
  // is loaded anew with the user's changes carried onto it, once the grid
  // has done with the change (it is still in its call).
  if (!OnFirstEdit) return;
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
  // Also a change that closed the cell editor the page waited for.
  if (page.ReloadPending) {
    std::weak_ptr<int> alive = alive_;
    TXBRLRepGridEx* stale = &page;
    window_->Pump().Post([this, alive, stale, change] {
      if (!alive.expired()) ReloadStalePage(*stale, change);
    });
  }
}

void TXBRLEditForm::MarkEdited(TXBRLRepGridEx& page) {
  // Changes made while loading are no edits; nor what is carried onto a
  // page loaded anew.
  if (!page.DataLoaded || carrying_) return;
  // An entry under way asks the store nothing: the keys after it would
  // wait on the store in the middle of the value, or go to whatever a
  // failure put up. Its end is a change too, and asks then.
  const bool entryUnderWay = EntryOpen();
  if (!entryUnderWay) MeetStore(page);
  if (!page.Edited) {
    page.Edited = true;
    page.LockHolder = Facade().Configuration().GetOwnerName();
    page.LockPending = static_cast<bool>(OnFirstEdit);
    if (&page == active_) UpdateLockedBy();
  }
  if (page.LockPending && !entryUnderWay) TakePendingLock(page);
}

bool TXBRLEditForm::TakePendingLock(TXBRLRepGridEx& page) {
  if (!page.LockPending) return true;
  if (!LockAskable()) return false;
  bool held = false;
  try {
    // No message is processed meanwhile, so the keys typed go on waiting in
    // the queue: only a save the user asked for waits out a busy store.
    held = OnFirstEdit(*this, page.modelId, OwnStoreWait());
  } catch (const std::exception&) {
    held = false;
  }
  if (held) page.LockPending = false;
  // Refused: the registry told the holder (SetModelHolder), which settles
  // the page's edits.
  if (page.LockPending) {
    NoteStatus(kLockNotGranted);
    return false;
  }
  SettleLockStatus();
  return held;
}

void TXBRLEditForm::SettleLockStatus() {
  // The word that the program will ask again goes once no page waits.
  if (status_ != kLockNotGranted) return;
  if (std::none_of(pages_.begin(), pages_.end(), [](const auto& page) { return page->LockPending; }))
    NoteStatus(std::string());
}

TStoreWait TXBRLEditForm::OwnStoreWait() const {
  return saving_ && !autosaving_ ? TStoreWait::Full : TStoreWait::Round;
}

bool TXBRLEditForm::LockAskable() const {
  // In the middle of an entry, on whichever page, only a save asks: it
  // holds the keys typed meanwhile and hands them on after it.
  return OnFirstEdit && (!EntryOpen() || saving_);
}

void TXBRLEditForm::TakePendingLocks() {
  // The round comes once a second: what waited for an entry ended without
  // a word to the window (Escape on what no cell took) goes on from here.
  entry_.EntryMayHaveEnded();
  if (InputBlocked() || recalculating_ || asking_) return;
  AskPendingLocks();
}

void TXBRLEditForm::AskPendingLocks() {
  for (auto& page : pages_) {
    if (!page->LockPending || page->ReadOnly || !LockAskable()) continue;
    if (!TakePendingLock(*page) && page->LockPending) return;
  }
}

void TXBRLEditForm::NoteStatus(const std::string& text) {
  status_ = text;
  if (OnStatus) OnStatus(active_, text);
  Notify();
}

void TXBRLEditForm::PostSayRefusedEdits() {
  std::weak_ptr<int> alive = alive_;
  window_->Pump().Post([this, alive] {
    if (alive.expired()) return;
    for (auto& page : pages_)
      if (page->EditsRefused && page->ReadOnly) SayRefusedEdits(*page);
  });
}

void TXBRLEditForm::SayRefusedEdits(TXBRLRepGridEx& page) {
  if (destroying_ || !page.DataLoaded) return;
  std::map<std::string, TPageCell> cells;
  for (TPageCell& cell : PageCells(page)) cells.emplace(cell.Key, std::move(cell));
  // An entry still under way is said whole as it ends (HoldRefusedValue),
  // not by what an autosave's tick took of it.
  if (page.GetEditor() != nullptr)
    std::erase_if(cells, [&](const auto& cell) { return PointInRect(page.GetCursorCell(), cell.second.Cells); });
  std::string notice = std::string(kEditsHeld) + "\r\n\r\n\"" + page.Caption + "\" (" + page.LockHolder + "):";
  notice += ChangedValueLines(page, page.ChangedCells, cells);
  ShowPageNotice(page, notice, {});
  UpdateSaveEnabled();
  Notify();
}

std::string TXBRLEditForm::UnsavedValuesText() {
  std::string text;
  for (auto& page : pages_) {
    if (!page->Edited || !page->DataLoaded) continue;
    std::map<std::string, TPageCell> cells;
    for (TPageCell& cell : PageCells(*page)) cells.emplace(cell.Key, std::move(cell));
    std::string lines = ChangedValueLines(*page, page->ChangedCells, cells);
    for (const auto& [place, held] : page->HeldValues) lines += "\r\n" + held.Name + ": " + ValueText(held.Text);
    if (!lines.empty()) text += (text.empty() ? "" : "\r\n") + ("\"" + page->Caption + "\":" + lines);
  }
  return text;
}

void TXBRLEditForm::PageTakenBack(TXBRLRepGridEx& page) {
  page.ReadOnly = false;
  page.EditsRefused = false;
  page.LockHolder = Facade().Configuration().GetOwnerName();
  if (&page == active_) UpdateLockedBy();
  EnableCalculate();
}

bool TXBRLEditForm::FreeRefusedPage(TXBRLRepGridEx& page) {
  // Between entries, and not inside an operation: the store is asked. One
  // learned in the middle of an entry waits for its end (the entry begun
  // on the held page is said so, whole), then the page is free at once.
  const std::string model = page.modelId;
  if (entry_.Defer("free " + model, [this, model] { SetModelHolder(model, {}); })) return false;
  if (RenewalWaits(page, false) || !Registry().TakeLock(*this, page.modelId, OwnStoreWait())) return false;
  PageTakenBack(page);
  Notify();
  // What the holder stored meanwhile comes in, the user's changes carried
  // onto it and named in the notice.
  CarryEditsOntoFreshPage(page);
  return true;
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
  // What the undo put back counts only on what is stored now, as an edit
  // does: on a moved page the old value would stand over what was written.
  MeetStore(page);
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
  const auto writable = [](const TXBRLRepGridEx& page) {
    return page.Edited && !page.ReadOnly && !page.LockPending;
  };
  // Only under this user's lock as the runtime holds it now: a lock lost
  // meanwhile (it expired while the server was out of reach, or another
  // user took it) locks the page out while another user holds it.
  if (OnLockCheck) {
    // A lock not yet granted is asked for first (the keys typed meanwhile
    // wait for the save); a page the store still cannot lock is not
    // written this time.
    AskPendingLocks();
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
      if (Registry().TakeLock(*this, page->modelId, OwnStoreWait())) PageTakenBack(*page);
    }
    // The autosave comes on its own: its locks are renewed first with the
    // round's short wait, so that a store another process is writing ends
    // the tick at once with the word on the status line, rather than hold
    // the windows for the store's busy timeout in the write. The next tick
    // asks again.
    if (autosaving_)
      for (auto& page : pages_)
        if (writable(*page)) Registry().TakeLock(*this, page->modelId, TStoreWait::Round);
  }
  std::string lockedOut;
  // Edits a holder met at their lock are said in the page's notice: an
  // autosave, which comes while the user types, puts up no box for them;
  // the user's own save names them with the others.
  for (auto& page : pages_)
    if ((page->Edited || !page->HeldValues.empty()) && page->ReadOnly && page->Unsaved &&
        !(autosaving_ && page->EditsRefused))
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
    // An autosave leaves an open editor as it is, and holds the keys typed
    // meanwhile: the page is carried once they landed (RenewalWaits).
    carryForSave_ = true;
    if (CarryEditsOntoFreshPage(page, now)) carriedStatus = status_;
  };
  if (counted) {
    const std::map<std::string, TFactsChange> changes = Facade().ReadFactsChanges();
    for (auto& page : pages_) {
      if (!writable(*page)) continue;
      const TFactsChange now = FactsChangeIn(changes, page->modelId);
      // Values kept while the page was held (the lock taken again above)
      // are carried onto it, as the user's changes, before it is written.
      if (now.Count != page->StoredChange || !page->HeldValues.empty()) changedMeanwhile(*page, now);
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
        page->ComputedCells.clear();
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
  // A page the store could not lock stays unsaved, and the status line
  // says why and what to do: a box would take the keys of a user typing
  // on through an autosave.
  const bool lockMissing = std::any_of(pages_.begin(), pages_.end(), [](const auto& page) {
    return page->Edited && !page->ReadOnly && page->LockPending;
  });
  // Nothing written but a page carried onto what is stored: the status
  // line goes on saying so.
  if (lockMissing)
    ShowStatus(kLockNotGranted);
  else if (written)
    ShowStatus("Сохранено " + DateTimeToStr(Now()));
  else
    ShowStatus(carriedStatus.empty() ? std::string("Сохранение отменено") : carriedStatus);
  // A page of its own needs no naming: its check has said what stopped it.
  if (!refused.empty() && pages_.size() > 1)
    MessageHook(nullptr, std::string(kNotSavedRefused) + refused, "Предупреждение", kMbIconWarning);
  if (!lockedOut.empty())
    MessageHook(nullptr, std::string(kNotSavedLockedOut) + lockedOut, "Предупреждение", kMbIconWarning);
  return written && refused.empty() && lockedOut.empty() && stale.empty() && !lockMissing;
}

void TXBRLEditForm::SaveCommand() {
  if (!busy_.empty()) return;
  RunSave(false);
}

bool TXBRLEditForm::RunSave(bool automatic, bool tellFailure) {
  const bool wasLoading = loading_;
  // The autosave keeps its next tick out of this save as of a load.
  if (automatic) loading_ = true;
  saving_ = true;
  autosaving_ = automatic;
  // The window holds what the user types or clicks from here on, before
  // anything of the save processes messages: the keys that follow Ctrl+S
  // at once arrive after the save, in their order, not refused.
  bool saved = false;
  bool begun = false;
  try {
    SetBusyOperation(kBusySaving);
    begun = true;
    // The menu's save takes what the open editors hold, as Enter puts it;
    // the autosave leaves them open as they are (its tick wrote what they
    // hold so far into their cells).
    if (automatic) {
      saved = SavePages();
      if (saved) {
        if (OnSaved) OnSaved(*this, true);
        ShowStatus("Сохранено автоматически " + DateTimeToStr(Now()));
      }
    } else {
      saved = Save();
    }
  } catch (const std::exception& error) {
    if (!tellFailure) {
      // The operation this save is a part of tells its caller.
      saving_ = autosaving_ = false;
      loading_ = wasLoading;
      if (begun) SetBusyOperation({});
      throw;
    }
    // The edits stay in the pages and "Сохранить" stays enabled: the user
    // can save again once the cause is gone.
    EndBusy();
    if (automatic) {
      // It came unbidden, between the user's entries: a box would take
      // the keys of the next one. The status line says why; the next tick
      // tries again.
      ShowStatus(AutosaveFailedText(error));
    } else {
      // The store's busy answer is a silent abort, no box: the status line
      // says why and what to do.
      ShowStatus(IsBusyDatabaseText(error.what()) ? kSaveStoreBusy : "Сохранение отменено");
      ShowSaveError(error);
    }
  }
  saving_ = autosaving_ = false;
  loading_ = wasLoading;
  SetBusyOperation({});
  return saved;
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
  // A tick in the middle of an entry waits for its end: the entry goes
  // whole into its cell and then is saved, never a part of it, and the
  // keys that follow never wait on the store inside it.
  if (entry_.Defer("autosave", [this] { AutosaveTimerTimer(); })) return;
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
      // here is free to edit, and shows what its holder may have stored
      // after it was loaded, loaded anew once no editor is open on it (one
      // opened before the holder came keeps what is typed in it, carried
      // onto what is stored). One locked out after edits stays so: what it
      // holds may be older than what another user stored meanwhile.
      // Edited here under no lock while its holder came: his going lets
      // the user's changes onto what he stored, at this round.
      if (page->ReadOnly && page->EditsRefused) {
        FreeRefusedPage(*page);
        continue;
      }
      if (!page->ReadOnly || page->Edited) continue;
      page->ReadOnly = false;
      page->LockHolder.clear();
      // Free from here on, also on the screen while what its holder stored
      // is loaded.
      if (page.get() == active_) UpdateLockedBy();
      Notify();
      CarryEditsOntoFreshPage(*page);
    } else {
      if (holder == owner) page->LockPending = false;
      if (holder != owner) {
        page->ReadOnly = true;
        // Edited here under no lock of this user's (asked at the edit, not
        // granted yet): none of it may be written. It stays in the window,
        // said at once rather than kept unsaid, and goes onto the page once
        // the holder has gone.
        if (page->LockPending) {
          page->LockPending = false;
          page->EditsRefused = true;
          PostSayRefusedEdits();
        }
      }
      page->LockHolder = holder;
    }
    if (page.get() == active_) UpdateLockedBy();
  }
  SettleLockStatus();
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
  page.ComputedCells.clear();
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

bool TXBRLEditForm::RenewalWaits(const TXBRLRepGridEx& page, bool forSave) const {
  // An open cell editor would go on showing the old value and its commit
  // write that over the new one: the page waits until it closes, and the
  // value it commits is carried with the others. Keys held for the pages
  // were aimed at the page as it is: they land first, and what they change
  // is carried too.
  //
  // The menu's save is the exception: it has put what the editors held into
  // their cells, and what the user types after Ctrl+S follows the answer to
  // it, the page carried as the save finds it. An autosave comes unbidden in
  // the middle of the typing, which is aimed at the page as it was.
  if (page.GetEditor() != nullptr) return true;
  // Nor in the middle of any other entry: it goes on on the page as the
  // user saw it, and is said or stored whole.
  if (EntryOpen() && !(forSave && saving_ && !autosaving_)) return true;
  if (saving_ && !(forSave && !autosaving_)) return true;
  // A recalculation holds the page's computed cells cleared, and the close
  // question asks about the page as it is.
  if (recalculating_ || asking_) return true;
  // A load, a save or a check runs: the store is followed once it is done,
  // unless it is the save that looks.
  return InputBlocked() && !forSave;
}

void TXBRLEditForm::ReloadStalePage(TXBRLRepGridEx& page, const TFactsChange& change) {
  if (!page.ReloadPending) return;
  // Run from the window's queue, where nothing else would say why it
  // failed.
  try {
    CarryEditsOntoFreshPage(page, change);
  } catch (const std::exception& error) {
    ShowSaveError(error);
  }
}

void TXBRLEditForm::ReloadPendingPages() {
  for (auto& page : pages_)
    if (page->ReloadPending) ReloadStalePage(*page, TFactsChange{});
}

void TXBRLEditForm::PostPendingReloads() {
  std::weak_ptr<int> alive = alive_;
  window_->Pump().Post([this, alive] {
    if (alive.expired()) return;
    // The keys the operation held reach the pages first.
    window_->Pump().ProcessMessages();
    if (!alive.expired()) ReloadPendingPages();
  });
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

// The row a row object stands at now; 0 when it is gone.
int RowNow(TXBRLRepGrid& page, const TXBRLRepRow* row) {
  for (int r = 1; r <= page.GetMaxRow(); ++r)
    if (page.RepRow(r) == row) return r;
  return 0;
}

// The cells of a page loaded anew, found by their place (CellPlaceKey) at
// the moment a value is set: the rows a carried item inserted move the
// cells below it, and a name set in an item's key cell renames its cells'
// places. A place found is checked where it was found, and looked for anew
// once the page changed since.
class TFreshCells {
 public:
  explicit TFreshCells(TXBRLRepGrid& page) : page_(page) {}
  // The cell of the place now; null when the page has none.
  TXBRLRepRange* Find(const std::string& key, std::string& text) {
    for (;;) {
      if (!built_) Build();
      const auto found = cells_.find(key);
      if (found != cells_.end()) {
        TXBRLRepRange* cell = page_.RangeAt(found->second.At, true);
        if (cell != nullptr && cell->IsValueCell() && SamePlace(CellPlaceKey(page_, *cell), key)) {
          text = cell->GetText();
          return cell;
        }
      }
      if (!changed_) return nullptr;
      built_ = changed_ = false;
    }
  }
  // A value was set or an item added: what was found may have moved.
  void Changed() { changed_ = true; }

 private:
  void Build() {
    cells_.clear();
    for (TPageCell& cell : PageCells(page_)) cells_.emplace(cell.Key, std::move(cell));
    built_ = true;
    changed_ = false;
  }
  // The place of a cell and a key of PageCells, which tells apart the cells
  // that share a place by their order ("\n#1"...).
  static bool SamePlace(const std::string& place, const std::string& key) {
    if (key == place) return true;
    const size_t order = key.rfind("\n#");
    return order != std::string::npos && key.compare(0, order, place) == 0 &&
           key.find_first_not_of("0123456789", order + 2) == std::string::npos;
  }

  TXBRLRepGrid& page_;
  std::map<std::string, TPageCell> cells_;
  bool built_ = false;
  bool changed_ = false;
};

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
      item.Changed += "\r\n" + CellName(page, cell.At) + ": " + ValueText(cell.Text) +
                      " (было: " + ValueText(gone->second) + ")";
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

bool TXBRLEditForm::CarryEditsOntoFreshPage(TXBRLRepGridEx& page, const TFactsChange& now) {
  const bool forSave = std::exchange(carryForSave_, false);
  if (!page.DataLoaded) return false;
  if (RenewalWaits(page, forSave)) {
    page.ReloadPending = true;
    // Waiting for the user's entry: loaded anew as it ends, the entry whole
    // in its cell or said, never a part of it under the page's new cells.
    entry_.Defer("reload", [this] { ReloadPendingPages(); });
    return false;
  }
  // A page another user holds takes no value: what the user changed on it
  // stays as it is.
  if (page.ReadOnly && HoldsChanges(page)) return false;
  // Nothing written since the page was loaded or saved (its holder only
  // looked): it holds what is stored.
  try {
    // Values kept while the page was held are carried all the same.
    if (StoreChangeOf(page.modelId).Count == page.StoredChange && page.HeldValues.empty()) {
      page.ReloadPending = false;
      return true;
    }
  } catch (const std::exception&) {
    // Out of reach: the page stays as it is, to be carried at the next look.
    page.ReloadPending = true;
    return false;
  }
  // What the user changed since the load or the last save, with where it
  // is named and what was stored there.
  struct TChanged {
    std::string Key;
    std::string Name;
    std::string Text;
    std::string Before;
    // Not marked invalid where the user typed it (a name he picked as a
    // new member of the list's dictionary is no member of the fresh one's).
    bool Valid = true;
    // A cell of an item of a list that the store did not hold (the user
    // added it, or typed into the list's empty line): where it is in its
    // item, the item's first row, and the list.
    bool NewItem = false;
    TPoint InItem;
    int Item = 0;
    std::string List;
    int Level = 0;
  };
  carrying_ = true;
  std::vector<TChanged> changed;
  bool computedLeft = false;
  // The cells of the list items the user deleted: stored at the load or
  // the last save, and on the page no more (a renamed item's old key is
  // among them, its new one carried as an added item).
  std::map<std::string, std::string> deleted;
  try {
    // A part that does not follow the store keeps no cells to tell the
    // user's changes by: its page is only loaded anew.
    std::vector<TPageCell> cells = TracksStore() ? PageCells(page) : std::vector<TPageCell>{};
    std::set<std::string> shown;
    for (const TPageCell& cell : cells) shown.insert(cell.Key);
    for (const auto& [key, text] : page.StoredCells)
      if (!shown.count(key)) deleted.emplace(key, text);
    TXBRLAxis& rows = page.RowAxis();
    // The list items that held a value as stored, by their first row: the
    // others (an empty line, an item the user added) are new items.
    std::set<int> storedItems;
    for (const TPageCell& cell : cells) {
      if (rows.Level(cell.At.Y) == 0) continue;
      const auto stored = page.StoredCells.find(cell.Key);
      if (stored != page.StoredCells.end() && !stored->second.empty()) storedItems.insert(rows.ItemFirst(cell.At.Y));
    }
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
    for (TPageCell& cell : cells) {
      const auto stored = page.StoredCells.find(cell.Key);
      const std::string before = stored != page.StoredCells.end() ? stored->second : std::string();
      // A value kept while the page was held is the user's change of its
      // cell; its validity is the fresh cell's own.
      const auto held = page.HeldValues.find(cell.Key);
      if (held != page.HeldValues.end()) cell.Text = held->second.Text;
      if (cell.Text == before) continue;
      // Computed over the rows as they were: over the rows loaded anew it
      // is for the next recalculation to compute, not the user's to carry.
      const auto computed = page.ComputedCells.find(cell.Key);
      if (held == page.HeldValues.end() && computed != page.ComputedCells.end() && computed->second == cell.Text) {
        computedLeft = true;
        continue;
      }
      TChanged change;
      change.Key = cell.Key;
      change.Name = CellName(page, cell.At);
      change.Text = std::move(cell.Text);
      change.Before = before;
      if (TXBRLRepRange* range = page.RangeAt(cell.At, true))
        change.Valid = held == page.HeldValues.end() && !range->IsInvalid();
      if (rows.Level(cell.At.Y) > 0 && !storedItems.count(rows.ItemFirst(cell.At.Y))) {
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
  const int64_t before = page.StoredChange;
  // Not loaded: the store out of reach leaves the page as it is; a load
  // that broke off may have left it part cleared. Either way what the user
  // changed is put (back) on it, unsaved, and carried at the next look.
  // The reload can move what stands under the user's pointer (an item of a
  // list gone or added above it): what he types or clicks meanwhile waits
  // for the carry, and goes to the cells he aimed at. He did not start it:
  // his open editors stay as they are. It changes the page under him as a
  // save does, and holds his input as a save does: what he makes meanwhile
  // is made on the page as it stood, which stays on screen until that
  // input has been read.
  const bool wasReloading = std::exchange(reloading_, true);
  BeginOperation(kBusyLoading, false);
  struct TCarryEnd {
    TXBRLEditForm& part;
    bool wasReloading;
    ~TCarryEnd() {
      if (!part.outerOperations_.empty()) {
        part.reloading_ = wasReloading;
        part.SetBusyOperation({});
        return;
      }
      // A page the carry left waiting waits for the next look, not for a
      // post of its own that would try again at once. The input left
      // waiting is read while the page as it stood is still on screen.
      part.EndBusy();
      part.reloading_ = wasReloading;
      part.Notify();
    }
  } carryEnd{*this, wasReloading};
  const std::optional<TXBRLEditForm::TCellPlace> cursor = CursorCellOf(page);
  const bool loaded = ReloadPage(page, &stored);
  std::string carried;
  std::string overStored;
  std::string lost;
  std::string deletedAgain;
  std::string deletedKept;
  // The carry is one step of the page's undo: taken back, the page is what
  // is stored now.
  if (loaded) page.BeginUndoGroup();
  bool placed = false;
  try {
    TFreshCells fresh(page);
    // The items the user added, by their first row, and the row object
    // that stands first in each on the page loaded anew (null: none).
    std::map<int, const TXBRLRepRow*> added;
    const auto set = [&](TXBRLRepRange& range, const TChanged& cell) {
      range.SetText(cell.Text);
      if (cell.Valid) range.SetInvalid(false);
      fresh.Changed();
      placed = true;
    };
    for (const TChanged& cell : changed) {
      if (cell.NewItem && loaded) {
        auto item = added.find(cell.Item);
        if (item == added.end()) {
          const int first = AddListItem(page, cell.List, cell.Level);
          fresh.Changed();
          placed = placed || first > 0;
          item = added.emplace(cell.Item, first > 0 ? page.RepRow(first) : nullptr).first;
        }
        const int first = item->second != nullptr ? RowNow(page, item->second) : 0;
        TXBRLRepRange* range = first > 0 ? page.RangeAt(TPoint{cell.InItem.X, first + cell.InItem.Y}, true) : nullptr;
        if (range != nullptr) {
          set(*range, cell);
          carried += "\r\n" + cell.Name + ": " + ValueText(cell.Text);
          continue;
        }
      }
      std::string there;
      TXBRLRepRange* range = fresh.Find(cell.Key, there);
      if (range == nullptr) {
        lost += "\r\n" + cell.Name + ": " + ValueText(cell.Text);
        continue;
      }
      // The other writer stored the same: nothing to carry.
      if (there == cell.Text) continue;
      set(*range, cell);
      if (there != cell.Before)
        overStored += "\r\n" + cell.Name + ": " + ValueText(cell.Text) + " (в хранилище: " + ValueText(there) + ")";
      else
        carried += "\r\n" + cell.Name + ": " + ValueText(cell.Text);
    }
    if (loaded && !deleted.empty()) DeleteItemsAgain(page, deleted, deletedAgain, deletedKept);
  } catch (...) {
    if (loaded) page.EndUndoGroup();
    carrying_ = false;
    UpdateSaveEnabled();
    Notify();
    throw;
  }
  // Each kept value is now in its cell, or named below as lost.
  const bool heldCarried = !page.HeldValues.empty() && placed;
  page.HeldValues.clear();
  if (loaded) {
    page.EndUndoGroup();
    // Nothing taken: no step to take back.
    if (!placed && deletedAgain.empty()) page.ClearUndoLog();
    // Once the items the user added stand again.
    PutCursorBack(page, cursor);
  }
  carrying_ = false;
  // Kept values are the user's first edit of a page he never got to edit:
  // it is his now, locked, to be saved.
  if (heldCarried) MarkEdited(page);
  // A value that found no place is told, and keeps the page unsaved: the
  // close asks before it is given up.
  if (!lost.empty()) page.Unsaved = page.UnloggedChanges = true;
  if (!loaded) {
    page.ReloadPending = true;
    page.Unsaved = page.Unsaved || !changed.empty();
    UpdateSaveEnabled();
    Notify();
    return false;
  }
  UpdateSaveEnabled();
  if (&page == active_) UpdateLockedBy();
  const TFactsChange& change = stored.Count != 0 ? stored : now;
  if (stored.Count != before) ShowStatus(kPageReloaded + page.Caption + " (" + DescribeFactsChange(change) + ")");
  Notify();
  if (carried.empty() && overStored.empty() && lost.empty() && deletedAgain.empty() && deletedKept.empty() &&
      !computedLeft)
    return true;
  // Only values kept while the page was held, and nobody wrote meanwhile.
  std::string notice = stored.Count == before
                           ? "\"" + page.Caption + "\": " + kHeldValuesCarried
                           : "Данные страницы \"" + page.Caption + "\" изменены в хранилище" +
                                 WriterText(change, Facade().Configuration().GetOwnerName()) +
                                 " после того, как она была загружена: " + DescribeFactsChange(change) + ".\r\n" +
                                 kEditsCarried;
  if (!carried.empty()) notice += std::string("\r\n\r\n") + kCarriedCells + carried;
  if (!overStored.empty()) notice += std::string("\r\n\r\n") + kCarriedOverStored + overStored;
  if (!lost.empty()) notice += std::string("\r\n\r\n") + kNotCarriedCells + lost;
  if (!deletedAgain.empty()) notice += std::string("\r\n\r\n") + kDeletedAgain + deletedAgain;
  if (!deletedKept.empty()) notice += std::string("\r\n\r\n") + kDeletedKept + deletedKept;
  if (computedLeft) notice += std::string("\r\n\r\n") + kComputedNotCarried;
  ShowPageNotice(page, notice,
                 lost.empty() ? std::string() : "\"" + page.Caption + "\": " + kNotCarriedCells + lost);
  return true;
}

void TXBRLEditForm::FollowStore(const TFactsChangeSource& changeOf) {
  if (InputBlocked() || recalculating_ || asking_ || EntryOpen()) return;
  for (auto& page : pages_) {
    if (!page->DataLoaded) continue;
    if (page->ReloadPending) {
      ReloadStalePage(*page, changeOf(page->modelId));
      continue;
    }
    // A page with changes meets the store at its next change or save.
    if (HoldsChanges(*page)) continue;
    // Counts only grow; the source may trail what a save of this window
    // read already.
    const TFactsChange change = changeOf(page->modelId);
    if (change.Count <= page->StoredChange) continue;
    CarryEditsOntoFreshPage(*page, change);
  }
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
  if (name.empty()) {
    // A part of an operation gives the one it belongs to its name back;
    // only the outermost ends it.
    if (!outerOperations_.empty()) {
      busy_ = outerOperations_.back();
      outerOperations_.pop_back();
      Notify();
      return;
    }
    EndOperation();
    return;
  }
  BeginOperation(name, true);
}

void TXBRLEditForm::BeginOperation(const std::string& name, bool takeEditors) {
  const bool begins = busy_.empty();
  if (!begins) outerOperations_.push_back(busy_);
  busy_ = name;
  // The window holds the user's input from here on, before anything of the
  // operation processes messages.
  Notify();
  // A check or a recalculation takes the value being typed, as Enter puts
  // it; so does the menu's save. The autosave comes in the middle of the
  // typing, which goes on across it.
  if (!begins || autosaving_ || !takeEditors) return;
  try {
    CommitEditors();
  } catch (...) {
    EndOperation();
    throw;
  }
}

void TXBRLEditForm::EndBusy() {
  // Whatever the pending input brings in meanwhile (a close, a timer's
  // round) meets the operation as it would while the operation runs.
  window_->TakePendingInput();
  busy_.clear();
}

void TXBRLEditForm::EndOperation() {
  EndBusy();
  outerOperations_.clear();
  // The input held goes to the pages, in its order...
  Notify();
  // ...before a page that waited for the operation is carried onto the
  // store.
  PostPendingReloads();
}

void TXBRLEditForm::SetStatusText(const std::string& text) { ShowStatus(text); }

void TXBRLEditForm::ShowProgress(int level, const std::string& text) { tarq::ShowProgress(level, text, 0, 0); }

IUiPump& TXBRLEditForm::Pump() { return window_->Pump(); }

// ---- Group operations -------------------------------------------------------------------------

void TXBRLEditForm::RunOnEveryPage(const std::string& name, const std::function<void(TXBRLRepGridEx&)>& work) {
  // The operation under way is below this one on the stack (a group run
  // started from another window while it processes messages): it cannot be
  // waited for here, and working on the pages now would store what it left
  // half done (a recalculation holds its computed cells cleared). Refused
  // with its reason, the run can be repeated once it is over.
  if (!busy_.empty())
    throw Exception("Групповая операция над окном \"" + caption_ + "\" невозможна до окончания\r\nактивной операции " +
                    busy_);
  // One operation of the window from here to its end: its load, its page
  // switches and its save hold what the user types or clicks, and it is
  // handed on once, at the end, to the page he left. An open window's
  // unsaved edits (and what its editors hold) are worked on and saved with
  // the run's results: reloading the stored data over them would throw them
  // away.
  SetBusyOperation(name);
  const int shown = activeTab_;
  struct TEnd {
    TXBRLEditForm& part;
    int shown;
    ~TEnd() {
      try {
        part.SetActivePage(shown);
      } catch (...) {
        // The run's own outcome is the one to tell.
      }
      part.SetBusyOperation({});
    }
  } end{*this, shown};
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
  groupWork_ = true;
  try {
    for (int i = 0; i < PageCount(); ++i) {
      SetActivePage(i);
      work(Page(i));
    }
  } catch (...) {
    groupWork_ = false;
    throw;
  }
  groupWork_ = false;
  SetActivePage(shown);
  // The window's one save, a failure told to the caller of the run.
  RunSave(false, false);
}

void TXBRLEditForm::ClearZeroNumerics() {
  // A page someone else holds is never written, as for the recalculation.
  RunOnEveryPage(kBusyLoading, [](TXBRLRepGridEx& page) {
    if (!page.ReadOnly) page.ClearZeroValues();
  });
}

bool TXBRLEditForm::Recalculate(const TRect& rect) {
  if (active_ == nullptr) return false;
  return RecalculateNotingComputed(*active_, rect);
}

void TXBRLEditForm::RecalculateAll() {
  RunOnEveryPage(kBusyRecalculating, [this](TXBRLRepGridEx& page) {
    RecalculateNotingComputed(page, TRect{1, 1, page.GetMaxCol(), page.GetMaxRow()});
  });
}

bool TXBRLEditForm::RecalculateNotingComputed(TXBRLRepGridEx& page, const TRect& rect) {
  if (!TracksStore()) return RecalculateRange(*this, page, rect.Left, rect.Top, rect.Right, rect.Bottom, &Facade());
  const std::map<std::string, std::string> before = StoredCellsOf(page);
  if (!RecalculateRange(*this, page, rect.Left, rect.Top, rect.Right, rect.Bottom, &Facade())) return false;
  for (auto& [key, text] : StoredCellsOf(page)) {
    const auto was = before.find(key);
    if (was == before.end() || was->second != text) page.ComputedCells[key] = std::move(text);
  }
  return true;
}

}  // namespace tarq
