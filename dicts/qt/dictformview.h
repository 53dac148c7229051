// The window of the pick list "Выбор из списка" (dicts/dictform.h): tabs for
// the groups, a two-column list of key and word-wrapped value, a find panel,
// the information text and the OK, Cancel, "Добавить" and "Загрузить"
// buttons. The model holds every rule; the window shows it, remembers its
// placement and the sort option in the settings store.
#pragma once

#include <QDialog>

#include "dicts/dictform.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class QToolButton;

namespace tarq {

class TDictFormView : public QDialog {
  Q_OBJECT

 public:
  explicit TDictFormView(TDictForm& model, QWidget* parent = nullptr);
  ~TDictFormView() override;

  QTabBar* Tabs = nullptr;
  QWidget* PanelFind = nullptr;
  QLineEdit* EditFind = nullptr;
  QToolButton* BtnFind = nullptr;
  QToolButton* BtnFindPrev = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* InfoLabel = nullptr;
  QListWidget* List = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* BtnAdd = nullptr;
  QPushButton* BtnLoad = nullptr;
  QAction* MiFind = nullptr;
  QAction* MiSort = nullptr;

  TDictForm& Model() { return model_; }
  // The key column's width for the rows shown.
  int KeyColumnWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;

 private:
  class TRowDelegate;
  void ShowModel();
  void ShowRows();
  void ShowSelection();
  void ShowFindButtons();
  void AskValue();
  void LoadFile();
  void RestorePlacement();
  void SavePlacement();

  TDictForm& model_;
  bool showing_ = false;
};

// Makes SelectFromList show TDictFormView.
void InstallDictFormView();

}  // namespace tarq
