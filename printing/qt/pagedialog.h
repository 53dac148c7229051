// The page setup dialog: margins, mirrored margins, where page numbers go,
// whether page 1 is numbered and the first page number, with a sketch of
// the page that follows the margins.
#pragma once

#include <QDialog>

#include "printing/pagesetup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tarq {

class TPageSketch;

class TPageDialog : public QDialog {
 public:
  explicit TPageDialog(QWidget* parent = nullptr);

  void Load(const TPageSetup& setup);
  // What the controls hold; a first page that is not a number is 1.
  TPageSetup Save() const;
  // Each margin's least value in mm: the printer's unprintable edges.
  void SetMinimums(int left, int top, int right, int bottom);

  QSpinBox* SpinEdit1;
  QSpinBox* SpinEdit2;
  QSpinBox* SpinEdit3;
  QSpinBox* SpinEdit4;
  QLabel* Label1;
  QLabel* Label2;
  QCheckBox* CheckBox1;
  QComboBox* ComboBox1;
  QCheckBox* CheckBox2;
  QLineEdit* Edit1;
  TPageSketch* Bevel1;

 private:
  void MirrorChanged();
};

// The least margins of the default printer, in mm; 5 each without one.
void PrinterMinimumMargins(int& left, int& top, int& right, int& bottom);

// Shows the dialog for setup; true and the new values in setup on OK.
bool ExecutePageDialog(TPageSetup& setup, QWidget* parent = nullptr);

}  // namespace tarq
