/*
 * Implements the editing report part. The constructor sets the starting command states, then reads
 * the stored view options. Those options come through Store(), which is the user's store unless
 * one was set, and it is read before SetSettingsStore can be called. AddPage builds one grid per
 * model through the registry, wires its events back to the part in BindPage and puts dictionary
 * captions into its lists. ShowAndLoad shows the window and runs LoadData, which records each
 * page's store change count and the context it loaded from. Closing runs CloseQuery/SaveQuery and
 * then FormClose, which stores page settings and view options only while that context is
 * unchanged.
 */
#include "editor/editform.h"

#include <algorithm>
#include <thread>

#include "core/progress.h"
#include "dicts/dictform.h"
#include "editor/reportforms.h"
#include "editor/dialogs/taxisdupform.h"
#include "editor/dialogs/tooltipform.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/sysutils.h"
#include "repgrid/reprow.h"
#include "runtime/dictionaries.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// The grid options of a new page without stored ones (value 111), and the
// base the stored "Grid.Options." values change (value 127).
constexpr TFastRepGridOptions kDefaultPageOptions =
    OptionBit(goMarkFormulas) | OptionBit(goRefHints) | OptionBit(goHeaders) | OptionBit(goBackground) |
    OptionBit(goConfirmItemDelete) | OptionBit(goConfirmItemClear);
// Pages start from this base when the settings key exists, and each stored "Grid.Options.N" value
// for N from 0 to 9 then sets or clears bit N.
constexpr TFastRepGridOptions kStoredPageOptions = kDefaultPageOptions | OptionBit(goAspectButtons);

// The value name is this prefix followed by a bit index from 0 to 9, for example "Grid.Options.3".
constexpr char kGridOptionsValue[] = "Grid.Options.";

// Only "1" or "True" (compared by SameText) reads as set; any other text, empty included, reads as
// off.
bool StoredFlag(const std::string& text) { return text == "1" || SameText(text, "True"); }

// The least size the stored bounds of an editing window grow to.
constexpr int kLeastEditorSize = 100;

// The value of name in the section of a dictionary tree into value; value
// stays as it is when the tree, the section or the name is missing.
void DictionaryValue(TMHashTree* tree, const std::string& section, const std::string& name, std::string& value) {
  if (tree == nullptr) return;
  // The read hold lasts to the end of the function, so the node lookups and the copy of the value
  // all happen under it.
  TReadHold<const THashTree> hold(*tree);
  THashNode* node = tree->FindNode(section);
  if (node == nullptr || !node->HasChildren()) return;
  if (const THashNode* found = node->GetChildren()->FindNode(name)) value = found->GetValue();
}

}  // namespace

// Only the position and size go through FitRectOnScreens, with 100 as the least width and height;
// Maximized and any other fields of the placement come back unchanged.
TWindowPlacement FitEditorBounds(TWindowPlacement bounds, const std::vector<TScreenArea>& screens) {
  const TScreenRect fitted = FitRectOnScreens(TScreenRect{bounds.Left, bounds.Top, bounds.Width, bounds.Height},
                                              screens, kLeastEditorSize, kLeastEditorSize);
  bounds.Left = fitted.Left;
  bounds.Top = fitted.Top;
  bounds.Width = fitted.Width;
  bounds.Height = fitted.Height;
  return bounds;
}

// This is the fallback for windows with no notice area of their own: the text appears as a warning
// box through the message hook.
void IEditFormWindow::ShowNotice(const std::string& text) {
  MessageHook(nullptr, text, "Предупреждение", kMbIconWarning);
}

// ---- Construction -----------------------------------------------------------------------

TXBRLEditForm::TXBRLEditForm(TEditorReportForms* registry, std::unique_ptr<IEditFormWindow> window)
    : registry_(registry), window_(std::move(window)) {
  // Without a window the part gets a hidden one whose Close runs CloseCommand. Because that window
  // is never visible, CloseCommand goes straight to CloseQuery and FormClose.
  if (!window_) {
    auto hidden = std::make_unique<THiddenEditWindow>();
    hidden->SetClose([this] { CloseCommand(); });
    window_ = std::move(hidden);
  }
  // The states the window starts with.
  commands_[cmd::kSave].Enabled = false;
  commands_[cmd::kSaveBtn].Enabled = false;
  commands_[cmd::kPaste].Enabled = false;
  commands_[cmd::kLoadText].Enabled = false;
  commands_[cmd::kTransfer].Enabled = false;
  commands_[cmd::kImportFormBtn].Visible = false;
  // The stop button starts disabled, unchecked and hidden.
  commands_[cmd::kStopBtn] = TCommandState{false, false, false};
  for (const char* id : {cmd::kColWidths, cmd::kReplaceText, cmd::kRelations, cmd::kSelectVisibleRows})
    commands_[id].Visible = false;
  commands_[cmd::kMoveRowsCols].Enabled = false;
  commands_[cmd::kForceCalc].Enabled = false;
  for (const char* id : {"miZoom100", cmd::kIconPanel, cmd::kFreeze, cmd::kMarkFormulas, cmd::kBackground,
                         cmd::kFullExpand, cmd::kRecalcTaxisOnLoad, cmd::kAutosaveOff, cmd::kCalcHints,
                         cmd::kLineColHint, cmd::kConfirmLineDelete, cmd::kConfirmLineClear, cmd::kPortrait})
    commands_[id].Checked = true;
  // This reaches Facade() through Registry(), so constructing the part throws when there is
  // neither a given registry nor a process-wide one.
  commands_[cmd::kTaxisEditors].Visible = Facade().Configuration().ConfiguratorMode();
  // ReadSettings runs last: stored values override the checks set above, and it starts or stops
  // the autosave timer of the window, which must already exist at this point.
  ReadSettings();
}

TXBRLEditForm::~TXBRLEditForm() {
  // OnEditorChange handlers that fire while the pages are being torn down see this flag and return
  // at once.
  destroying_ = true;
  // Released first, so that posted work which checks alive_ finds the part gone before anything
  // else is freed.
  alive_.reset();
  // The commands' running work (the statistics thread) posts to the
  // window's pump when it ends: it stops before the window goes.
  commandsState_.reset();
  // The window shows the pages: it goes first.
  window_.reset();
}

TEditorReportForms& TXBRLEditForm::Registry() {
  // A registry passed to the constructor wins over the process-wide one; Facade() and every
  // runtime call go through here.
  TEditorReportForms* registry = registry_ != nullptr ? registry_ : EditorReportForms();
  if (registry == nullptr) throw Exception("Нет связи с XBRL сервером");
  return *registry;
}

TProxy& TXBRLEditForm::Facade() { return Registry().Facade(); }

TSettingsStore& TXBRLEditForm::Store() {
  // A store set through SetSettingsStore is used whenever it is present. Otherwise the user's
  // store is created on the first call and kept.
  if (store_ != nullptr) return *store_;
  if (!ownStore_) ownStore_ = std::make_unique<TSettingsStore>(TSettingsStore::User());
  return *ownStore_;
}

void TXBRLEditForm::SetRestrictions(const TStringList* list) {
  // A null list removes the restrictions. Otherwise the list is copied, and AddPage hands the copy
  // to pages added later; pages already added keep what they had.
  if (list == nullptr) {
    restrictions_.reset();
    return;
  }
  restrictions_ = std::make_unique<TStringList>();
  restrictions_->Assign(*list);
}

void TXBRLEditForm::Notify() {
  if (window_) window_->StateChanged();
}

const TCommandState& TXBRLEditForm::Command(const std::string& id) const {
  // Unknown ids get this shared default (enabled, unchecked, visible) and are not inserted, unlike
  // CommandState, which adds the id.
  static const TCommandState none;
  const auto found = commands_.find(id);
  return found != commands_.end() ? found->second : none;
}

// ---- Pages ----------------------------------------------------------------------------------

void TXBRLEditForm::AddPage(const std::string& modelKey, const std::string& caption,
                            const std::string& importXmlmFile, const std::string& holder) {
  // ShowStatus processes pending messages, so queued input may run before the page exists.
  ShowStatus("Загрузка формы");
  // Each page lives on the heap and keeps its address after being moved into pages_, which the
  // BindPage lambdas rely on when they capture &page.
  auto owned = std::make_unique<TXBRLRepGridEx>();
  TXBRLRepGridEx& page = *owned;
  Registry().PrepareModelGrid(page, modelKey, false, true);
  page.Caption = caption;
  page.ImportXmlmFile = importXmlmFile;
  page.VisibilityTags.Assign(visibilityTags_);
  if (restrictions_) page.FixedTaxisValues.Assign(*restrictions_);
  page.SetScrollBars(ssBoth);
  page.SetUndoLogEnabled(true);
  BindPage(page);
  page.SetOptions(NewPageOptions());
  ShowStatus("Форма загружена");
  pages_.push_back(std::move(owned));
  // A page opened with a holder is read-only from the start and shows that holder.
  if (!holder.empty()) {
    page.ReadOnly = true;
    page.LockHolder = holder;
  }
  // While pages are being added, the newest one is the active page.
  active_ = &page;
  // List captions from the value dictionaries of the configuration.
  {
    TStringList lists;
    lists.Assign(page.GetLists());
    std::string list;
    bool changed = false;
    // A "[name]" line starts a list section. Each following "key=..." line takes the value of
    // "key_cap" from that section of the dictionaries. For example, under "[units]" the line
    // "rub=x" looks up "rub_cap"; if that holds "руб." the line becomes "rub=руб.". Lines before
    // any header use the empty section name.
    for (int i = 0; i < lists.Count(); ++i) {
      const std::string& line = lists[i];
      if (line.starts_with("[")) {
        const size_t end = line.find(']');
        // A header with no ']' takes everything after the '['.
        list = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        continue;
      }
      const std::string name = lists.Names(i);
      std::string text;
      DictionaryValue(Dictionaries(), list, name + "_cap", text);
      // Lines with no caption, or an empty one, keep their text.
      if (text.empty()) continue;
      lists.Put(i, name + "=" + text);
      changed = true;
    }
    // The lists are written back only when a line changed.
    if (changed) page.SetLists(lists.Text());
  }
  // The window hears of the page last, after it is fully set up and active.
  window_->PageAdded(page);
}

TFastRepGridOptions TXBRLEditForm::NewPageOptions() const {
  // Store() may create the owned store, hence the const_cast.
  TSettingsStore& store = const_cast<TXBRLEditForm*>(this)->Store();
  // With no settings key the defaults apply. Otherwise bits 0 to 9 that have a stored value are
  // overridden, and higher bits keep the stored base.
  if (!store.KeyExists(kEditFormRegistryKey)) return kDefaultPageOptions;
  TFastRepGridOptions options = kStoredPageOptions;
  for (int i = 0; i <= 9; ++i) {
    std::string value;
    if (!store.ReadValue(kEditFormRegistryKey, kGridOptionsValue + std::to_string(i), value)) continue;
    const auto bit = static_cast<TFastRepGridOptions>(1u << i);
    options = StoredFlag(value) ? (options | bit) : (options & ~bit);
  }
  return options;
}

void TXBRLEditForm::BindPage(TXBRLRepGridEx& page) {
  page.OnSelectionChanged = [this, &page](TFastGrid&, const TRect& selection, TPoint cell) {
    SelectionChanged(page, selection, cell);
  };
  page.OnDataChange = [this, &page](TXBRLRepGrid&, TXBRLRepRange* cell) { GridDataChange(page, cell); };
  // What an open editor holds counts as a change: "Сохранить" takes it.
  page.OnEditorChange = [this](TFastGrid&) {
    // Editor events that fire during destruction must not touch the save state or the window.
    if (destroying_) return;
    UpdateSaveEnabled();
    Notify();
    // The entry guard runs work that waited for the user's typing once EntryOpen turns false.
    entry_.EntryMayHaveEnded();
  };
  page.OnEditorValueRefused = [this, &page](TFastGrid&, TPoint cell, const std::string& text) {
    HoldRefusedValue(page, cell, text);
  };
  page.OnNameCell = [this, &page](TFastGrid&, TPoint cell) { return NameUntakenCell(page, cell); };
  page.OnInputNotTaken = [this, &page](TFastGrid&, TPoint cell, const std::string& name, const std::string& typed) {
    TellInputNotTaken(page, cell, name, typed);
    entry_.EntryMayHaveEnded();
  };
  page.OnLoadDictionary = [this](TXBRLRepGrid& grid, const std::string& id, const std::string& options,
                                 const std::string&, const std::string&,
                                 std::shared_ptr<IFastDictionary>& dictionary) {
    LoadPageDictionary(grid, id, options, dictionary);
  };
  page.onTaxisDuplicate = [this](TXBRLRepGrid&, THashTree& columns, THashTree& rows, bool& continueSave) {
    // The save continues only as the duplicates dialog answers.
    continueSave = ShowTaxisDuplicates("Дублирование наборов значений открытых осей, " + caption_, columns, rows);
  };
  page.OnSelectFromList = [](TXBRLRepGrid&, const std::string&, TStringList& list, std::string& key,
                             const std::string& caption) {
    std::string chosen;
    // The key changes only when the user picked an item; a cancel leaves it as it was.
    if (SelectFromList(list, key, false, chosen, std::string(), caption)) key = chosen;
  };
  page.onGetDictText = [](TXBRLRepGrid&, const std::string& list, const std::string& key, std::string& text) {
    DictionaryValue(Dictionaries(), list, key, text);
  };
  page.onGetDictKey = [](TXBRLRepGrid&, const std::string& list, const std::string& text, TPasteMode mode,
                         std::string& key) {
    // The key defaults to the pasted text; only pmText maps the text back to a key through the key
    // dictionaries.
    key = text;
    if (mode == pmText) DictionaryValue(DictionaryKeys(), list, text, key);
  };
  page.onGetParamsForPeriod = [this](TXBRLRepGrid& grid, const std::string& period, TPeriodTree& params) {
    Facade().GetModelPeriods(grid.modelId, params, period);
  };
  if (page.KeyTaxis.Count() > 0)
    page.onKeyTaxisChanged = [](TXBRLRepGrid&, const std::string&, const std::string&, const std::string&) {};
}

void TXBRLEditForm::SetActivePage(int index) {
  // Indexes outside the pages are ignored.
  if (index < 0 || index >= PageCount()) return;
  activeTab_ = index;
  PagesChange();
}

// ---- Showing and loading ---------------------------------------------------------------------

void TXBRLEditForm::ShowAndLoad(const std::string& key) {
  // A window already on screen is only raised: it is not loaded again.
  if (window_->IsVisible()) {
    window_->BringToFront();
    return;
  }
  SetBusyOperation(kBusyLoading);
  // The transfer items are built once, at the first show: one for each "caption=file" line of
  // transferSources_, and a last one with an empty data file.
  if (!Command(cmd::kTransfer).Enabled) {
    transferItems_.clear();
    for (int i = 0; i < transferSources_.Count(); ++i)
      transferItems_.push_back(TTransferMenuItem{transferSources_.Names(i), transferSources_.ValueFromIndex(i)});
    transferItems_.push_back(TTransferMenuItem{"Из XBRL-экземпляра", std::string()});
    commands_[cmd::kTransfer].Enabled = true;
  }
  const bool alternative = HasAltModelSuffix(key);
  // An alternative model's window is not shown here; it is shown modally at the end, after
  // loading.
  if (!alternative) window_->Show();
  TXBRLRepGridEx* updated = active_;
  // The active page's repaints are held for the load and released on both the success and the
  // failure path.
  if (updated != nullptr) updated->BeginUpdate();
  try {
    LoadData();
    // With full expand unchecked every page is collapsed; with it checked the pages stay as they
    // were loaded.
    if (!Command(cmd::kFullExpand).Checked)
      for (auto& page : pages_) ApplyFullExpand(*page);
  } catch (...) {
    if (updated != nullptr) updated->EndUpdate();
    // Clearing the busy name before rethrowing keeps a failed load from leaving the window
    // refusing close and save.
    SetBusyOperation({});
    throw;
  }
  if (updated != nullptr) updated->EndUpdate();
  // Everything just loaded counts as stored.
  MarkAllSaved();
  // Autosave can be chosen only when the active page is writable.
  commands_[cmd::kAutosaveGroup].Enabled = active_ != nullptr && !active_->ReadOnly;
  PagesChange();
  SetBusyOperation({});
  if (Command(cmd::kSelectVisibleRows).Visible)
    ShowTooltip("hiddenLines",
                "Строки без значений не отображаются.Используйте всплывающее меню \"Выбрать видимые "
                "строки\"для добавления необходимых строк");
  window_->BringToFront();
  if (alternative) window_->ShowModal();
}

void TXBRLEditForm::LoadData() {
  // A load of its own is an operation of the window; one inside another
  // (the first show's) is a part of it.
  const bool own = busy_.empty();
  // Only a load that starts with no operation running names one and ends it; inside another
  // operation it leaves busy_ to that operation.
  if (own) SetBusyOperation(kBusyLoading);
  const bool wasLoading = loading_;
  loading_ = true;
  Notify();
  // Pending messages are processed so the window shows the loading state before the blocking work.
  window_->Pump().ProcessMessages();
  // Lines reported on other threads belong to their own work, and the
  // window lives on this one.
  const std::thread::id thread = std::this_thread::get_id();
  const TProgressHandlerId handler = AddProgressHandler([this, thread](const std::string& text, int, int) {
    // Progress reported from other threads does not reach the status line.
    if (std::this_thread::get_id() == thread) ShowStatus(text);
  });
  try {
    tarq::ShowProgress(1, "Загрузка данных", 0, 0);
    for (auto& page : pages_) page->LoadDictionaries(std::string());
    // The counts before the facts: a write between the two then reads as a
    // change after the load, never the other way round.
    const std::map<std::string, TFactsChange> changes = Facade().ReadFactsChanges();
    for (auto& page : pages_) Registry().LoadModelData(*page);
    for (auto& page : pages_) {
      page->DataLoaded = true;
      // The change count read before the facts becomes the baseline that later saves and store
      // checks compare against.
      page->StoredChange = FactsChangeIn(changes, page->modelId).Count;
      page->ReloadPending = false;
      // Parts that do not track the store keep no snapshot of stored cells.
      if (TracksStore()) page->StoredCells = StoredCellsOf(*page);
      page->ChangedCells.clear();
    }
    // This context is what ContextKept compares against at close.
    loadedContext_ = CurrentContext();
    tarq::ShowProgress(1, "Данные загружены", 0, 0);
  } catch (...) {
    // On failure the handler is removed and loading_ is restored, just as on success, before the
    // exception propagates.
    RemoveProgressHandler(handler);
    loading_ = wasLoading;
    if (own)
      SetBusyOperation({});
    else
      Notify();
    throw;
  }
  RemoveProgressHandler(handler);
  loading_ = wasLoading;
  // The pages hold what is stored (their undo logs were cleared with it).
  for (auto& page : pages_) page->Unsaved = page->UnloggedChanges = false;
  UpdateSaveEnabled();
  if (own)
    SetBusyOperation({});
  else
    Notify();
}

void TXBRLEditForm::ApplyFullExpand(TXBRLRepGridEx& page) {
  const bool expand = Command(cmd::kFullExpand).Checked;
  page.BeginUpdate();
  // Every row gets the Collapsed flag. Visibility changes only for rows at depth 2 or more, and
  // for depth-1 rows with no taxis key cells.
  for (int r = 1; r <= page.GetMaxRow(); ++r) {
    TXBRLRepRow& row = *page.RepRow(r);
    row.Collapsed = !expand;
    if (row.Depth() >= 2 || (row.Depth() == 1 && !row.HasTaxisKeyCells()))
      page.SetRowVisibility(r, expand ? "1" : "0");
  }
  page.EndUpdate();
}

void TXBRLEditForm::GetLoadedModels(TStringList& list) {
  // Appends without clearing the list: writable, loaded pages only, and a model may appear more
  // than once.
  for (auto& page : pages_)
    if (!page->ReadOnly && page->DataLoaded) list.Add(page->modelId);
}

void TXBRLEditForm::GetHeldModels(TStringList& list) {
  list.Clear();
  // Clears the list first, then lists each model once: its page is loaded and read-only, and
  // either was not edited here or had its edits refused.
  for (auto& page : pages_)
    if (page->ReadOnly && (!page->Edited || page->EditsRefused) && page->DataLoaded && list.IndexOf(page->modelId) < 0)
      list.Add(page->modelId);
}

// ---- Status -----------------------------------------------------------------------------------

void TXBRLEditForm::ShowStatus(const std::string& text) {
  NoteStatus(text);
  // Messages are processed so the status text paints, which lets input run here; NoteStatus is the
  // variant that avoids that.
  window_->Pump().ProcessMessages();
}

void TXBRLEditForm::UpdateLockedBy() {
  const std::string holder = active_ != nullptr ? active_->LockHolder : std::string();
  if (holder.empty())
    lockedBy_.clear();
  else
    lockedBy_ = (holder.starts_with("*") || (active_->Edited && active_->ReadOnly) ? kLockedNotice
                                                                                  : kEditingNotice) +
                holder;
}

// ---- Closing ----------------------------------------------------------------------------------

bool TXBRLEditForm::CloseQuery() {
  // A running operation stops the close before any save question is asked.
  if (RefusedWhileBusy("Окно закрыть невозможно")) return false;
  return SaveQuery();
}

bool TXBRLEditForm::OutputQuery() {
  // A save now would run inside the operation (a recalculation holds its
  // computed cells cleared meanwhile) and write what it left half done.
  if (RefusedWhileBusy("Сохранить изменения окна \"" + caption_ + "\" невозможно")) return false;
  return SaveQuery(true);
}

bool TXBRLEditForm::RefusedWhileBusy(const std::string& what) {
  if (busy_.empty()) return false;
  // The busy name completes the sentence, for example "Окно закрыть невозможно до
  // окончания\r\nактивной операции загрузки".
  DefaultMessageBox(nullptr, what + " до окончания\r\nактивной операции " + busy_, "Уведомление", kMbIconError);
  return true;
}

bool TXBRLEditForm::SaveQuery(bool keepOnNo) {
  // Open editors are committed first, so Modified() sees what is being typed.
  CommitEditors();
  // Values the window could not place are given up only as the user says:
  // closing asks while their notice is up.
  if (!Modified() && (keepOnNo || unplacedNotice_.empty())) return true;
  // asking_ holds for the whole time the box is up and is cleared even when the hook throws.
  asking_ = true;
  int answer = kIdCancel;
  try {
    answer = MessageHook(nullptr, caption_ + "\r\nСохранить изменения?", "Подтверждение",
                         kMbYesNoCancel | kMbIconQuestion);
  } catch (...) {
    asking_ = false;
    throw;
  }
  asking_ = false;
  if (answer == kIdNo) {
    if (keepOnNo) return true;
    // "Нет" on a close gives the changes up, marking every page as saved; with keepOnNo they stay
    // unsaved in the pages.
    MarkAllSaved();
    Notify();
    return true;
  }
  // Cancel, or any answer other than yes or no, keeps the window.
  if (answer != kIdYes) return false;
  // A failed save keeps the window open.
  if (Modified() && !RunSave(false)) return false;
  // No save places the values that found no place: "Да" keeps the window
  // with their notice, which the user closes to give them up.
  return keepOnNo || unplacedNotice_.empty();
}

void TXBRLEditForm::FormClose() {
  TCloseAction action = TCloseAction::Hide;
  TProxy& facade = Facade();
  // The pages' settings belong to the storage they were loaded from.
  if (facade.GetServerError().empty() && ContextKept()) {
    for (auto& page : pages_) {
      Registry().SaveModelSettings(*page);
      if (page->DisabledCellsChanged) {
        // A page where cells were switched on or off sends its model to the runtime again, once.
        facade.EnsureModel(page->modelId, true);
        page->DisabledCellsChanged = false;
      }
    }
    WriteSettings();
  }
  // A closed window saves no more.
  window_->AutosaveTimer().Stop();
  if (OnClosed) OnClosed(*this, action);
}

void TXBRLEditForm::CommitEditors() {
  for (auto& page : pages_) {
    if (page->GetEditor() != nullptr) page->HideEditor();
    // What was typed where no cell took it is said before it is asked about.
    page->FlushUntakenInput();
  }
}

std::string TXBRLEditForm::CurrentContext() {
  const TStructure& configuration = Facade().Configuration();
  // The organisation, period and data path are joined with newlines into one comparable string.
  return configuration.Ogrn() + '\n' + configuration.PeriodCaption() + '\n' + configuration.DataPath();
}

// A part that never loaded has an empty context and counts as kept.
bool TXBRLEditForm::ContextKept() { return loadedContext_.empty() || loadedContext_ == CurrentContext(); }

void TXBRLEditForm::CloseCommand() {
  // A shown window closes through its own Close, which runs the query; a hidden one runs the query
  // and FormClose here.
  if (window_->IsVisible()) {
    window_->Close();
    return;
  }
  if (CloseQuery()) FormClose();
}

// ---- Placement and settings -------------------------------------------------------------------

void TXBRLEditForm::RestorePlacement(const std::string& name) {
  TWindowPlacement bounds;
  // A window that cannot report its bounds (the hidden one) is left as it is.
  if (!window_->GetBounds(bounds)) return;
  const std::string key = kEditorPlacementKey + name;
  TSettingsStore& store = Store();
  const std::vector<TScreenArea> screens = window_->WorkAreas();
  // The primary screen's work area supplies the fallback size; with no screens it is a zero rect.
  const TScreenRect primary = screens.empty() ? TScreenRect{} : screens.front().Available;
  // Without a stored placement the window is maximised; its normal bounds,
  // which it keeps where nothing maximizes windows, are those of a placement
  // stored without values.
  const bool stored = store.KeyExists(key);
  const auto number = [&](const char* value, int fallback) {
    int read = 0;
    return ReadPlacementValue(store, key, value, read) ? read : fallback;
  };
  // Missing values fall back to the primary area. For example, a 1920x1040 area gives a height of
  // 1010, a width of 1920 and a top-left of (1, 1), which are then fitted to the screens.
  bounds.Height = number("Height", primary.Height - 30);
  bounds.Width = number("Width", primary.Width);
  bounds.Top = number("Top", 1);
  bounds.Left = number("Left", 1);
  bounds = FitEditorBounds(bounds, screens);
  // Maximized when nothing is stored, or when the stored "Maximized" value is 1.
  bounds.Maximized = !stored || number("Maximized", 0) == 1;
  window_->SetBounds(bounds);
}

void TXBRLEditForm::SavePlacement(const std::string& name) {
  TWindowPlacement bounds;
  // The value names written here are the ones RestorePlacement reads.
  if (!window_->GetBounds(bounds)) return;
  const std::string key = kEditorPlacementKey + name;
  TSettingsStore& store = Store();
  store.WriteValue(key, "Left", std::to_string(bounds.Left));
  store.WriteValue(key, "Top", std::to_string(bounds.Top));
  store.WriteValue(key, "Width", std::to_string(bounds.Width));
  store.WriteValue(key, "Height", std::to_string(bounds.Height));
  store.WriteValue(key, "Maximized", bounds.Maximized ? "1" : "0");
}

namespace {

// The checked items stored with the view options, by their value names.
struct TStoredCheck {
  const char* Value;
  const char* Command;
};
// ReadSettings and WriteSettings both walk this table, so an entry added here is both read and
// written under its value name, spelled as it stands.
constexpr TStoredCheck kStoredChecks[] = {
    {"miFullExpand.checked", cmd::kFullExpand},
    {"miFreeze.Checked", cmd::kFreeze},
    {"miIconPanel.Checked", cmd::kIconPanel},
    {"miMarkFormulas.Checked", cmd::kMarkFormulas},
    {"miAutosaveOff.Checked", cmd::kAutosaveOff},
    {"miAutosave5.Checked", cmd::kAutosave5},
    {"miAutosave10.Checked", cmd::kAutosave10},
    {"miAutosave20.Checked", cmd::kAutosave20},
    {"miAutosave30.Checked", cmd::kAutosave30},
    {"miConfirmLineClear.Checked", cmd::kConfirmLineClear},
    {"miConfirmLineDelete.Checked", cmd::kConfirmLineDelete},
    {"miLineColHint.Checked", cmd::kLineColHint},
    {"miBackground.Checked", cmd::kBackground},
    {"miUnits.Checked", cmd::kUnits},
    {"miPageBoards.Checked", cmd::kPageBoards},
};

}  // namespace

void TXBRLEditForm::ReadSettings() {
  TSettingsStore& store = Store();
  // With no settings key the constructor's defaults stay and the timer is left as it is.
  if (!store.KeyExists(kEditFormRegistryKey)) return;
  std::string value;
  for (const TStoredCheck& check : kStoredChecks)
    if (store.ReadValue(kEditFormRegistryKey, check.Value, value)) commands_[check.Command].Checked = StoredFlag(value);
  if (store.ReadValue(kEditFormRegistryKey, "TopPanel.Visible", value)) topPanelVisible_ = StoredFlag(value);
  if (store.ReadValue(kEditFormRegistryKey, "transferDir", value)) openDialog_.InitialDir = value;
  if (store.ReadValue(kEditFormRegistryKey, "transferFile", value)) openDialog_.FileName = value;
  int interval = 0;
  if (store.ReadValue(kEditFormRegistryKey, "AutosaveTimer.Interval", value)) {
    try {
      interval = std::stoi(value);
    } catch (const std::exception&) {
      interval = 0;
    }
  }
  IEditFormTimer& timer = window_->AutosaveTimer();
  // The timer starts only when it is stored as enabled and has a positive interval; otherwise it
  // is stopped.
  if (store.ReadValue(kEditFormRegistryKey, "AutosaveTimer.Enabled", value) && StoredFlag(value) && interval > 0)
    timer.Start(interval);
  else
    timer.Stop();
}

void TXBRLEditForm::WriteSettings() {
  TSettingsStore& store = Store();
  for (const TStoredCheck& check : kStoredChecks)
    store.WriteValue(kEditFormRegistryKey, check.Value, Command(check.Command).Checked ? "1" : "0");
  store.WriteValue(kEditFormRegistryKey, "TopPanel.Visible", topPanelVisible_ ? "1" : "0");
  store.WriteValue(kEditFormRegistryKey, "transferDir", openDialog_.InitialDir);
  store.WriteValue(kEditFormRegistryKey, "transferFile", openDialog_.FileName);
  const IEditFormTimer& timer = window_->AutosaveTimer();
  // A stopped timer stores an interval of 0.
  store.WriteValue(kEditFormRegistryKey, "AutosaveTimer.Interval", std::to_string(timer.Running() ? timer.Interval() : 0));
  store.WriteValue(kEditFormRegistryKey, "AutosaveTimer.Enabled", timer.Running() ? "1" : "0");
  // The grid option bits come from the active page only; with no active page the stored values are
  // left as they are.
  if (active_ != nullptr) {
    const TFastRepGridOptions options = active_->GetOptions();
    for (int i = 0; i <= 9; ++i)
      store.WriteValue(kEditFormRegistryKey, kGridOptionsValue + std::to_string(i),
                       (options & (1u << i)) != 0 ? "1" : "0");
  }
}

// ---- The part factory --------------------------------------------------------------------------

TReportPartFactory InstallHiddenReportParts() {
  // Each part made by this factory works through the process-wide registry and a hidden window.
  return SetReportPartFactory([] { return std::make_unique<TXBRLEditForm>(nullptr, nullptr); });
}

}  // namespace tarq
