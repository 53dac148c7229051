// The area of report cells (TXBRLARange): the XBRL attributes, style, levels
// and reference count shared by every report cell made from one template
// cell of a form. Before work mode it is itself the cell in the grid's rows;
// the switch to work mode takes it out of the rows and leaves it to the
// report cells made from it, and it frees itself with the last of them.
//
// Styles are copied on write: the area uses an item of the grid's shared
// style list until it is changed, then a private copy, which it registers in
// the list again after every change so that equal looks are stored once.
//
// Ownership: a private style belongs to the area; shared styles to the
// grid. The scenario and taxis entries are the area's own.
#pragma once

#include <cstdint>
#include <string>

#include "grid/areastyle.h"
#include "platform/stringlist.h"
#include "repgrid/reprange.h"

namespace tarq {

class TXBRLRepGrid;

class TXBRLARange : public TXBRLRepRange {
 public:
  // Joins the rows of rect in grid with the grid's default style and the
  // designer's dictionary map "@".
  TXBRLARange(TXBRLRepGrid& grid, const TRect& rect);
  ~TXBRLARange() override;

  // Area operations of the engine, over the fields below.
  TFastStyle* GetOwnStyle() override;
  // Dropped by the grid while cells share it (an area that undo or a paste
  // put back in work mode and whose rows went), the area leaves the rows
  // and stays for its cells.
  void Remove() override;
  // Out of every row list; only its cells keep it from now on.
  void Detach();
  void AddRef() override;
  // Going from 1 to 0 the area frees itself once it has left the rows.
  void Release() override;
  IFastRangeHost* GetGrid() const override;
  int GetLevel() const override;
  TFastStyle* GetStyleRef() const override;
  void SetGrid(IFastRangeHost* grid) override;
  void SetLevel(int level) override;
  void SetStyle(TFastStyle* style) override;
  int GetViewLevel() const override;
  void SetViewLevel(int level) override;
  // A report cell's copy, then the source's style (shared ones referenced,
  // private ones copied), levels, attributes, duration flag and entries.
  void Assign(const TFastRange& source) override;
  TFastStyle& GetStyle() override;

  TXBRLRepStyle* GetRepStyle() override;
  std::string GetConcept() override { return concept_; }
  std::string GetDictMap() override { return dictMap_; }
  std::string GetFormula() override { return formula_; }
  std::string GetFormulaId() override { return formulaId_; }
  std::string GetListCap() override { return listCap_; }
  std::string GetList() override { return list_; }
  std::string GetListOptions() override { return listOptions_; }
  std::string GetLoadedList() override { return loadedList_; }
  std::string GetPattern() override { return pattern_; }
  std::string GetPeriod() override { return period_; }
  std::string GetScenarioName(int index) override;
  std::string GetScenarioValue(const std::string& dimension) override;
  std::string GetScenarioValueAt(int index) override;
  std::string GetTaxisName(int index) override;
  std::string GetTaxisValue(const std::string& name) override;
  std::string GetTaxisValueAt(int index) override;
  std::string GetScenario(int index) override;
  std::string GetTaxis(int index) override;
  void SetConcept(const std::string& conceptName) override;
  void SetDictMap(const std::string& map) override { dictMap_ = map; }
  void SetFormula(const std::string& formula) override { formula_ = formula; }
  void SetFormulaId(const std::string& id) override { formulaId_ = id; }
  void SetListCap(const std::string& caption) override { listCap_ = caption; }
  void SetList(const std::string& list) override { list_ = list; }
  void SetListOptions(const std::string& options) override { listOptions_ = options; }
  void SetLoadedList(const std::string& list) override { loadedList_ = list; }
  void SetPattern(const std::string& pattern) override { pattern_ = pattern; }
  void SetPeriod(const std::string& period) override;
  void SetScenarioValue(const std::string& dimension, const std::string& member) override;
  void SetTaxisValue(const std::string& name, const std::string& value) override;
  void PutScenario(int index, const std::string& entry) override;
  void PutTaxis(int index, const std::string& entry) override;
  bool GetDisabled() override;
  void SetDisabled(bool disabled) override;
  std::string GetFactKey() override;
  int ScenarioCount() override { return scenario_.Count(); }
  void AddScenario(const std::string& entry) override;
  void ClearScenarios() override;
  int IndexOfScenarioName(const std::string& dimension) override { return scenario_.IndexOfName(dimension); }
  int TaxisCount() override { return taxis_.Count(); }
  void AddTaxis(const std::string& entry) override { taxis_.Add(entry); }
  void ClearTaxis() override { taxis_.Clear(); }
  int IndexOfTaxis(const std::string& entry) override;
  int IndexOfTaxisName(const std::string& name) override { return taxis_.IndexOfName(name); }

  int32_t RefCount = 0;
  int16_t ViewLevel = 0;
  int16_t Level = 0;
  TXBRLRepGrid* RepGrid;
  // The style in use (an item of the grid's shared list or a private copy,
  // report styles both) and the shared item it was last found equal to.
  TAreaStyle Look;

 private:
  // The private style reported a change: log the look it had, register the
  // new look in the grid's list, repaint.
  void StyleChanged();
  // The cached fact key goes with any change of what it is made of.
  void KeyChanged() { factKey_.clear(); }

  std::string formula_, formulaId_, concept_, period_, pattern_;
  TStringList scenario_;
  TStringList taxis_;
  std::string listCap_, list_, loadedList_, listOptions_, dictMap_;
  std::string factKey_;
  bool detached_ = false;
};

}  // namespace tarq
