// The help window "Подсказка" (editor/dialogs/helpform.h): a tool window showing a
// topic's text, shown without waiting and reused.
#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

namespace tarq {

class ThelpFrmView : public QDialog {
  Q_OBJECT

 public:
  explicit ThelpFrmView(QWidget* parent = nullptr);

  // Shows html and brings the window to the front.
  void ShowText(const QString& html);

  QTextBrowser* Text = nullptr;
  QPushButton* BtnOk = nullptr;
};

}  // namespace tarq
