// The menus of the editing window, their enabling rules for the active page
// and its selection, the view options and the commands the window runs
// itself.
#include <filesystem>
#include <set>

#include "editor/editcommands.h"
#include "editor/editform.h"
#include "editor/dialogs/headerfooter.h"
#include "editor/recalculation.h"
#include "editor/reportforms.h"
#include "editor/dialogs/rowaliases.h"
#include "editor/dialogs/selectassertion.h"
#include "editor/dialogs/taxisadjust.h"
#include "editor/dialogs/tooltipform.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "runtime/facade.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// Builds one static table of the editing window's menu items and maps buttons, popup items and
// keys onto those item ids. Each item carries a menu path, a caption, a shortcut and an optional
// radio group with a value. RunCommand is the entry for menus, buttons and keys: it checks the
// enabled flags in commands_, then ExecuteCommand dispatches by id and hands ids it has no branch
// for to TEditCommands. PagesChange and SelectionChanged recompute the enabled, visible and
// checked flags whenever the active page or its selection changes, and ExecuteCommand reads state
// they leave behind, such as formulaTarget_ and forceCalcRow_.
constexpr char kHiddenLinesText[] =
    "Строки без значений не отображаются.Используйте всплывающее меню \"Выбрать видимые строки\"для "
    "добавления необходимых строк";

// Radio groups of the menus.
enum : int { kNoGroup = 0, kZoomGroup, kIterationsGroup, kAutosaveGroup, kOrientationGroup, kPrintScaleGroup };

// Items keep the order they are added in, and FindMenuItem and ShortCut scan in that order, so the
// first item with a given id or shortcut wins. Submenus are joined into the path with "|". An
// empty path, or one starting with "|", puts the item in the grid popup.
std::vector<TEditMenuItem> MakeMenuItems() {
  std::vector<TEditMenuItem> items;
  // Items added without a group get kNoGroup and value 0, so they take no part in the radio
  // handling of ExecuteCommand and PagesChange.
  const auto add = [&](const std::string& id, const std::string& path, const std::string& caption,
                       const std::string& shortCut = {}, int group = kNoGroup, int value = 0) {
    items.push_back(TEditMenuItem{id, path, caption, shortCut, group, value});
  };
  const std::string file = "Файл";
  add(cmd::kSave, file, "Сохранить", "Ctrl+S");
  add(cmd::kPreview, file, "Просмотр", "Ctrl+P");
  add(cmd::kExportExcel, file, "Экспорт в MS Excel", "Ctrl+E");
  // Ctrl+X stays with "Вырезать": closing at that key would end up asking
  // to save (or dropping the edits) where the user meant to cut.
  add(cmd::kClose, file, "Закрыть");

  const std::string view = "Вид";
  // Each id is kZoom followed by the percent, e.g. kZoom + "120" with Value 120, and
  // ExecuteCommand passes that Value to SetZoomFactor.
  for (int zoom : {50, 75, 80, 100, 120, 150, 200, 220, 250, 300})
    add(cmd::kZoom + std::to_string(zoom), view + "|Масштаб", std::to_string(zoom) + "%", {}, kZoomGroup, zoom);
  add(cmd::kFullScreen, view, "Во весь экран");
  add(cmd::kIconPanel, view, "Панель иконок");
  add(cmd::kFreeze, view, "Заморозить заголовки");
  add(cmd::kMarkFormulas, view, "Выделять клетки с формулами");
  add(cmd::kBackground, view, "Раскраска фона");
  add(cmd::kPageBoards, view, "Границы страниц");
  add(cmd::kUnits, view, "Единицы измерения");
  add(cmd::kFullExpand, view, "Полностью разворачивать");
  add(cmd::kValueDicts, view, "Настройка справочников");
  add(cmd::kTaxisEditors, view, "Настройка редакторов открытых осей");

  const std::string edit = "Правка";
  add(cmd::kCopy, edit, "Копировать", "Ctrl+C");
  add(cmd::kCut, edit, "Вырезать", "Ctrl+X");
  add(cmd::kPaste, edit, "Вставить", "Ctrl+V");
  add(cmd::kUndo, edit, "Отменить", "Ctrl+Z");
  add(cmd::kFind, edit, "Найти", "Ctrl+F");

  const std::string data = "Данные";
  add(cmd::kClearAll, data, "Очистить все");
  add(cmd::kClearMonetary, data, "Очистить все монетарные показатели");
  add(cmd::kClearZeros, data, "Очистить числовые нулевые показатели");
  add(cmd::kTest, data, "Проверить");
  add(cmd::kCalculate, data, "Пересчитать");
  add(cmd::kSort, data, "Отсортировать", "Ctrl+A");
  add(cmd::kDatesToIso, data, "Перевести даты в ISO формат");
  add(cmd::kDatesFromIso, data, "Перевести даты из ISO в RUS");
  add(cmd::kTransfer, data, "Загрузить данные другого периода");
  add(cmd::kLoadText, data, "Загрузить данные из текстового файла");
  add(cmd::kLoadOtherModel, data, "Загрузить данные из другой модели");

  const std::string setup = "Настройка";
  add(cmd::kRecalcTaxisOnLoad, setup, "Пересчет открытых осей после загрузки данных");
  add(cmd::kSynonyms, setup, "При пересчете использовать синонимы");
  // Value becomes page.CalculateTimes. PagesChange checks the item matching the page's count and
  // leaves the checks alone for an unlisted count such as 15.
  for (int times : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20})
    add(cmd::kIterations + std::to_string(times), setup + "|Итераций пересчета", std::to_string(times), {},
        kIterationsGroup, times);
  const std::string autosave = setup + "|Автосохранение";
  // Value is in minutes, 0 for off. ExecuteCommand sends any item of this group to SetAutosave by
  // group, not by id.
  add(cmd::kAutosaveOff, autosave, "Выключено", {}, kAutosaveGroup, 0);
  add(cmd::kAutosave5, autosave, "5 минут", {}, kAutosaveGroup, 5);
  add(cmd::kAutosave10, autosave, "10 минут", {}, kAutosaveGroup, 10);
  add(cmd::kAutosave20, autosave, "20 минут", {}, kAutosaveGroup, 20);
  add(cmd::kAutosave30, autosave, "30 минут", {}, kAutosaveGroup, 30);
  add(cmd::kCalcHints, setup, "Подсказки  c  указанием расчетов");
  add(cmd::kLineColHint, setup, "Подсказки с номером строки и графы");
  add(cmd::kConfirmLineDelete, setup, "Подтверждать удаление строк/столбцов");
  add(cmd::kConfirmLineClear, setup, "Подтверждать очистку  строк/столбцов");
  add(cmd::kHeaderFooter, setup, "Настройка \"Шапки\" и \"Подвала\"");
  add(cmd::kRowAliases, setup, "Псевдонимы номеров строк");
  add(cmd::kTaxisIds, setup, "Идентификаторы открытых осей");
  add(cmd::kHideRowsCols, setup, "Спрятать выбранные строки/столбцы");
  add(cmd::kShowHidden, setup, "Показать спрятанные строки/столбцы");
  const std::string decimals = setup + "|Задать количество разрядов для концепта";
  // These items use kNoGroup, so picking one checks nothing. Their ids, e.g. kDecimals + "-3", and
  // the "Reset" id below fall under ActsOnSelectedCells by prefix.
  for (int digits : {-3, 0, 2, 5, 20})
    add(cmd::kDecimals + std::to_string(digits), decimals, std::to_string(digits), {}, kNoGroup, digits);
  add(std::string(cmd::kDecimals) + "Reset", decimals, "Вернуть к исходному");
  add(cmd::kPartCaption, setup, "Заголовок части отчета");
  add(cmd::kHideUnfilled, setup, "Скрывать незаполненные строки");
  add(cmd::kPlainView, setup, "\"Плоский\" вид таблиц");
  // Orientation checks are set in PagesChange by comparing page width and height rather than
  // through these values, so a square page checks neither item.
  add(cmd::kPortrait, setup + "|Ориентация страницы", "Портретная", {}, kOrientationGroup, 0);
  add(cmd::kLandscape, setup + "|Ориентация страницы", "Альбомная", {}, kOrientationGroup, 1);
  add(cmd::kRepeatCols, setup, "Установить повторение колонок");
  add(cmd::kResetRepeatCols, setup, "Сбросить повторение колонок");
  add(cmd::kDontPrintEmpty, setup, "Не печатать строки без значений");
  // PagesChange checks the item whose Value equals the page's print scale, when one exists.
  for (int scale : {100, 90, 80, 75, 70, 60, 50, 40, 30, 25})
    add(cmd::kPrintScale + std::to_string(scale), setup + "|Масштаб печати", std::to_string(scale) + "%", {},
        kPrintScaleGroup, scale);

  // The popup of the page grids.
  add(cmd::kPopupPaste, "", "Вставить", "Ctrl+V");
  // ButtonCommand maps kPopupCopy, kPopupPaste and kPopupCut onto kCopy, kPaste and kCut, so they
  // run the same branches. Their shortcuts never fire from ShortCut, which skips items without a
  // main-menu path.
  add(cmd::kPopupCopy, "", "Копировать", "Ctrl+C");
  add(cmd::kPopupCut, "", "Вырезать", "Ctrl+X");
  add(cmd::kPopupClear, "", "Очистить");
  add(cmd::kColWidths, "", "Ширина колонок", "Ctrl+W");
  add(cmd::kReplaceText, "", "Заменить текст оформления");
  add(cmd::kCellDisabled, "", "Показатель отключен");
  add(cmd::kChooseFormula, "", "Выбрать формулу пересчета");
  add(cmd::kEnableCalc, "", "Включить пересчет");
  add(cmd::kDisableCalc, "", "Отключить пересчет");
  add(cmd::kCalcSelected, "", "Пересчитать выделенные показатели");
  add(cmd::kAutofill, "", "Автозаполнение выделенных показателей");
  add(cmd::kRelations, "", "Связи");
  // Ids are kCurrency plus the code, e.g. kCurrency + "USD". SubmenuCommand maps this path to
  // kCurrency, whose Visible flag SelectionChanged sets.
  for (const char* currency : {"RUB", "USD", "EUR"})
    add(cmd::kCurrency + std::string(currency), "|Поменять валюту показателей", currency);
  add(std::string(cmd::kCurrency) + "Reset", "|Поменять валюту показателей", "Вернуть к исходной");
  add(cmd::kSelectVisibleRows, "", "Выбрать видимые строки");
  // Direction ids are kMoveRowsCols plus a suffix. Their submenu follows the Visible and Enabled
  // flags SelectionChanged gives kMoveRowsCols.
  const std::string move = "|Перемещение строк и граф";
  add(std::string(cmd::kMoveRowsCols) + "Up", move, "Вверх");
  add(std::string(cmd::kMoveRowsCols) + "Down", move, "Вниз");
  add(std::string(cmd::kMoveRowsCols) + "Left", move, "Влево");
  add(std::string(cmd::kMoveRowsCols) + "Right", move, "Вправо");
  add(cmd::kForceCalc, "", "Форсировать пересчет спрятанной строки");
  return items;
}

// A linear scan over the static table. The returned pointer stays valid for the program's life;
// ids not in the table, such as button ids, give nullptr.
const TEditMenuItem* FindMenuItem(const std::string& id) {
  for (const TEditMenuItem& item : TXBRLEditForm::MenuItems())
    if (item.Id == id) return &item;
  return nullptr;
}

// Buttons that act as a menu item.
std::string ButtonCommand(const std::string& id) {
  // An id not listed comes back unchanged, so a menu id passed in is its own command.
  static const std::map<std::string, std::string> buttons = {
      {cmd::kSaveBtn, cmd::kSave},           {cmd::kCopyBtn, cmd::kCopy},       {cmd::kPasteBtn, cmd::kPaste},
      {cmd::kCutBtn, cmd::kCut},             {cmd::kExcelBtn, cmd::kExportExcel}, {cmd::kCalculateBtn, cmd::kCalculate},
      {cmd::kTestBtn, cmd::kTest},           {cmd::kTaxisIdsBtn, cmd::kTaxisIds}, {cmd::kPopupCopy, cmd::kCopy},
      {cmd::kPopupPaste, cmd::kPaste},       {cmd::kPopupCut, cmd::kCut}};
  const auto found = buttons.find(id);
  return found != buttons.end() ? found->second : id;
}

// Commands that act on the cells selected: with nothing framed (the
// cursor's cell gone with a reload) they find no cell, whichever menu, key
// or button asks for them.
bool ActsOnSelectedCells(const std::string& id) {
  static const std::set<std::string> ids = {
      cmd::kCalcSelected, cmd::kEnableCalc, cmd::kDisableCalc,   cmd::kChooseFormula, cmd::kForceCalc,
      cmd::kCellDisabled, cmd::kReplaceText, cmd::kAutofill,     cmd::kDatesToIso,    cmd::kDatesFromIso,
      cmd::kColWidths,    cmd::kHideRowsCols, cmd::kShowHidden,  cmd::kSelectVisibleRows, cmd::kRepeatCols,
      cmd::kCopy,         cmd::kPaste,        cmd::kCut,         cmd::kPopupClear};
  // The prefix checks also cover the generated ids, such as kCurrency + "EUR", the "Reset" ids and
  // the move directions.
  return ids.count(id) != 0 || id.starts_with(cmd::kCurrency) || id.starts_with(cmd::kDecimals) ||
         id.starts_with(cmd::kMoveRowsCols);
}

// The grid option of a view-option item.
bool GridOptionOf(const std::string& id, TFastRepGridOption& option) {
  // Ids not listed return false and leave option untouched, so ExecuteCommand reads option only
  // after a true result.
  static const std::map<std::string, TFastRepGridOption> options = {
      {cmd::kMarkFormulas, goMarkFormulas},       {cmd::kLineColHint, goRefHints},
      {cmd::kFreeze, goHeaders},                  {cmd::kBackground, goBackground},
      {cmd::kConfirmLineDelete, goConfirmItemDelete}, {cmd::kConfirmLineClear, goConfirmItemClear},
      {cmd::kUnits, goShowUnit},                  {cmd::kPageBoards, goPageBoards}};
  const auto found = options.find(id);
  if (found == options.end()) return false;
  option = found->second;
  return true;
}

}  // namespace

// The table is built once, on the first call, as a function-local static.
const std::vector<TEditMenuItem>& TXBRLEditForm::MenuItems() {
  static const std::vector<TEditMenuItem> items = MakeMenuItems();
  return items;
}

// ---- Running commands --------------------------------------------------------------------------

void TXBRLEditForm::ToggleCheck(const std::string& id) { commands_[id].Checked = !commands_[id].Checked; }

// Takes the active page's option bits, changes one and writes the result to every page, so all
// pages end up with the active page's options. Without an active page nothing changes, though the
// caller has already toggled the check.
void TXBRLEditForm::ApplyGridOption(TFastRepGridOption option, bool on) {
  if (active_ == nullptr) return;
  TFastRepGridOptions options = active_->GetOptions();
  // E.g. options holding bits A and B with B switched off leave just A; switched on, B is or-ed
  // in.
  options = on ? (options | OptionBit(option)) : (options & ~OptionBit(option));
  for (auto& page : pages_) page->SetOptions(options);
}

// Maps a submenu path to the command whose state stands for the whole submenu. Any other path
// gives an empty string.
std::string TXBRLEditForm::SubmenuCommand(const std::string& path) {
  if (path == "|Поменять валюту показателей") return cmd::kCurrency;
  if (path == "|Перемещение строк и граф") return cmd::kMoveRowsCols;
  if (path == "Настройка|Автосохранение") return cmd::kAutosaveGroup;
  return {};
}

bool TXBRLEditForm::RunCommand(const std::string& button) {
  const std::string id = ButtonCommand(button);
  // Both the raw id and its mapped command must be enabled, e.g. kCutBtn and kCut.
  if (!Command(button).Enabled || !Command(id).Enabled) return false;
  // "Закрыть" says itself why the window stays while an operation runs;
  // otherwise only the stop button is taken meanwhile. The part may be
  // gone once its window closed.
  if (id == cmd::kClose) {
    CloseCommand();
    return true;
  }
  // While input is blocked, every command except kStopBtn is refused without running.
  if (InputBlocked() && id != cmd::kStopBtn) return false;
  // ExecuteCommand gets the raw button and maps it again itself.
  const bool done = ExecuteCommand(button);
  // A command that cleared a log (the plain view does) leaves its page's
  // unsaved changes out of reach of undo.
  NoteClearedUndoLogs();
  UpdateSaveEnabled();
  Notify();
  return done;
}

// Handles the window-wide commands first (save, undo, sort, autosave, view options, icon panel,
// full screen), which need no active page. It then returns false without an active page or when
// the cursor is lost, and ids it has no branch for go to TEditCommands.
bool TXBRLEditForm::ExecuteCommand(const std::string& button) {
  const std::string id = ButtonCommand(button);
  if (id == cmd::kSave) {
    SaveCommand();
    return true;
  }
  if (id == cmd::kUndo) {
    Undo();
    return true;
  }
  if (id == cmd::kSort) {
    Sort();
    return true;
  }
  const TEditMenuItem* item = FindMenuItem(id);
  // Autosave is recognised by group, so every item of that group takes this branch.
  if (item != nullptr && item->Group == kAutosaveGroup) {
    SetAutosave(id, item->Value);
    return true;
  }
  TFastRepGridOption option;
  // The check is toggled first, and its new state decides whether the option bit is set or
  // cleared.
  if (GridOptionOf(id, option)) {
    ToggleCheck(id);
    ApplyGridOption(option, Command(id).Checked);
    Notify();
    return true;
  }
  if (id == cmd::kIconPanel) {
    ToggleCheck(id);
    topPanelVisible_ = Command(id).Checked;
    Notify();
    return true;
  }
  if (id == cmd::kFullScreen) {
    // The window is only maximized. If GetBounds fails nothing changes, but the command still
    // counts as done.
    TWindowPlacement bounds;
    if (window_->GetBounds(bounds)) {
      bounds.Maximized = true;
      window_->SetBounds(bounds);
    }
    return true;
  }
  if (active_ == nullptr) return false;
  TXBRLRepGridEx& page = *active_;
  // E.g. after a reload loses the cursor, Copy returns false while Calculate still runs.
  if (page.CursorLost() && ActsOnSelectedCells(id)) return false;
  if (item != nullptr && item->Group == kZoomGroup) {
    // Radio behaviour: exactly the chosen zoom item ends up checked.
    for (const TEditMenuItem& zoom : MenuItems())
      if (zoom.Group == kZoomGroup) commands_[zoom.Id].Checked = zoom.Id == id;
    page.SetZoomFactor(item->Value);
    Notify();
    return true;
  }
  if (item != nullptr && item->Group == kIterationsGroup) {
    for (const TEditMenuItem& times : MenuItems())
      if (times.Group == kIterationsGroup) commands_[times.Id].Checked = times.Id == id;
    page.CalculateTimes = item->Value;
    Notify();
    return true;
  }
  if (id == cmd::kCalculate) {
    // The whole grid, from cell (1,1) to the last column and row.
    Recalculate(TRect{1, 1, page.GetMaxCol(), page.GetMaxRow()});
  } else if (id == cmd::kCalcSelected) {
    Recalculate(page.GetSelectionRect());
  } else if (id == cmd::kEnableCalc || id == cmd::kDisableCalc) {
    SetFormulasDisabled(page, page.GetSelectionRect(), id == cmd::kDisableCalc);
  } else if (id == cmd::kForceCalc) {
    // forceCalcRow_ is the top row of the last selection, recorded by SelectionChanged.
    ToggleForcedRecalculation(page, forceCalcRow_);
  } else if (id == cmd::kChooseFormula) {
    TProxyFormulaService service(Facade());
    // formulaTarget_ is the rectangle of the first range with a fact key in the last selection,
    // recorded by SelectionChanged.
    ChooseCellFormula(page, formulaTarget_, service);
  } else if (id == cmd::kSynonyms) {
    ToggleCheck(id);
    page.CorrectFormulas = Command(id).Checked;
  } else if (id == cmd::kRecalcTaxisOnLoad) {
    ToggleCheck(id);
    SetRecalcTaxisOnLoad(*this, page, Command(id).Checked);
  } else if (id == cmd::kFullExpand) {
    ToggleCheck(id);
    ApplyFullExpand(page);
  } else if (id == cmd::kHideUnfilled) {
    ToggleCheck(id);
    const bool on = Command(id).Checked;
    page.SetOnlyFilledLines(on);
    // "Выбрать видимые строки" is offered only while unfilled rows are hidden, and the tooltip
    // tells the user to use it.
    commands_[cmd::kSelectVisibleRows].Visible = on;
    if (on) ShowTooltip(std::string(), kHiddenLinesText);
  } else if (id == cmd::kPlainView) {
    ToggleCheck(id);
    page.SetPlainView(Command(id).Checked);
  } else if (id == cmd::kHeaderFooter) {
    EditHeaderFooter(page);
  } else if (id == cmd::kTaxisIds) {
    EditTaxisProps(page);
    // The dictionaries are reloaded after the open axes' properties are edited.
    page.LoadDictionaries(std::string());
  } else if (id == cmd::kRowAliases) {
    if (EditRowAliases(page)) page.Invalidate();
  } else if (id == cmd::kCopy) {
    page.CopySelection();
  } else if (id == cmd::kPaste) {
    page.PasteSelection();
  } else if (id == cmd::kCut) {
    // Cut is copy followed by clearing the selected values.
    page.CopySelection();
    page.ClearSelectionValues();
  } else if (id == cmd::kPopupClear) {
    page.ClearSelectionValues();
  } else if (id == cmd::kClearZeros) {
    page.ClearZeroValues();
  } else if (!TEditCommands(*this).Run(id)) {
    return false;
  }
  Notify();
  return true;
}

// Only main-menu items answer keys, and the first enabled match runs. E.g. Ctrl+V runs kPaste;
// kPopupPaste, with an empty path, is skipped. RunCommand checks the enabled flags and input
// blocking again.
bool TXBRLEditForm::ShortCut(const std::string& keys) {
  for (const TEditMenuItem& item : MenuItems()) {
    if (item.Path.empty() || item.Path.starts_with("|") || item.ShortCut != keys) continue;
    if (!Command(item.Id).Enabled) continue;
    return RunCommand(item.Id);
  }
  return false;
}

// ---- The active page and its selection -------------------------------------------------------

void TXBRLEditForm::PagesChange() {
  // An index at or past PageCount leaves active_ and every flag as they were.
  if (activeTab_ >= PageCount()) return;
  active_ = pages_[activeTab_].get();
  TXBRLRepGridEx& page = *active_;
  const bool writable = !page.ReadOnly;
  modelText_ = "Модель: " + page.modelId;
  // "Проверить" is enabled only when the page has values for the xbrlRole attribute.
  const bool test = !page.Attributes.Values("xbrlRole").empty();
  commands_[cmd::kTest].Enabled = commands_[cmd::kTestBtn].Enabled = test;
  EnableCalculate();
  for (const char* id : {cmd::kClearZeros, cmd::kTransfer, cmd::kDatesToIso, cmd::kDatesFromIso})
    commands_[id].Enabled = writable;
  const bool aspects = page.HasAspects();
  commands_[cmd::kTaxisIds].Enabled = commands_[cmd::kTaxisIdsBtn].Enabled = aspects;
  commands_[cmd::kPlainView].Checked = page.PlainView;
  commands_[cmd::kPortrait].Checked = page.GetPageWidth() < page.GetPageHeight();
  commands_[cmd::kLandscape].Checked = page.GetPageHeight() < page.GetPageWidth();
  commands_[cmd::kDontPrintEmpty].Checked = page.DontPrintEmptyRows;
  commands_[cmd::kSynonyms].Checked = page.CorrectFormulas;
  commands_[cmd::kRecalcTaxisOnLoad].Checked = page.RecalcTaxisOnLoad;
  commands_[cmd::kHideUnfilled].Checked = page.OnlyFilledLines;
  // A value no item has changes no check.
  const auto checkValue = [&](int group, int value) {
    bool found = false;
    for (const TEditMenuItem& item : MenuItems()) found = found || (item.Group == group && item.Value == value);
    if (!found) return;
    for (const TEditMenuItem& item : MenuItems())
      if (item.Group == group) commands_[item.Id].Checked = item.Value == value;
  };
  checkValue(kPrintScaleGroup, page.GetPrintScale());
  checkValue(kIterationsGroup, page.CalculateTimes);
  commands_[cmd::kImportFormBtn].Visible = !page.ImportXmlmFile.empty();
  commands_[cmd::kLoadOtherModel].Enabled = !page.SourceModel.empty();
  TStructure& configuration = Facade().Configuration();
  std::error_code error;
  // Enabled only when a file named after the configuration prefix with ".synonims" exists in the
  // configuration folder. The error_code overload makes a failed lookup give false instead of
  // throwing.
  commands_[cmd::kSynonyms].Enabled =
      std::filesystem::exists(configuration.Folder() + "/" + configuration.GetPrefix() + ".synonims", error);
  commands_[cmd::kSelectVisibleRows].Visible = page.OnlyFilledLines;
  // "Отменить" acts on this page now; "Сохранить" stays with the window.
  UpdateSaveEnabled();
  // The cursor goes to cell (1,1), and the selection handling runs for it, so selection-dependent
  // flags match the new page.
  page.SetCursorCell(TPoint{1, 1});
  SelectionChanged(page, TRect{1, 1, 1, 1}, TPoint{1, 1});
  UpdateLockedBy();
  Notify();
}

void TXBRLEditForm::SelectionChanged(TXBRLRepGridEx& page, const TRect& selection, TPoint cell) {
  // A negative top means no usable selection, and all flags are left as they were.
  if (selection.Top < 0) return;
  const bool configurator = Facade().Configuration().ConfiguratorMode();
  const bool writable = !page.ReadOnly;
  // Nothing framed (the cursor's cell gone): no command finds a cell.
  const bool none = IsEmptyRect(selection);

  TXBRLRepRange* cursor = none ? nullptr : page.RangeAt(cell, false);
  // Paste needs the cursor's range to be a value cell and the page to accept a paste.
  const bool paste = cursor != nullptr && cursor->IsValueCell() && page.CanPaste();
  for (const char* id : {cmd::kPopupPaste, cmd::kPaste, cmd::kPasteBtn}) commands_[id].Enabled = paste;

  // These start disabled; the cell scan below enables them when any selected cell qualifies.
  for (const char* id : {cmd::kChooseFormula, cmd::kEnableCalc, cmd::kDisableCalc, cmd::kCalcSelected, cmd::kAutofill})
    commands_[id].Enabled = false;
  commands_[cmd::kCurrency].Visible = false;
  std::string factKey;
  bool currency = false;
  TXBRLRepRange* firstRange = nullptr;
  bool relations = false;
  // Every cell is visited in row-major order. A range covering several cells is visited once per
  // cell.
  for (int r = selection.Top; r <= selection.Bottom; ++r) {
    for (int c = selection.Left; c <= selection.Right; ++c) {
      TXBRLRepRange* range = page.RangeAt(TPoint{c, r}, false);
      if (range == nullptr) continue;
      // Overwritten for each range found, so the last range in scan order decides whether the
      // currency submenu shows.
      currency = range->StyleUnit() == "RUB";
      if (firstRange == nullptr) firstRange = range;
      // Ends true only when the last range scanned is the first one, e.g. a selection lying within
      // a single range.
      relations = range == firstRange && OffersRelatedForms(*range);
      const std::string key = range->GetFactKey();
      if (!key.empty()) {
        // Choosing a formula stays enabled only while every fact key equals the first one. E.g.
        // keys K1 then K2 disable it, and a later K1 does not enable it again.
        if (factKey.empty()) {
          factKey = key;
          formulaTarget_ = range->Rect;
          commands_[cmd::kChooseFormula].Enabled = true;
        } else if (key != factKey) {
          commands_[cmd::kChooseFormula].Enabled = false;
        }
        const std::string formula = page.ActiveFormula(*range);
        if (!formula.empty()) {
          // Each flag is set by any cell in that state, so a mixed selection enables both
          // commands.
          if (range->IsFormulaDisabled()) {
            commands_[cmd::kEnableCalc].Enabled = true;
          } else {
            commands_[cmd::kDisableCalc].Enabled = true;
            // Computed on a page another user holds, the values would count
            // as this user's edit and be saved over that user's data.
            commands_[cmd::kCalcSelected].Enabled = writable;
          }
        }
      }
      // Autofill is enabled when any selected range is a dictionary button.
      if (range->ItemType() == itDictButton) commands_[cmd::kAutofill].Enabled = true;
    }
  }
  commands_[cmd::kCurrency].Visible = currency;
  UpdateRelationsMenu(relations ? firstRange : nullptr);

  for (const char* id : {cmd::kClearAll, cmd::kSort}) commands_[id].Enabled = writable;
  // These change values, so they need a writable page and a non-empty selection.
  for (const char* id : {cmd::kCut, cmd::kPopupCut, cmd::kPopupClear, cmd::kCutBtn, cmd::kDatesToIso, cmd::kDatesFromIso})
    commands_[id].Enabled = writable && !none;

  // Whole rows means the selection spans columns 1 to the last, e.g. Left 1 and Right 10 on a
  // 10-column grid; whole columns likewise span every row.
  const bool wholeRows = selection.Left == 1 && selection.Right == page.GetMaxCol();
  const bool wholeCols = selection.Top == 1 && selection.Bottom == page.GetMaxRow();
  commands_[cmd::kHideRowsCols].Enabled = commands_[cmd::kShowHidden].Enabled = wholeRows || wholeCols;
  commands_[cmd::kRepeatCols].Enabled = wholeCols;
  commands_[cmd::kColWidths].Visible = wholeCols;

  TXBRLRepRange* topLeft = none ? nullptr : page.RangeAt(TPoint{selection.Left, selection.Top}, true);
  // Shown only when the top-left range has no item type and sits on template items of both axes.
  commands_[cmd::kReplaceText].Visible = topLeft != nullptr && topLeft->ItemType() == itNone &&
                                         page.ColAxis().IsTemplateItem(selection.Left) &&
                                         page.RowAxis().IsTemplateItem(selection.Top);

  commands_[cmd::kMoveRowsCols].Visible = configurator;
  // Moving needs configurator mode and plain view off. Both end rows must be template items, and
  // the selection may be neither whole rows nor whole columns.
  commands_[cmd::kMoveRowsCols].Enabled = configurator && !none && !page.PlainView &&
                                          page.RowAxis().IsTemplateItem(selection.Top) &&
                                          page.RowAxis().IsTemplateItem(selection.Bottom) && !wholeRows && !wholeCols;

  TCommandState& force = commands_[cmd::kForceCalc];
  force.Visible = configurator;
  // Forcing recalculation applies to a single selected row only.
  force.Enabled = configurator && !none && selection.Top == selection.Bottom;
  TXBRLRepRow* row = none ? nullptr : page.RepRow(selection.Top);
  force.Checked = force.Enabled && row != nullptr && row->ForceCalculate;
  // The top row is recorded even when the command is disabled, and ExecuteCommand passes it on.
  forceCalcRow_ = selection.Top;

  TCommandState& disabled = commands_[cmd::kCellDisabled];
  // Visible in configurator mode for value cells or cells already disabled; the check follows the
  // cell's disabled flag.
  disabled.Visible = configurator && topLeft != nullptr && (topLeft->IsValueCell() || topLeft->GetDisabled());
  disabled.Checked = topLeft != nullptr && topLeft->GetDisabled();
  Notify();
}

}  // namespace tarq
