// The window of the value dictionaries (editor/groups/valuedicts.h): the tree of
// the menu's forms and their lists beside the grid of the chosen list's
// values. The first showing builds the tree behind a waiting panel with a
// progress bar.
#pragma once

#include <QDialog>

#include "editor/groups/valuedicts.h"

class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;

namespace tarq {

class TVXMLTreeListWidget;
class TXBRLRepGridWidget;

class TimportDictsFrmView : public QDialog {
  Q_OBJECT

 public:
  explicit TimportDictsFrmView(TimportDictsFrm& model, QWidget* parent = nullptr);
  ~TimportDictsFrmView() override;

  TVXMLTreeListWidget* VXMLTreeList1 = nullptr;
  TXBRLRepGridWidget* GridWidget = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QLabel* WaitPanel = nullptr;
  QProgressBar* Progress = nullptr;

  // The build has run (the one-shot timer fired) or was not needed.
  bool Built() const { return built_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Build();
  void SpreadColumns();

  TimportDictsFrm& model_;
  bool built_ = false;
};

}  // namespace tarq
