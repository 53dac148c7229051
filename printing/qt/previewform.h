// The preview window: a thin view of the preview model with the page list,
// the zoom, the page drawn in a scroll box, the status line with its
// progress bar, and the commands to print, set up printer and page, and
// save as PDF. One window at a time: the producer opens and closes it.
#pragma once

#include <memory>

#include <QMainWindow>
#include <QPointer>

#include "printing/qt/previewmodel.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPrinter;
class QScrollArea;
class QTimer;
class QToolButton;

namespace tarq {

class TFastPages;

class TPreviewForm : public QMainWindow {
 public:
  // pages may be null (the page folder alone is shown).
  TPreviewForm(TFastPages* pages, const std::string& folder, QWidget* parent = nullptr);
  ~TPreviewForm() override;

  TPreviewModel& Model() { return *model_; }
  // The window that was active when the preview was opened gets the focus
  // back when it closes.
  void SetOpener(QWidget* opener) { opener_ = opener; }

  // The view's side of the timer: follows the folder and shows changes.
  void Timer1Timer();
  // Applies the model's zoom to the page box.
  void zoomChange();

  QComboBox* zoom;
  QListWidget* ListBox1;
  QToolButton* BitBtn1;
  QToolButton* BitBtn2;
  QToolButton* BitBtn3;
  QToolButton* pdfBtn;
  QScrollArea* Panel;
  // The paint box the page is drawn on.
  QWidget* img;
  QLabel* StatusText;
  // The status line's progress bar.
  QWidget* StatusProgress;
  QTimer* Timer1;
  QAction* ViewItems[8];
  QAction* miSelectAll;
  QAction* miUnselectAll;
  QAction* miSelectEven;
  QAction* miUnselectEven;
  QAction* miSelectOdd;
  QAction* miUnselectOdd;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  // The list widget shows the model's items and selection.
  void SyncList();
  void ListBox1Click();
  void SelectionChanged();
  void BitBtn1Click();
  void BitBtn2Click();
  void miPageSetupClick();
  void pdfBtnClick();
  void StatusChanged();

  std::unique_ptr<TPreviewModel> model_;
  // The printer the setup dialog chooses and printing uses.
  std::unique_ptr<QPrinter> printer_;
  QPointer<QWidget> opener_;
  bool syncing_ = false;
};

// Opens the single preview window over pages, or closes it (null).
void ShowPreviewForm(TFastPages* pages);
// The single preview window, null when none is open.
TPreviewForm* PreviewForm();

}  // namespace tarq
