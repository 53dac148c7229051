// The page "Техподдержка" of the data operations window on Qt Widgets: it
// hosts the support page's model (app/services/supportrequest.h) and only moves
// values between the model and its controls.
#pragma once

#include <QWidget>
#include <memory>

#include "app/dataoptions.h"
#include "app/services/supportrequest.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace tarq {

class TSupportPageView : public QWidget {
 public:
  explicit TSupportPageView(std::unique_ptr<TSupportPage> model, QWidget* parent = nullptr);

  TSupportPage& Model() { return *model_; }

  // The topic list, refilled with nothing chosen (as at every opening).
  void FillTopics();

  QComboBox* emailTopic = nullptr;
  QTabWidget* tabs = nullptr;
  QPlainTextEdit* emaiMessage = nullptr;
  QTreeWidget* emailFiles = nullptr;
  QToolButton* addFile = nullptr;
  QToolButton* removeFile = nullptr;
  QToolButton* editDescription = nullptr;
  QLabel* lEmail = nullptr;
  QLineEdit* eReplyTo = nullptr;
  QCheckBox* cbSupport = nullptr;
  QCheckBox* cbEmail = nullptr;
  QRadioButton* rbOutlook = nullptr;
  QRadioButton* rbOther = nullptr;
  QLabel* supportLink = nullptr;
  QPushButton* btnSend = nullptr;
  // Where the file dialog of "+" was left; the window keeps it.
  TFileDialogPlace FilesDialog;

  // The handlers, callable from tests without the file dialog.
  void emailTopicChange(int index);
  void AddFile(const std::string& path);
  void SpeedButton5Click();
  void SpeedButton6Click();
  void btnSendClick();
  void supportLinkClick();

 private:
  void ShowModel();
  void TakeControls();
 public:
  // "+": the file dialog, then AddFile.
  void SpeedButton4Click();

 private:

  std::unique_ptr<TSupportPage> model_;
};

}  // namespace tarq
