// The report part behind the editing window (TXBRLEditForm): one report part
// with a page grid per model, loaded from and saved to the runtime through
// the registry of report windows, with the enabled, checked and visible
// states of its menus and buttons, its view options kept in the settings
// store, the lock taken at the first edit, autosave and the lock notices of
// other users. It holds no widgets: a window (editor/qt/editformview.h)
// shows it through IEditFormWindow, and the parts of group operations and
// batch mode run with a window that is never shown.
//
// Ownership: the part owns its pages and its window; the window is freed
// before the pages it shows. The registry owns the parts it opens.
// Everything runs on the user-interface thread.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/entryguard.h"
#include "editor/recalculation.h"
#include "editor/reportpart.h"
#include "editor/uipump.h"
#include "grid/rect.h"
#include "platform/stringlist.h"
#include "platform/windowfit.h"
#include "repgrid/relations.h"
#include "repgrid/repgrid.h"

namespace tarq {

class ICodeEditorUi;
class TEditorReportForms;
class TProxy;
class TSettingsStore;
class TStatisticsDocument;

// Where the window's view options live in the user's settings store.
inline constexpr char kEditFormRegistryKey[] = "Software\\MorVanel\\TarqBrowser\\XbrlForm";
// Followed by the product prefix, a backslash and the part key: the bounds.
inline constexpr char kEditorPlacementKey[] = "Software\\Morvanel\\xbrl_forms\\";

// The running operations that keep the window from closing.
inline constexpr char kBusyLoading[] = "загрузки";
inline constexpr char kBusySaving[] = "сохранения";
inline constexpr char kBusyTesting[] = "проверки";
inline constexpr char kBusyRecalculating[] = "пересчета";

inline constexpr char kEditingNotice[] = "Редактируется: ";
// Followed by a line per edited page that was not written: its caption and
// who holds its model.
inline constexpr char kNotSavedLockedOut[] =
    "Изменения не сохранены: модели этих страниц редактируют другие пользователи. "
    "Изменения остаются в окне.";
// Followed by a line per edited page that was not written because its
// values failed the check before the save (the check says which).
inline constexpr char kNotSavedRefused[] =
    "Изменения не сохранены: значения этих страниц не прошли проверку. Изменения остаются в окне.";
// The organisation, the period or the data place changed since the window
// loaded its pages: what it holds belongs to the old ones.
inline constexpr char kNotSavedMoved[] =
    "Изменения не сохранены: программа настроена на другую организацию, другой период или другое "
    "местоположение базы данных, чем те, для которых открыто окно.";
inline constexpr char kLockedNotice[] = "Заблокировано: ";
// The notice of a page whose model's facts were written in the store while
// it held unsaved changes: loaded anew, with the user's changes carried
// onto it. Followed by what was carried, and by what could not be.
inline constexpr char kEditsCarried[] =
    "Страница загружена заново, ваши изменения перенесены в нее и еще не сохранены. Проверьте их и "
    "сохраните.";
// Before the cells the other writer had changed too, each with the value
// stored there.
inline constexpr char kCarriedOverStored[] = "Изменены и в хранилище, теперь в них ваши значения:";
inline constexpr char kCarriedCells[] = "Перенесены:";
// Where values a recalculation computed over the page's old rows were
// left out of the carry.
inline constexpr char kComputedNotCarried[] =
    "Значения, вычисленные пересчетом по прежним данным страницы, не перенесены: выполните пересчет снова.";
// The notice of a page whose cell editor's value its cell refused (another
// user took the page while the editor was open); followed by the cells and
// the values kept.
inline constexpr char kValuesHeld[] =
    "Значения не записаны в ячейки: страница заблокирована. Они остаются в окне и будут перенесены в "
    "страницу, когда она освободится; до тех пор окно не сохранено.";
// The heading of the notice of a page freed whose store did not change
// meanwhile, before what was carried onto it.
inline constexpr char kHeldValuesCarried[] =
    "Страница освобождена, значения, набранные, пока она была заблокирована, перенесены в нее и еще не "
    "сохранены. Проверьте их и сохраните.";
// Before the cells whose row is no longer on the page, with the values the
// user had typed there.
inline constexpr char kNotCarriedCells[] = "Не перенесены, этих строк больше нет на странице:";
// Before the cell a click held while the window worked was aimed at, whose
// row the work took off the page, with what was typed after the click: none
// of it went into another cell.
inline constexpr char kInputNotPlaced[] =
    "Не введено: строки ячейки, на которую вы нажали, пока окно было занято, больше нет на странице:";
// Before the cell the cursor stood on when a reload took its row off the
// page, with what was typed after: none of it went into another cell.
inline constexpr char kCursorCellGone[] = "Не введено: строки ячейки, в которой стоял курсор, больше нет на странице:";
// Before the holder of a page, and then the cell the user typed into while
// the page was held, with what was typed: read-only, it took none of it.
inline constexpr char kInputOnHeldPage[] = "Не введено: страница заблокирована, ее держит ";
// The same, where the page came free before the entry ended.
inline constexpr char kInputOnFreedPage[] = "Не введено: набрано, пока страница была заблокирована:";
// The heading of the notice of a page whose model another user held when
// its first edit asked for the lock; followed by the cells and the values
// kept.
inline constexpr char kEditsHeld[] =
    "Изменения не записаны: страницу заблокировал другой пользователь раньше, чем вы начали ввод. Они "
    "остаются в окне и будут перенесены в страницу, когда она освободится; до тех пор окно не сохранено.";
// The status line while a page's lock could not be had at an edit: the
// store was busy or out of reach.
inline constexpr char kLockNotGranted[] =
    "Хранилище данных занято или недоступно: изменения пока не сохранены, программа повторит попытку сама. "
    "Продолжайте работу.";
// The status line of a save the store refused as busy (another program
// keeps its data file).
inline constexpr char kSaveStoreBusy[] =
    "Сохранение отменено: хранилище данных занято другим процессом. Изменения остаются в окне; сохраните "
    "позже.";
// The status line of an autosave that failed: kAutosaveFailed, the reason
// (kStoreBusyReason for the store's busy answer), kAutosaveFailedTail.
inline constexpr char kAutosaveFailed[] = "Автосохранение не выполнено: ";
inline constexpr char kStoreBusyReason[] = "хранилище данных занято другим процессом";
inline constexpr char kAutosaveFailedTail[] =
    ". Изменения остаются в окне, программа повторит попытку при следующем автосохранении. Продолжайте "
    "работу.";
// In place of the value of a cell the user cleared, where the notice
// names his values.
inline constexpr char kClearedCell[] = "очищена";
// Before the list items the user had deleted, deleted again on the page
// loaded anew, each named by its key.
inline constexpr char kDeletedAgain[] = "Удалены снова, как и до загрузки:";
// Before the list items the user had deleted whose values the other writer
// changed: kept, each cell with the value stored there.
inline constexpr char kDeletedKept[] = "Не удалены, их данные изменены в хранилище:";
// The status line of a page loaded anew because its model's facts changed
// in the store; followed by the page's caption and what wrote when.
inline constexpr char kPageReloaded[] = "Страница загружена заново, данные изменены в хранилище: ";

// A page of the part: a report grid with the state of its model in the
// window.
class TXBRLRepGridEx : public TXBRLRepGrid {
 public:
  // The tab's caption.
  std::string Caption;
  // Who holds the page's model; shown above the page.
  std::string LockHolder;
  // Changed since loading; only such pages are saved, and it stays set
  // until the window closes.
  bool Edited = false;
  // Edited here while its model's lock is not yet this user's: the store
  // was not asked yet (an entry was under way) or could not grant it (busy,
  // out of reach). Asked between entries; the page is not written before.
  bool LockPending = false;
  // Another user held the model when the lock was asked: what was changed
  // here under no lock stays in the window, said in the notice, and goes
  // onto the page loaded anew at the round that finds the holder gone.
  bool EditsRefused = false;
  // Holds changes since it was last loaded or saved: the window is unsaved
  // while any page does.
  bool Unsaved = false;
  // Some of those changes are not in the page's undo log (made with logging
  // off, or the log was cleared since): undoing the log does not take the
  // page back to what is stored.
  bool UnloggedChanges = false;
  // Counts its changes: one made while the page is being written (the
  // window processes messages then) may be missing from what was stored.
  unsigned Changes = 0;
  bool DataLoaded = false;
  // The alternative form file of the page's model.
  std::string ImportXmlmFile;
  // A cell was switched on or off: the model goes to the runtime again at
  // close.
  bool DisabledCellsChanged = false;
  // The change count of the model's facts in the store when the page was
  // loaded or last saved (runtime/factschange.h): a save never writes over
  // a later change.
  int64_t StoredChange = 0;
  // Its cells are to be replaced with what is stored (the store moved, or
  // its holder went), the user's changes carried onto them, as soon as
  // nothing runs, no keys are held and no cell editor is open on it.
  bool ReloadPending = false;
  // The page's cells as loaded or last saved, by where they are
  // (CellPlaceKey): what the user's changes are told apart from.
  std::map<std::string, std::string> StoredCells;
  // The cells changed since, in the order of their first change.
  std::vector<std::string> ChangedCells;
  // The cells whose values a recalculation computed since, with those
  // values, until the user types into them: computed over the rows as they
  // were, never carried as his onto the page loaded anew.
  std::map<std::string, std::string> ComputedCells;
  // A value typed into a cell of this page whose edit ended while another
  // user held it (read-only): not in the cell, kept here by the cell's
  // place, with its name, until the page is free and the value is carried
  // onto it.
  struct THeldValue {
    std::string Name;
    std::string Text;
  };
  std::map<std::string, THeldValue> HeldValues;
  // How the user knows the cell the cursor was on when a reload took it
  // away (CursorLost): what is typed while no cell takes it is said with
  // this name.
  std::string LostCellName;
};

// The stored bounds fitted onto the screens (the primary first) as every
// restored window is: moved onto the work area of the screen they overlap
// most, too small sizes grown, and cut only where larger than that area.
TWindowPlacement FitEditorBounds(TWindowPlacement stored, const std::vector<TScreenArea>& screens);

// A timer the part starts and stops; the window runs it on its event loop,
// headless code and tests tick it themselves.
class IEditFormTimer {
 public:
  virtual ~IEditFormTimer() = default;
  virtual void Start(int intervalMs) = 0;
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
  virtual int Interval() const = 0;
};

// A timer that only remembers what it was told.
class TManualTimer : public IEditFormTimer {
 public:
  void Start(int intervalMs) override {
    interval_ = intervalMs;
    running_ = true;
  }
  void Stop() override { running_ = false; }
  bool Running() const override { return running_; }
  int Interval() const override { return interval_; }

 private:
  int interval_ = 0;
  bool running_ = false;
};

// A file-open dialog: its title, default extension and filter (caption and
// patterns in turn, joined by "|"), the folder it opens in and the file it
// starts with, which becomes the chosen file. Only existing files can be
// chosen.
struct TOpenFileRequest {
  std::string Title;
  std::string DefaultExt;
  std::string Filter;
  std::string InitialDir;
  std::string FileName;
};

// What the part asks of the window that shows it.
class IEditFormWindow {
 public:
  virtual ~IEditFormWindow() = default;
  virtual bool IsVisible() const = 0;
  // Shows the window and brings it to the front.
  virtual void Show() = 0;
  // A minimised window is restored; the window comes to the front.
  virtual void BringToFront() = 0;
  // Shows the window and returns once it is closed.
  virtual void ShowModal() = 0;
  // Asks the window to close (the close query included).
  virtual void Close() = 0;
  // A page was appended as the last tab.
  virtual void PageAdded(TXBRLRepGridEx& page) = 0;
  // The active page, the commands' states, the status text or the notices
  // changed.
  virtual void StateChanged() = 0;
  // The window's bounds; false without a window to place.
  virtual bool GetBounds(TWindowPlacement& bounds) const = 0;
  virtual void SetBounds(const TWindowPlacement& bounds) = 0;
  // The screens with their work areas (less the task bar), the primary
  // first.
  virtual std::vector<TScreenArea> WorkAreas() const = 0;
  virtual IEditFormTimer& AutosaveTimer() = 0;
  virtual IUiPump& Pump() = 0;
  // Asks the user for a file; true with request.FileName set to the chosen
  // file. A window that cannot ask chooses nothing.
  virtual bool AskOpenFile(TOpenFileRequest& request) {
    (void)request;
    return false;
  }
  // A notice the user is to read without being stopped: what he types on
  // goes where it went. A window without its own place for it shows it as a
  // warning through the message hook.
  virtual void ShowNotice(const std::string& text);
  // The notice no longer holds (what it told of was saved or taken back).
  virtual void HideNotice() {}
  // An operation is about to end: what the user typed or clicked on the
  // window meanwhile that the window system has not handed over yet was
  // aimed at what the window showed, and is taken in now, while the
  // operation still holds it, before the window shows what the operation
  // left.
  virtual void TakePendingInput() {}
};

// A window that is never shown: the part of group operations and batch
// mode. Closing it runs the part's close at once.
class THiddenEditWindow : public IEditFormWindow {
 public:
  explicit THiddenEditWindow(std::function<void()> close = {}) : close_(std::move(close)) {}
  bool IsVisible() const override { return false; }
  void Show() override {}
  void BringToFront() override {}
  void ShowModal() override {}
  void Close() override {
    if (close_) close_();
  }
  void PageAdded(TXBRLRepGridEx&) override {}
  void StateChanged() override {}
  bool GetBounds(TWindowPlacement&) const override { return false; }
  void SetBounds(const TWindowPlacement&) override {}
  std::vector<TScreenArea> WorkAreas() const override { return {}; }
  IEditFormTimer& AutosaveTimer() override { return timer_; }
  IUiPump& Pump() override { return pump_; }
  void SetClose(std::function<void()> close) { close_ = std::move(close); }

 private:
  std::function<void()> close_;
  TManualTimer timer_;
  TQueuePump pump_;
};

// Enabled, checked and visible state of a menu item or button.
struct TCommandState {
  bool Enabled = true;
  bool Checked = false;
  bool Visible = true;
};

// A source of another period's data in the transfer submenu; an empty data
// file is the item "Из XBRL-экземпляра".
struct TTransferMenuItem {
  std::string SourceCaption;
  std::string DataFile;
};

// One item of the main menu or the page popup, for the window to build its
// menus from and for the keys to find their command.
struct TEditMenuItem {
  std::string Id;       // the command's name (see the kCmd constants)
  std::string Path;     // the menu and submenus, joined by "|"; "" for the popup
  std::string Caption;
  std::string ShortCut;  // "Ctrl+S"; "" for none
  int Group = 0;         // radio group (0: none)
  int Value = 0;         // the group item's value (zoom, minutes, digits...)
};

class TXBRLEditForm : public IReportPart, public IRecalcHost {
 public:
  // registry: the registry the part works through; null: the process-wide
  // one. window: what shows the part; null: a hidden window.
  TXBRLEditForm(TEditorReportForms* registry, std::unique_ptr<IEditFormWindow> window);
  ~TXBRLEditForm() override;
  TXBRLEditForm(const TXBRLEditForm&) = delete;
  TXBRLEditForm& operator=(const TXBRLEditForm&) = delete;

  // ---- IReportPart ------------------------------------------------------------

  const std::string& PartKey() const override { return partKey_; }
  void SetPartKey(const std::string& key) override { partKey_ = key; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  const std::string& Caption() const override { return caption_; }
  void SetRestrictions(const TStringList* list) override;
  TStringList& TransferSources() override { return transferSources_; }
  void AddPage(const std::string& modelKey, const std::string& caption, const std::string& importXmlmFile,
               const std::string& holder) override;
  void RestorePlacement(const std::string& name) override;
  void SavePlacement(const std::string& name) override;
  void ShowAndLoad(const std::string& key) override;
  void GetLoadedModels(TStringList& list) override;
  void GetHeldModels(TStringList& list) override;
  bool CloseQuery() override;
  bool OutputQuery() override;
  void RecalculateAll() override;
  void ClearZeroNumerics() override;

  // ---- Pages -------------------------------------------------------------------

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TXBRLRepGridEx& Page(int index) { return *pages_.at(index); }
  TXBRLRepGridEx* ActiveGrid() { return active_; }
  int ActivePageIndex() const { return activeTab_; }
  // The tab at index becomes the active page (the page change).
  void SetActivePage(int index);
  const TStringList* Restrictions() const { return restrictions_.get(); }
  // The part's window.
  IEditFormWindow& Window() { return *window_; }

  // Reloads every page's dictionaries and facts from the runtime.
  void LoadData();
  // The page's row groups collapsed or expanded as "Полностью
  // разворачивать" says.
  void ApplyFullExpand(TXBRLRepGridEx& page);

  // ---- Saving, undo and locks ------------------------------------------------------

  // Writes every edited page that can be written; true when every edited
  // page was written. An edited page another user holds (read-only), or
  // whose values fail the check before the save, is not written: its edits
  // stay, "Сохранить" stays enabled, and a warning names the page (and the
  // holder); the other pages are written all the same. One locked out after
  // the user's edits whose model nobody holds now (his lock lapsed) takes
  // the lock again and is written, or carried as below. An edited page whose
  // model was written in the store since its load or last save is not
  // written either: it is carried onto what is stored
  // (CarryEditsOntoFreshPage) and waits for the user to look and save.
  // Nothing is written once the organisation, the period or the data place
  // is no longer the one the pages were loaded from. Runtime errors
  // propagate, the edits staying in the pages.
  bool Save();
  // "Сохранить" and SaveBtn: nothing while an operation runs; a failure is
  // shown with its reason and "Сохранить" stays enabled.
  void SaveCommand();
  // "Отменить": the active page's last change taken back; the page counts
  // as saved again once its log is undone to the last save.
  void Undo();
  // "Отсортировать".
  void Sort();
  // A tick of the autosave timer.
  void AutosaveTimerTimer();
  // The holder of model key seen by the main window's timer.
  void SetModelHolder(const std::string& modelKey, const std::string& holder) override;
  // Pages without unsaved changes whose model's facts changed in the store
  // since their load are loaded anew (and those an edit found changed are
  // carried onto what is stored); a page with an open cell editor waits for
  // it to close. changeOf tells the change as the store last said it.
  void FollowStore(const TFactsChangeSource& changeOf) override;
  void TakePendingLocks() override;
  bool HoldsUnsavedChanges(const std::string& modelKey) const override;
  // A change in a page (OnDataChange of every page); cell: the one cell
  // changed, null for several.
  void GridDataChange(TXBRLRepGridEx& page, TXBRLRepRange* cell = nullptr);
  // There are unsaved changes: a page holds changes since the last save or
  // a value being typed in a cell's editor, or "Отсортировать" asked for a
  // save. "Сохранить" follows it, except while a recalculation runs.
  bool Modified() const override;
  // The user is typing into a cell of a loaded page: its editor is open, or
  // an entry no cell takes is under way. The work that comes unbidden waits
  // for its end (TEntryGuard).
  bool EntryOpen() const override;
  // The question a close asks before unsaved changes would be lost: true
  // when the window may go on (nothing unsaved, saved, or the user chose
  // not to save). Not saving gives the changes up unless keepOnNo, which
  // leaves them unsaved in the pages.
  bool SaveQuery(bool keepOnNo = false);
  // What the open cell editors hold goes into their cells, as Enter puts
  // it: a question, a save or a reload then sees what was typed.
  void CommitEditors();
  // The user closed the notice. Values it named that found no place on a
  // page loaded anew are given up: until then they are said whatever is
  // saved, and closing asks.
  void DismissNotice();
  // A value cell of a page, found as the carry finds cells on a page loaded
  // anew: its place (its fact and list item), the cells it spans and how it
  // is named to the user.
  struct TCellPlace {
    std::string Key;
    TRect Cells;
    std::string Name;
    // Where a cell known by this place stands from its top-left: a cell
    // the user does not type into (a caption, a blank cell) is known by a
    // value cell near it.
    TPoint Offset{0, 0};
  };
  // The value cells of page that wanted takes (by the cells they span;
  // null: every one).
  static std::vector<TCellPlace> CellPlaces(TXBRLRepGridEx& page,
                                            const std::function<bool(const TRect&)>& wanted = {});
  // Where the cell of a place stands on the page now; false when the page
  // has no such cell (its row was taken away).
  static bool FindCellPlace(TXBRLRepGridEx& page, const std::string& key, TRect& cells);
  // Input held while the window worked was aimed at a cell of page (named
  // cell) that is no longer on it, or typed while the cursor's cell was
  // gone (why: the notice's lead): the click and what was typed after it
  // went nowhere, and the user is told so, as of a value that found no
  // place.
  void TellInputNotPlaced(TXBRLRepGridEx& page, const std::string& cell, const std::string& typed,
                          const std::string& why = kInputNotPlaced);
  // How the user knows the cell an entry no cell of page takes begins on
  // (the grid's OnNameCell): at (0, 0), the cell the cursor's was.
  std::string NameUntakenCell(TXBRLRepGridEx& page, TPoint cell);
  // What was typed where no cell of page took it (the grid's
  // OnInputNotTaken): begun at cell, refused there because another user
  // holds the page; at (0, 0), after the cursor's cell was gone. Said, as
  // above, under name.
  void TellInputNotTaken(TXBRLRepGridEx& page, TPoint cell, const std::string& name, const std::string& typed);

  // ---- Closing ---------------------------------------------------------------------

  // Settings, options and placement stored, then OnClosed (for registered
  // parts: unregistered and unlocked).
  void FormClose() override;
  // "Закрыть": the window's close, with its query.
  void CloseCommand();
  // Closed as its user closes it (CloseCommand).
  void Close() override { CloseCommand(); }

  // ---- Status ----------------------------------------------------------------------

  // Into the status line and OnStatus; pending messages processed.
  void ShowStatus(const std::string& text);
  const std::string& StatusText() const { return status_; }
  // What the pages hold that is not stored: for each page with such
  // values its caption, then a line per cell, its name and its value.
  std::string UnsavedValuesText();
  // "Редактируется: " or "Заблокировано: " and the active page's holder:
  // the latter for a related form's holder and for a page edited here whose
  // model another user holds (or whose lock was lost).
  const std::string& LockedByText() const { return lockedBy_; }
  // "Модель: " and the active page's model.
  const std::string& ModelText() const { return modelText_; }

  // ---- Running operations and recalculation ---------------------------------------

  const std::string& BusyOperation() const override { return busy_; }
  // The one road by which every operation of the window begins (a name) and
  // ends (none): a load, a save, a check or a recalculation. From its
  // beginning the window holds the user's input; an operation he started
  // takes in what the open cell editors hold (the autosave leaves them as
  // they are). At its end the input held is handed on in its order, and
  // the pages that waited to be carried onto the store follow it. One begun
  // inside another (the recalculation or the save of a group operation, a
  // check while a recalculation waits) is a part of it: its end gives the
  // outer one its name back, and only the outermost hands the input on.
  void SetBusyOperation(const std::string& name) override;
  // Also inside a group run, while it works on its pages.
  bool RecalculationMayBegin() const override { return busy_.empty() || (groupWork_ && outerOperations_.empty()); }
  bool Loading() const { return loading_; }
  // While an operation runs (a load, a save, a check, a recalculation) the
  // commands that change the pages are refused, and the window holds what
  // the user types or clicks meanwhile (without taking the pages' focus)
  // and hands it on in its order once the operation is over: an operation
  // that processes messages would otherwise lose or half take it.
  bool InputBlocked() const { return !busy_.empty() || loading_; }
  // A save runs (the menu's, the button's, Ctrl+S, the close question's or
  // the autosave's): the open cell editors stay as the save left them.
  bool Saving() const { return saving_; }
  // A save runs, or a page is loaded anew with the user's changes carried:
  // either can move what stands under his pointer. What he types or clicks
  // meanwhile, in the program's other windows too, waits in the window
  // system's queue, made on the pages as they stood as it began, and they
  // stay so on screen until it has been read.
  bool ChangesPagesUnderUser() const { return saving_ || reloading_; }
  bool Recalculating() const { return recalculating_; }
  // "Пересчитать", btnCalculate, "Сохранить" and the tabs disabled while a
  // recalculation runs; End gives the page its states back.
  void BeginRecalculation() override;
  void EndRecalculation(TXBRLRepGrid& page) override;
  // The page edited (or not), "Сохранить" following; a first edit locks.
  void SetPageEdited(TXBRLRepGrid& page, bool edited) override;
  bool TabsEnabled() const { return tabsEnabled_; }
  void SetStatusText(const std::string& text) override;
  // A level of the process-wide progress.
  void ShowProgress(int level, const std::string& text) override;
  IUiPump& Pump() override;
  // Recalculates the cells of rect on the active page ("Пересчитать" passes
  // the whole page); false when it did not run.
  bool Recalculate(const TRect& rect);

  // ---- Commands and options ------------------------------------------------------------

  // The state of a command (kCmd constants); unknown names give a default.
  const TCommandState& Command(const std::string& id) const;
  TCommandState& CommandState(const std::string& id) { return commands_[id]; }
  // The main menu and the page popup, in their order.
  static const std::vector<TEditMenuItem>& MenuItems();
  // Runs the command of a menu item, popup item or button (by its id and,
  // for group items, its value); false when the part does not run it.
  bool RunCommand(const std::string& id);
  // The command whose state a submenu at path shows; "" for none.
  static std::string SubmenuCommand(const std::string& path);
  // A key with modifiers ("Ctrl+S"): the first enabled main-menu item with
  // that shortcut runs; false when none did.
  bool ShortCut(const std::string& keys);
  // The items of the transfer submenu, made at the first show.
  const std::vector<TTransferMenuItem>& TransferItems() const { return transferItems_; }
  // A click of the transfer submenu's item at index: its source (another
  // period's data, or an XBRL file the user chooses) loaded into the
  // active page through the transfer dialog. A missing source file is
  // said and changes nothing.
  void TransferMenuClick(int index);
  // The dialog that asks for an XBRL file; its folder and file are kept
  // with the view options.
  TOpenFileRequest& OpenDialog() { return openDialog_; }
  // "Панель иконок": the button bar shown.
  bool TopPanelVisible() const { return topPanelVisible_; }
  // The grid options a new page takes.
  TFastRepGridOptions NewPageOptions() const;
  // The view options read from (written to) the settings store.
  void ReadSettings();
  void WriteSettings();
  // The user's store unless tests give another (not owned).
  void SetSettingsStore(TSettingsStore* store) { store_ = store; }

  // The command states for a selection of the active page (its event
  // OnSelectionChanged).
  void SelectionChanged(TXBRLRepGridEx& page, const TRect& selection, TPoint cell);

  // "Связи": the forms that use the open axis of the selected key cell, by
  // their menu captions, built at every selection change (editor/
  // editformlinks.cpp). Build counts the builds, so that a window rebuilds
  // its menu only after one.
  TTaxisMenuItem& RelationsMenu() { return relationsMenu_; }
  int RelationsMenuBuild() const { return relationsBuild_; }

  // The validation statistics of the part's checks (editor/editcommands.h).
  std::string StatisticsUrl;
  std::shared_ptr<TStatisticsDocument> StatisticsDocument;

 private:
  // The end of the operation under way (SetBusyOperation with no name),
  // also after a failure that cleared its name.
  void EndOperation();
  // The outermost operation is over: the input still pending is taken in
  // for it, and the window is free.
  void EndBusy();
  // The beginning of an operation (SetBusyOperation with a name); one the
  // user did not start (takeEditors false) leaves the open editors as they
  // are. Inside another it is a part of that one.
  void BeginOperation(const std::string& name, bool takeEditors);
  // Says that what is asked waits for the operation under way; true then.
  bool RefusedWhileBusy(const std::string& what);
  friend class TEditCommands;
  TEditorReportForms& Registry();
  TProxy& Facade();
  TSettingsStore& Store();
  void PagesChange();
  void BindPage(TXBRLRepGridEx& page);
  void UpdateLockedBy();
  // A change of a loaded page: checked against the store (a page written
  // there meanwhile is carried onto it); at the first, edited, held by this
  // user, locked. Neither while a cell editor is open on the page: an entry
  // under way (an autosave's tick wrote what it holds so far) is never
  // held up by the store; its end asks.
  void MarkEdited(TXBRLRepGridEx& page);
  // Asks for the lock of a page edited here (LockPending) unless an editor
  // is open on it; true when this user holds it now. Busy or out of reach:
  // the page stays pending and the status line says so (no box: the user
  // may be typing); refused: the page turns read-only with its edits kept
  // and said (EditsRefused).
  bool TakePendingLock(TXBRLRepGridEx& page);
  // Clears the status line's word of another ask once no lock is pending.
  void SettleLockStatus();
  // Whether a pending lock may be asked for now.
  bool LockAskable() const;
  // How long the asks of the work under way wait for a busy store: a save
  // the user asked for waits it out; the rest is the program's own.
  TStoreWait OwnStoreWait() const;
  // Asks for every pending lock, up to the first the store could not
  // answer: it is busy for the others too, and each ask of a save waits
  // out its busy timeout with the user's keys waiting.
  void AskPendingLocks();
  // Says in the notice the changes of a page whose lock another user held
  // when it was asked (EditsRefused): they stay in the window, unsaved
  // (posted: from the window's queue, not inside a grid's change).
  void SayRefusedEdits(TXBRLRepGridEx& page);
  void PostSayRefusedEdits();
  // Such a page once nobody holds its model: the lock taken, the page
  // writable and carried onto what is stored; false while an editor or an
  // operation keeps it, or the store does not grant the lock.
  bool FreeRefusedPage(TXBRLRepGridEx& page);
  // A page whose lock this user took again: writable, shown as his.
  void PageTakenBack(TXBRLRepGridEx& page);
  // ShowStatus without processing messages: from inside a grid's change,
  // where input read now would reach the grid in the middle of its call.
  void NoteStatus(const std::string& text);
  // The page's data anew from the runtime, as nobody's edit; false (the
  // page may be left part cleared) when the runtime could not give it.
  // stored (when given) receives the change the store was at. Only
  // CarryEditsOntoFreshPage calls it.
  bool ReloadPage(TXBRLRepGridEx& page, TFactsChange* stored = nullptr);
  // The change of the model's facts as the store tells now.
  TFactsChange StoreChangeOf(const std::string& modelKey);
  // An edit of page ended with a value its cell refused: the page turned
  // read-only under the open editor. The value is kept (HeldValues), the
  // page unsaved, and said in the notice; it is carried onto the page once
  // the page is free, as the user's change.
  void HoldRefusedValue(TXBRLRepGridEx& page, TPoint cell, const std::string& text);
  // A change of a loaded page (an edit, an undo, a load into it) counts only
  // on what is stored now: a page whose model was written meanwhile is
  // carried onto it once the grid is done with the change.
  void MeetStore(TXBRLRepGridEx& page);
  // A page waiting for its cells to be replaced (ReloadPending): carried
  // onto what is stored now unless it still waits; from the window's queue.
  void ReloadStalePage(TXBRLRepGridEx& page, const TFactsChange& change);
  // Every page that waits so, once an operation that held the keys is over
  // (posted: the keys land first).
  void ReloadPendingPages();
  void PostPendingReloads();
  // Why a page's cells may not be replaced now: a cell editor is open on
  // it, the keys typed meanwhile are held for the pages, a recalculation
  // runs, the close question is up, or a load, a save or a check runs (a
  // save's own look at the page aside: forSave).
  bool RenewalWaits(const TXBRLRepGridEx& page, bool forSave) const;
  // The page's cells now, as its StoredCells are kept.
  static std::map<std::string, std::string> StoredCellsOf(TXBRLRepGridEx& page);
  // The one road by which a loaded page's cells are replaced with what is
  // stored: the store followed, a holder gone, a save refused or found
  // stale, an edit or an undo of a moved page, a load into it. It waits
  // (RenewalWaits; ReloadPending set, false returned) and then loads the
  // page anew with every cell the user changed since its load or last save
  // carried onto it, in the order he changed them, each found on the fresh
  // page by its fact and list item when it is set; a value typed into a
  // list's empty line, or into an item not stored, goes into a new item of
  // that list. The page stays unsaved, the carry one step of its undo;
  // one notice names the cells carried, those the other writer had changed
  // too (the user's value stands), and those that found no place, with
  // their values, which keep the page unsaved. Nothing moved in the store:
  // the page stays as it is. The store out of reach: the page stays as it
  // is, to be carried at the next look. True when the page holds what is
  // stored now (with the user's changes).
  bool CarryEditsOntoFreshPage(TXBRLRepGridEx& page, const TFactsChange& now = {});
  // The list items of the page loaded anew that the user had deleted
  // (deleted: their cells' keys and the texts stored then) are deleted
  // again, named in again; those the other writer changed meanwhile are
  // kept, their changed cells named in kept.
  void DeleteItemsAgain(TXBRLRepGridEx& page, const std::map<std::string, std::string>& deleted, std::string& again,
                        std::string& kept);
  // A registered window's pages follow the store (their counts checked,
  // what the user changed kept for carrying); hidden parts do not.
  bool TracksStore() const { return static_cast<bool>(OnLockCheck); }
  // Loads the part, runs work on every page in tab order as the active
  // page, and saves, as one operation of the window (name): refused with
  // its reason (thrown) while another runs; what the user types or clicks
  // meanwhile arrives at its end, on the page he had active.
  void RunOnEveryPage(const std::string& name, const std::function<void(TXBRLRepGridEx&)>& work);
  // Recalculates rect of page, noting the cells it computed.
  bool RecalculateNotingComputed(TXBRLRepGridEx& page, const TRect& rect);
  // Whether an autosave tick saves now.
  bool AutosaveDue() const;
  // Save without committing the open editors first.
  bool SavePages();
  // The save of "Сохранить" and of the close question's "Да" (the open
  // editors committed first) or of an autosave tick (automatic: they stay
  // open), one routine for all: what the user types or clicks meanwhile is
  // held and arrives afterwards; a failure is shown with its reason. True
  // when every edited page was written. Inside an operation it is a part
  // of, a failure is not shown but thrown to it (tellFailure false).
  bool RunSave(bool automatic, bool tellFailure = true);
  // "Сохранить", SaveBtn and "Отменить" from the pages' states; the notice
  // of a page saved goes.
  void UpdateSaveEnabled();
  // The notice of page (a carry, or values kept while it was held). What
  // it says of values that found no place (unplaced, if any) stays, once
  // the page is saved, until the user closes the notice.
  void ShowPageNotice(TXBRLRepGridEx& page, const std::string& text, const std::string& unplaced);
  // A change of a loaded page's values: unsaved, edited and locked; logged:
  // its undo log holds it.
  void PageChanged(TXBRLRepGridEx& page, bool logged);
  // Pages whose log a command cleared while they held unsaved changes.
  void NoteClearedUndoLogs();
  // The pages as stored: nothing unsaved.
  void MarkAllSaved();
  // RunCommand once the command is allowed.
  bool ExecuteCommand(const std::string& button);
  void EnableCalculate();
  void SaveProgress(int done, int total);
  // The options of every page from the active page's, with option on or
  // off.
  void ApplyGridOption(TFastRepGridOption option, bool on);
  void SetAutosave(const std::string& id, int minutes);
  void ToggleCheck(const std::string& id);
  void Notify();
  // Whether the cell's range may offer the forms related by its open axis.
  static bool OffersRelatedForms(TXBRLRepRange& range);
  // Fills "Связи" for range's first open axis (null: hides it).
  void UpdateRelationsMenu(TXBRLRepRange* range);
  void LoadPageDictionary(TXBRLRepGrid& grid, const std::string& id, const std::string& options,
                          std::shared_ptr<IFastDictionary>& dictionary);

  // The organisation, period and data place the program works with.
  std::string CurrentContext();
  // Whether the pages still belong to the storage the program works with.
  bool ContextKept();

  TEditorReportForms* registry_;
  std::unique_ptr<IEditFormWindow> window_;
  TSettingsStore* store_ = nullptr;
  std::unique_ptr<TSettingsStore> ownStore_;

  std::string partKey_;
  std::string caption_;
  std::unique_ptr<TStringList> restrictions_;
  TStringList transferSources_;
  TStringList visibilityTags_;
  std::vector<std::unique_ptr<TXBRLRepGridEx>> pages_;
  // The grid of the active tab once the tabs are shown; while pages are
  // added, the newest page.
  TXBRLRepGridEx* active_ = nullptr;
  int activeTab_ = 0;
  std::vector<TTransferMenuItem> transferItems_;
  TOpenFileRequest openDialog_{"Выберите XBRL-экземпляр", "xml",
                               "XML-файлы|*.xml|XBRL-файлы|*.xbrl|Все файлы|*.*", "", ""};

  std::map<std::string, TCommandState> commands_;
  std::string busy_;
  // The names of the operations the running one is a part of, outermost
  // first.
  std::vector<std::string> outerOperations_;
  // A group run works on its pages (RunOnEveryPage).
  bool groupWork_ = false;
  std::string status_;
  std::string lockedBy_;
  std::string modelText_ = "[ Загрузка модели ]";
  // CurrentContext at the last load; empty before it.
  std::string loadedContext_;
  bool loading_ = false;
  bool recalculating_ = false;
  bool saving_ = false;
  // The save under way is the autosave's.
  bool autosaving_ = false;
  // "Отсортировать" asked for a save.
  bool sortRequested_ = false;
  // An undo replays its records: those changes are no new edits.
  bool undoing_ = false;
  // The user's changes are being carried onto a page loaded anew: what it
  // takes is no new edit.
  bool carrying_ = false;
  // A carry holds the user's input, from its begin to the end of its
  // operation.
  bool reloading_ = false;
  // The save itself carries a page it found stale: its own run is no reason
  // to wait. Taken by the carry it is given to.
  bool carryForSave_ = false;
  // The page the notice on screen tells of: it goes once the page holds
  // nothing unsaved.
  TXBRLRepGridEx* noticePage_ = nullptr;
  // The notices, newest first, that named values which found no place:
  // said until the user closes the notice (DismissNotice), below any
  // notice that comes meanwhile.
  std::string unplacedNotice_;
  // The close question is on screen: the pages stay as the user is asked
  // about them, and nothing else is told over it.
  bool asking_ = false;
  bool tabsEnabled_ = true;
  bool destroying_ = false;
  bool topPanelVisible_ = true;
  // The row "Форсировать пересчет спрятанной строки" acts on.
  int forceCalcRow_ = 0;
  // The cell "Выбрать формулу пересчета" acts on.
  TRect formulaTarget_;
  // What the editing commands keep between calls (editor/editcommands.cpp),
  // and the stop request of the running autofill.
  std::shared_ptr<void> commandsState_;
  bool commandsStop_ = false;
  TTaxisMenuItem relationsMenu_;
  int relationsBuild_ = 0;
  // Work posted to the window's pump checks that the part still lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // The work that comes unbidden waits here for the end of the user's
  // entry (EntryOpen).
  TEntryGuard entry_{[this] { return this->EntryOpen(); },
                     [this](TEntryGuard::TWork work) { window_->Pump().Post(std::move(work)); }};
};

// The names of the commands (menu items, popup items and buttons).
namespace cmd {
inline constexpr char kSave[] = "miSave";
inline constexpr char kSaveBtn[] = "SaveBtn";
inline constexpr char kPreview[] = "miPreview";
inline constexpr char kExportExcel[] = "miExcel";
inline constexpr char kClose[] = "miClose";
inline constexpr char kZoom[] = "miZoom";
inline constexpr char kFullScreen[] = "miFullScreen";
inline constexpr char kIconPanel[] = "miIconPanel";
inline constexpr char kFreeze[] = "miFreeze";
inline constexpr char kMarkFormulas[] = "miMarkFormulas";
inline constexpr char kBackground[] = "miBackground";
inline constexpr char kPageBoards[] = "miPageBoards";
inline constexpr char kUnits[] = "miUnits";
inline constexpr char kFullExpand[] = "miFullExpand";
inline constexpr char kValueDicts[] = "miValueDicts";
inline constexpr char kTaxisEditors[] = "miTaxisEditors";
inline constexpr char kCopy[] = "miCopy";
inline constexpr char kCut[] = "miCut";
inline constexpr char kPaste[] = "miPaste";
inline constexpr char kUndo[] = "miUndo";
inline constexpr char kFind[] = "miFind";
inline constexpr char kClearAll[] = "miClearAll";
inline constexpr char kClearMonetary[] = "miClearMonetary";
inline constexpr char kClearZeros[] = "miClearZeros";
inline constexpr char kTest[] = "miTest";
inline constexpr char kCalculate[] = "miCalculate";
inline constexpr char kSort[] = "miSort";
inline constexpr char kDatesToIso[] = "miDatesToIso";
inline constexpr char kDatesFromIso[] = "miDatesFromIso";
inline constexpr char kTransfer[] = "miTransfer";
inline constexpr char kLoadText[] = "miLoadText";
inline constexpr char kLoadOtherModel[] = "miLoadOtherModel";
inline constexpr char kRecalcTaxisOnLoad[] = "miRecalcTaxisOnLoad";
inline constexpr char kSynonyms[] = "miSynonyms";
inline constexpr char kIterations[] = "miIterations";
inline constexpr char kAutosaveGroup[] = "miAutosave";
inline constexpr char kAutosaveOff[] = "miAutosaveOff";
inline constexpr char kAutosave5[] = "miAutosave5";
inline constexpr char kAutosave10[] = "miAutosave10";
inline constexpr char kAutosave20[] = "miAutosave20";
inline constexpr char kAutosave30[] = "miAutosave30";
inline constexpr char kCalcHints[] = "miCalcHints";
inline constexpr char kLineColHint[] = "miLineColHint";
inline constexpr char kConfirmLineDelete[] = "miConfirmLineDelete";
inline constexpr char kConfirmLineClear[] = "miConfirmLineClear";
inline constexpr char kHeaderFooter[] = "miHeaderFooter";
inline constexpr char kRowAliases[] = "miRowAliases";
inline constexpr char kTaxisIds[] = "miTaxisIds";
inline constexpr char kHideRowsCols[] = "miHideRowsCols";
inline constexpr char kShowHidden[] = "miShowHidden";
inline constexpr char kDecimals[] = "miDecimals";
inline constexpr char kPartCaption[] = "miPartCaption";
inline constexpr char kHideUnfilled[] = "miHideUnfilled";
inline constexpr char kPlainView[] = "miPlainView";
inline constexpr char kPortrait[] = "miPortrait";
inline constexpr char kLandscape[] = "miLandscape";
inline constexpr char kRepeatCols[] = "miRepeatCols";
inline constexpr char kResetRepeatCols[] = "miResetRepeatCols";
inline constexpr char kDontPrintEmpty[] = "miDontPrintEmpty";
inline constexpr char kPrintScale[] = "miPrintScale";
// The page popup.
inline constexpr char kPopupPaste[] = "pmPaste";
inline constexpr char kPopupCopy[] = "pmCopy";
inline constexpr char kPopupCut[] = "pmCut";
inline constexpr char kPopupClear[] = "pmClear";
inline constexpr char kColWidths[] = "pmColWidths";
inline constexpr char kReplaceText[] = "pmReplaceText";
inline constexpr char kCellDisabled[] = "pmCellDisabled";
inline constexpr char kChooseFormula[] = "pmChooseFormula";
inline constexpr char kEnableCalc[] = "pmEnableCalc";
inline constexpr char kDisableCalc[] = "pmDisableCalc";
inline constexpr char kCalcSelected[] = "pmCalcSelected";
inline constexpr char kAutofill[] = "pmAutofill";
inline constexpr char kRelations[] = "pmRelations";
inline constexpr char kCurrency[] = "pmCurrency";
inline constexpr char kSelectVisibleRows[] = "pmSelectVisibleRows";
inline constexpr char kMoveRowsCols[] = "pmMoveRowsCols";
inline constexpr char kForceCalc[] = "pmForceCalc";
// The buttons.
inline constexpr char kExcelBtn[] = "btnExcel";
inline constexpr char kHtmlBtn[] = "btnHTML";
inline constexpr char kCopyBtn[] = "CopyBtn";
inline constexpr char kPasteBtn[] = "PasteBtn";
inline constexpr char kCutBtn[] = "CutBtn";
inline constexpr char kCalculateBtn[] = "btnCalculate";
inline constexpr char kTestBtn[] = "btnTest";
inline constexpr char kStatisticsBtn[] = "btnStatistics";
inline constexpr char kTaxisIdsBtn[] = "btnTaxisIds";
inline constexpr char kImportFormBtn[] = "btnImportForm";
inline constexpr char kStopBtn[] = "stopBtn";
inline constexpr char kHomeBtn[] = "btnHome";
}  // namespace cmd

// Makes the editor of structured codes for the code dictionaries of the
// pages; the window layer installs one (none: codes cannot be chosen).
// Returns the one before.
using TCoderEditorMaker = std::function<std::unique_ptr<ICodeEditorUi>()>;
TCoderEditorMaker SetCoderEditorMaker(TCoderEditorMaker maker);

// Installs the factory of parts without a window (batch mode, headless
// programs); returns the one before.
TReportPartFactory InstallHiddenReportParts();

}  // namespace tarq
