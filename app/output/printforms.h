// The print window "Печать отчета": the checked report forms of the
// current menu set, printed with their stored data through the printing
// component (A4, page numbers at the bottom right) and shown in its
// preview, from which they go to a printer or a PDF file. The window draws
// nothing itself: it hands the component one named task per model, and per
// custom header and footer form of a model, and serves every task through
// one hidden report grid that it prepares anew just before the task is
// printed.
//
// The tree belongs to whoever shows it (the window's tree widget, or a
// test).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/output/formsoutput.h"
#include "printing/fastprinting.h"

namespace tarq {

class TCanvas;
class TMemIniFile;
class TStructure;
class TVXMLTreeList;
class TXBRLRepGrid;

inline constexpr char kPrintCaption[] = "Печать отчета";
inline constexpr char kPrintOptionsKey[] = "software\\morvanel\\xbrlReports\\printReport";

struct TPrintFormsOptions {
  bool Headers = false;       // "Отображать \"шапки\" форм"
  bool PrintEmpty = false;    // "Печатать незаполненные разделы"
  bool RubThousands = false;  // "Монетарные показатели в тысячах"
  bool Round1000 = false;     // "Округлять до тыс. рублей"
  bool HideEmpty = false;     // "Пропускать пустые строки"
  int StartNumber = 1;        // "Начать нумерацию со страницы:", at least 1
};

class TprintXBRLForm {
 public:
  // What a task prints.
  enum TTaskKind { tkModel = 0, tkHeader = 1, tkFooter = 2 };
  struct TTask {
    std::string Name;
    int Kind = tkModel;
    bool NewPage = true;
  };

  // measure is the device page numbers are measured on; pageFolder where
  // the pages go.
  TprintXBRLForm(TStructure& configuration, TVXMLTreeList& tree, TCanvas& measure, TFormsOutputServices services = {},
                 std::string pageFolder = DefaultPageFolder());
  ~TprintXBRLForm();
  TprintXBRLForm(const TprintXBRLForm&) = delete;
  TprintXBRLForm& operator=(const TprintXBRLForm&) = delete;

  TPrintFormsOptions& Options() { return options_; }
  bool Round1000Enabled() const { return options_.RubThousands; }
  TVXMLTreeList& Tree() { return tree_; }
  TFastPrinting& Printing() { return *printing_; }
  TXBRLRepGrid& Grid() { return *grid_; }

  // Before the window shows: the stored options and the menu set of the
  // current period.
  void Execute();
  // When the window closes: the options are stored.
  void SaveOptions();
  void CheckAllClick(bool checked) { CheckAllForms(tree_, checked); }

  // "Печать": the tasks of the ticked forms and pages; when there are
  // some and the editing windows' unsaved changes are settled (saved, or
  // left in the windows), the pages are produced from the start number on
  // (the preview opens on them). Nothing ticked is said, and nothing
  // printed.
  void BitBtn1Click();
  // The tasks of the last BitBtn1Click, in order.
  const std::vector<TTask>& Tasks() const { return tasks_; }

  // The hidden grid's before-print event: prepares it for the task; go
  // says whether the task is printed.
  void gridBeforePrint(TXBRLRepGrid& grid, const std::string& task, bool& go);

 private:
  // The options from the settings store, or (save) into it.
  void ExchangeOptions(bool save);
  void AddTasks(const TMemIniFile* user, const TMemIniFile* defaults);
  void AddTask(const std::string& name, int kind, bool newPage);

  TStructure& configuration_;
  TVXMLTreeList& tree_;
  TFormsOutputServices services_;
  TFormsOutputContext context_;
  TPrintFormsOptions options_;
  std::string colWidths_;
  std::vector<TTask> tasks_;
  // The grid outlives the component that asks it for tasks.
  std::unique_ptr<TXBRLRepGrid> grid_;
  std::unique_ptr<TFastPrinting> printing_;
};

}  // namespace tarq
