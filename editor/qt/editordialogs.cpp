#include "editor/qt/editordialogs.h"

#include <QApplication>
#include <QPointer>

#include "editor/commform.h"
#include "editor/helpform.h"
#include "editor/logform.h"
#include "editor/qt/commformview.h"
#include "editor/qt/dialogparts.h"
#include "editor/qt/headerfooterview.h"
#include "editor/qt/groupoperationsview.h"
#include "editor/qt/helpview.h"
#include "editor/qt/logformview.h"
#include "editor/qt/rowaliasesview.h"
#include "editor/qt/selectassertionview.h"
#include "editor/qt/selectrowsview.h"
#include "editor/qt/taxisadjustview.h"
#include "editor/qt/taxisdupview.h"
#include "editor/qt/taxiseditorsview.h"
#include "editor/qt/tooltipview.h"
#include "editor/qt/valuedictsview.h"
#include "editor/selectassertion.h"
#include "editor/selectrows.h"
#include "editor/taxisdupform.h"
#include "editor/tooltipform.h"

namespace tarq {
namespace {

QPointer<ThelpFrmView>& Help() {
  static QPointer<ThelpFrmView> window;
  return window;
}

QPointer<TlogFormView>& Log() {
  static QPointer<TlogFormView> window;
  return window;
}

// Runs a modal view of model over the active window; true on OK.
template <class View, class Model>
bool RunModal(Model& model) {
  View view(model, QApplication::activeWindow());
  return view.exec() == QDialog::Accepted;
}

}  // namespace

void InstallEditorDialogViews() {
  SetTaxisDupRunner([](TtaxisDupForm& form) { RunModal<TtaxisDupView>(form); });
  SetCommFormRunner([](TcommForm& form) { return RunModal<TcommFormView>(form); });
  SetSelectRowsRunner([](TfrmSelectRows& form) { return RunModal<TfrmSelectRowsView>(form); });
  SetTooltipRunner([](TfrmTooltip& form) { RunModal<TfrmTooltipView>(form); });
  SetSelectAssertionRunner([](TselectAssertionFrm& form) { return RunModal<TselectAssertionView>(form); });
  SetHelpRunner([](const std::string& html) {
    if (Help().isNull()) Help() = new ThelpFrmView;
    Help()->ShowText(Qs(html));
  });
  if (Log().isNull()) Log() = new TlogFormView(logForm());
  SetAdjustPrefixesRunner([](TAdjustPrefixesFrm& form) { return RunModal<TAdjustPrefixesFrmView>(form); });
  SetImportDictsRunner([](TimportDictsFrm& form) { RunModal<TimportDictsFrmView>(form); });
  SetTaxisEditorsRunner([](TadjustTaxisDictsFrm& form) {
    TadjustTaxisDictsFrmView view(form, QApplication::activeWindow());
    view.LoadFile();
    view.exec();
  });
  SetAdjustHeaderFooterRunner(
      [](TAdjustHeaderFooterFrm& form) { return RunModal<TAdjustHeaderFooterFrmView>(form); });
  SetAdjustTaxisRunner([](TAdjustTaxisForm& form) { return RunModal<TAdjustTaxisFormView>(form); });
  InstallGroupOperationViews();
  RegisterXMLEditForm(kTaxisEditorFormClass,
                      [] { return std::make_unique<TadjustTaxisDictFrm>(QApplication::activeWindow()); });
}

ThelpFrmView* HelpWindow() { return Help().data(); }
TlogFormView* LogWindow() { return Log().data(); }

}  // namespace tarq
