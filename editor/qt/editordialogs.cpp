/*
 * Installs Qt dialog windows as the runners the dialog models call. Each form is shown as a modal
 * view over the active window, and the OK result is returned where the runner returns one. The
 * help and log windows live in function-local static QPointer slots, which go null when Qt deletes
 * the widget, so a deleted help window is made again on the next request. The install needs the
 * QApplication to exist, since the log window is created during it.
 */
#include "editor/qt/editordialogs.h"

#include <QApplication>
#include <QPointer>

#include "editor/dialogs/commform.h"
#include "editor/dialogs/helpform.h"
#include "editor/dialogs/logform.h"
#include "editor/dialogs/qt/commformview.h"
#include "editor/qt/dialogparts.h"
#include "editor/dialogs/qt/headerfooterview.h"
#include "editor/groups/qt/groupoperationsview.h"
#include "editor/dialogs/qt/helpview.h"
#include "editor/dialogs/qt/logformview.h"
#include "editor/dialogs/qt/rowaliasesview.h"
#include "editor/dialogs/qt/selectassertionview.h"
#include "editor/dialogs/qt/selectrowsview.h"
#include "editor/dialogs/qt/taxisadjustview.h"
#include "editor/dialogs/qt/taxisdupview.h"
#include "editor/dialogs/qt/taxiseditorsview.h"
#include "editor/dialogs/qt/tooltipview.h"
#include "editor/groups/qt/valuedictsview.h"
#include "editor/dialogs/selectassertion.h"
#include "editor/dialogs/selectrows.h"
#include "editor/dialogs/taxisdupform.h"
#include "editor/dialogs/tooltipform.h"

namespace tarq {
namespace {

// The slot is created on first call and reset to null by QPointer whenever the help widget is
// destroyed, for example along with its modal owner.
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
  // The view lives on the stack, so every call builds a fresh dialog. exec blocks in a nested
  // event loop until the dialog closes.
  View view(model, QApplication::activeWindow());
  return view.exec() == QDialog::Accepted;
}

}  // namespace

void InstallEditorDialogViews() {
  // The taxis-dup, tooltip and import-dicts runners discard the dialog result; the others report
  // whether OK was pressed.
  SetTaxisDupRunner([](TtaxisDupForm& form) { RunModal<TtaxisDupView>(form); });
  SetCommFormRunner([](TcommForm& form) { return RunModal<TcommFormView>(form); });
  SetSelectRowsRunner([](TfrmSelectRows& form) { return RunModal<TfrmSelectRowsView>(form); });
  SetTooltipRunner([](TfrmTooltip& form) { RunModal<TfrmTooltipView>(form); });
  SetSelectAssertionRunner([](TselectAssertionFrm& form) { return RunModal<TselectAssertionView>(form); });
  SetHelpRunner([](const std::string& html) {
    // Asked for from a modal window, the help belongs to it: a window of its
    // own would be blocked by that modal window and could not be closed.
    QWidget* owner = QApplication::activeModalWidget();
    // The window is made when absent or deleted, and reparented when the current modal widget
    // differs. Passing its own window flags to setParent keeps it a separate top-level window
    // instead of an embedded child.
    if (Help().isNull())
      Help() = new ThelpFrmView(owner);
    else if (Help()->parentWidget() != owner)
      Help()->setParent(owner, Help()->windowFlags());
    Help()->ShowText(Qs(html));
  });
  // The log view is made at install rather than on first use, bound to logForm(); a repeated
  // install keeps the existing one.
  if (Log().isNull()) Log() = new TlogFormView(logForm());
  SetAdjustPrefixesRunner([](TAdjustPrefixesFrm& form) { return RunModal<TAdjustPrefixesFrmView>(form); });
  SetImportDictsRunner([](TimportDictsFrm& form) { RunModal<TimportDictsFrmView>(form); });
  SetTaxisEditorsRunner([](TadjustTaxisDictsFrm& form) {
    // This does not go through RunModal, because the view must load its file before exec; the
    // result is ignored.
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

// Returns null until the window is made, and again after Qt deletes it.
ThelpFrmView* HelpWindow() { return Help().data(); }
TlogFormView* LogWindow() { return Log().data(); }

}  // namespace tarq
