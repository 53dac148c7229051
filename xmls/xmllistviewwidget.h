// The window of an XML list: a report-style list of rows with a column per
// XPath over a TXMLListView, which it owns. It shows the list, passes the
// selection, check boxes, double clicks, the Enter key and header clicks on
// to it, and binds it to the dialog's element like any bound control.
#pragma once

#include <QTreeWidget>
#include <string>
#include <memory>

#include "xmls/xmlbound.h"
#include "xmls/xmllistview.h"

namespace tarq {

// Shows what an exception says through the message hook, with an error
// icon; a silent abort (EAbort) shows nothing. Given what the command was
// to do (notDone), a store that refused it (its data file busy, which is a
// silent abort, or out of reach) is said with it, in the store's terms;
// without, the busy store stays silent, for windows that say it their own
// way (the editing window's status line).
void ShowExceptionMessage(QWidget* owner, const std::exception& error, const std::string& notDone = {});

// Runs a command of a window; what it raises is shown to the user, as
// ShowExceptionMessage shows it.
template <typename Command>
void RunShowingErrors(QWidget* owner, Command command, const std::string& notDone = {}) {
  try {
    command();
  } catch (const std::exception& error) {
    ShowExceptionMessage(owner, error, notDone);
  }
}

class TXMLListViewWidget : public QTreeWidget, public IXMLBoundControl {
  Q_OBJECT

 public:
  explicit TXMLListViewWidget(QWidget* parent = nullptr);
  ~TXMLListViewWidget() override;

  TXMLListView& Model() const { return *model_; }
  // Rows show a check box in their first column.
  void SetCheckboxes(bool shown);
  // Shows the columns and rows of the list anew; after Columns changed.
  void Refresh();

  void LoadXML(const TXmlNode& node) override;
  // Only while the widget is active.
  void SaveXML(const TXmlNode& node) override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CurrentChanged();
  void ItemChanged(QTreeWidgetItem* item, int column);
  // Runs an edit command of the list; its errors go to the message hook.
  template <typename Command>
  void Run(Command command) {
    RunShowingErrors(this, command);
  }

  std::unique_ptr<TXMLListView> model_;
  bool checkboxes_ = false;
  bool refreshing_ = false;        // the widget's own item changes
  bool syncingSelection_ = false;  // the view's selection going to the list
};

}  // namespace tarq
