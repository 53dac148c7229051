// Recalculation of a report page by the runtime's calculation job: the
// cells to compute are zeroed, the page's facts and its calculation items
// go to the runtime, the job is polled once a second while messages keep
// being processed, and the page is filled again from the facts that come
// back. Also the page options that shape a recalculation and the cell
// commands that switch single formulas on or off, force hidden rows and
// choose a cell's formula.
//
// The window that holds the page takes part through IRecalcHost; everything
// here runs on the user-interface thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "editor/uipump.h"
#include "grid/rect.h"

namespace tarq {

class IFormulaService;
class TCalculateItems;
class TInstance;
class TProxy;
class TStream;
class TStructure;
class TXBRLRepGrid;

// The busy name of a window while a recalculation runs.
inline constexpr char kRecalcOperation[] = "пересчета";
inline constexpr char kRecalcCheckingStatus[] = "Проверка измерений";
inline constexpr char kRecalcPreparingStatus[] = "Подготовка даных для пересчета";
inline constexpr char kRecalcSendingStatus[] = "Загрузка текущих данных в библиотеку пересчета";
inline constexpr char kRecalcItemsStatus[] = "Получение списка расчетных показателей";
inline constexpr char kRecalcStartStatus[] = "Начало пересчета";
inline constexpr char kRecalcDoneProgress[] = "Пересчет успешно выполнен. Загрузка данных";
inline constexpr char kRecalcClearingProgress[] = "Очистка";
inline constexpr char kRecalcLoadingProgress[] = "Загрузка";
inline constexpr char kRecalcLoadedProgress[] = "Данные после пересчета загружены";
// Candidate of a cell's own formula among the form's alternatives.
inline constexpr char kOwnRecalcFormula[] = "Своя";
// Items of "Итераций пересчета".
inline const std::vector<int> kCalculateTimesChoices = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20};

// What a recalculation needs of the window that holds the page.
class IRecalcHost {
 public:
  virtual ~IRecalcHost() = default;
  virtual const std::string& BusyOperation() const = 0;  // "" when idle
  virtual void SetBusyOperation(const std::string& name) = 0;
  // A recalculation may begin now: nothing runs, or what runs is an
  // operation the recalculation is a part of (a group run over the pages).
  virtual bool RecalculationMayBegin() const { return BusyOperation().empty(); }
  // Disables "Пересчитать", btnCalculate, "Сохранить" and the tabs and sets
  // Recalculating; End undoes it for the page (enabling the recalculation
  // commands when the page has formulas and is not read-only).
  virtual void BeginRecalculation() = 0;
  virtual void EndRecalculation(TXBRLRepGrid& page) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // Marks the page edited (or not) and enables/disables "Сохранить"/SaveBtn;
  // editing follows the save-and-lock rules of the window.
  virtual void SetPageEdited(TXBRLRepGrid& page, bool edited) = 0;
  // A level of the process-wide progress (core/progress.h). While the page
  // is reloaded a handler of the recalculation passes every progress line
  // reported on this thread to SetStatusText.
  virtual void ShowProgress(int level, const std::string& text) = 0;
  virtual IUiPump& Pump() = 0;
};

// Recalculates the cells of the rectangle (1-based, inclusive) of the page
// through facade (null: the process-wide façade). False when it did not
// run: another operation of the window was busy, the page is read-only, or
// the open-axis check failed. Runtime errors propagate after the clean-up; the zeroed cells then
// stay zero.
bool RecalculateRange(IRecalcHost& host, TXBRLRepGrid& page, int left, int top, int right, int bottom,
                      TProxy* facade = nullptr);

// One calculation job of the page's items over instance, polled until it
// answers with the recalculated facts, which then replace the instance's.
// CALCULATE3 with the synonyms file when it exists and the page asks for
// synonyms, else CALCULATE2.
void RunCalculation(IRecalcHost& host, TXBRLRepGrid& page, const TCalculateItems& items, TInstance& instance,
                    TProxy& facade);

// Between two polls of a calculation job; tests shorten it.
std::chrono::milliseconds SetRecalcPollInterval(std::chrono::milliseconds interval);

// The configuration's synonyms file ("<prefix>.synonims"), whose content the
// runtime receives unchanged; null from Open when there is none.
std::string SynonymsFileName(const TStructure& configuration);
bool SynonymsFileExists(const TStructure& configuration);
std::unique_ptr<TStream> OpenSynonymsFile(const TStructure& configuration);

// ---- Page options ------------------------------------------------------------------

// "Пересчет открытых осей после загрузки данных": switched on, the page's
// open-axis values are computed again at once, with the progress through
// host.
void SetRecalcTaxisOnLoad(IRecalcHost& host, TXBRLRepGrid& page, bool on);

// ---- Cell commands ---------------------------------------------------------------------

// "Включить пересчет" / "Отключить пересчет": the formula of every cell of
// rect that has one (or a user formula) is switched on (off).
void SetFormulasDisabled(TXBRLRepGrid& page, const TRect& rect, bool disabled);
// "Форсировать пересчет спрятанной строки": the row is calculated even while
// hidden, or no longer.
void ToggleForcedRecalculation(TXBRLRepGrid& page, int row);
// "Выбрать формулу пересчета" for the cell starting at rect's top-left
// corner: the form's alternatives and "Своя" offered, the choice, the own
// formula and its note kept in the page. False when cancelled or when no
// cell starts there.
bool ChooseCellFormula(TXBRLRepGrid& page, const TRect& rect, IFormulaService& service);

}  // namespace tarq
