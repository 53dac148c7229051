/*
 * Builds the fixed-size page setup dialog, whose controls hold one TPageSetup, and the framed
 * sketch beside them. Load copies a setup into the controls and Save reads them back. The sketch
 * calls Save on every paint, so it draws what the controls hold now. ExecutePageDialog sets the
 * printer's minimums, loads, runs the dialog and saves into the caller's setup only on OK.
 */
#include "printing/qt/pagedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>

namespace tarq {

// The framed area of the sketch.
class TPageSketch : public QFrame {
 public:
  // At this fixed size the single-page sketch of 98 x 136 pixels sits at (41, 16): (181 - 98) / 2
  // and (168 - 136) / 2.
  TPageSketch(const TPageDialog& dialog, QWidget* parent) : QFrame(parent), dialog_(dialog) {
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setFixedSize(181, 168);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    for (const TSketchPage& page : PageSketch({0, 0, width(), height()}, dialog_.Save())) {
      const QRect sheet(page.Page.Left, page.Page.Top, page.Page.Width(), page.Page.Height());
      // The black copy offset by 2 pixels is drawn first and then covered by the white sheet,
      // leaving a shadow along the right and bottom.
      painter.fillRect(sheet.translated(2, 2), Qt::black);
      painter.fillRect(sheet, Qt::white);
      painter.setPen(Qt::black);
      painter.drawRect(sheet.adjusted(0, 0, -1, -1));
      // Each line's Right is exclusive, so the one-pixel line runs from Left to Right - 1 at its
      // top.
      for (const TPixelRect& line : page.Lines) painter.drawLine(line.Left, line.Top, line.Right - 1, line.Top);
    }
  }

 private:
  const TPageDialog& dialog_;
};

namespace {

QSpinBox* MarginEdit(QWidget* parent) {
  auto* edit = new QSpinBox(parent);
  edit->setRange(kMarginMinMM, kMarginMaxMM);
  return edit;
}

}  // namespace

TPageDialog::TPageDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Параметры страницы"));
  setFixedSize(389, 328);

  auto* margins = new QGroupBox(QString::fromUtf8("Отступы (в мм)"), this);
  auto* grid = new QGridLayout(margins);
  Label1 = new QLabel(QString::fromUtf8("Слева:"), margins);
  Label2 = new QLabel(QString::fromUtf8("Справа:"), margins);
  SpinEdit1 = MarginEdit(margins);
  SpinEdit2 = MarginEdit(margins);
  SpinEdit3 = MarginEdit(margins);
  SpinEdit4 = MarginEdit(margins);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(SpinEdit1, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(SpinEdit2, 1, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Сверху:"), margins), 2, 0);
  grid->addWidget(SpinEdit3, 2, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Снизу:"), margins), 3, 0);
  grid->addWidget(SpinEdit4, 3, 1);
  CheckBox1 = new QCheckBox(QString::fromUtf8("Зеркальные отступы"), margins);
  grid->addWidget(CheckBox1, 4, 0, 1, 2);

  auto* numbers = new QGroupBox(QString::fromUtf8("Номера страниц"), this);
  auto* numberGrid = new QGridLayout(numbers);
  ComboBox1 = new QComboBox(numbers);
  // The item's index is the stored PageNumbers value, so this order must match the TPageNumbers
  // positions, 0 being none.
  for (const char* item : {"Не показывать", "Вверху слева", "Вверху по центру", "Вверху справа", "Внизу слева",
                           "Внизу по центру", "Внизу справа"})
    ComboBox1->addItem(QString::fromUtf8(item));
  CheckBox2 = new QCheckBox(QString::fromUtf8("Печатать на первой стр."), numbers);
  Edit1 = new QLineEdit(QStringLiteral("1"), numbers);
  numberGrid->addWidget(ComboBox1, 0, 0);
  numberGrid->addWidget(CheckBox2, 0, 1, 1, 2);
  numberGrid->addWidget(new QLabel(QString::fromUtf8("Начать с номера"), numbers), 1, 1);
  numberGrid->addWidget(Edit1, 1, 2);

  Bevel1 = new TPageSketch(*this, this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->addWidget(margins, 0, 0);
  layout->addWidget(Bevel1, 0, 1, Qt::AlignTop);
  layout->addWidget(numbers, 1, 0, 1, 2);
  layout->addWidget(buttons, 2, 0, 1, 2);

  // Margin and position changes only schedule a repaint; the sketch reads the values itself
  // through Save.
  const auto redraw = [this] { Bevel1->update(); };
  for (QSpinBox* edit : {SpinEdit1, SpinEdit2, SpinEdit3, SpinEdit4})
    connect(edit, &QSpinBox::valueChanged, this, redraw);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, redraw);
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { MirrorChanged(); });
}

void TPageDialog::MirrorChanged() {
  const bool mirrored = CheckBox1->isChecked();
  Label1->setText(QString::fromUtf8(mirrored ? "Снаружи:" : "Слева:"));
  Label2->setText(QString::fromUtf8(mirrored ? "Изнутри:" : "Справа:"));
  Bevel1->update();
}

// Arguments run left, top, right, bottom, while edits 1 to 4 are left, right, top, bottom. Raising
// a minimum also raises a value below it.
void TPageDialog::SetMinimums(int left, int top, int right, int bottom) {
  SpinEdit1->setMinimum(left);
  SpinEdit2->setMinimum(right);
  SpinEdit3->setMinimum(top);
  SpinEdit4->setMinimum(bottom);
}

void TPageDialog::Load(const TPageSetup& s) {
  SpinEdit1->setValue(s.Left);
  SpinEdit2->setValue(s.Right);
  SpinEdit3->setValue(s.Top);
  SpinEdit4->setValue(s.Bottom);
  CheckBox1->setChecked(s.Mirror);
  // Called directly because setChecked emits no toggled signal when the box already has that
  // state, and the labels must still match it.
  MirrorChanged();
  // A position out of range shows the nearest item: 9 becomes 6, the last, and -1 becomes 0.
  ComboBox1->setCurrentIndex(std::clamp(s.PageNumbers, 0, ComboBox1->count() - 1));
  CheckBox2->setChecked(s.NumberOnFirstPage);
  Edit1->setText(QString::number(s.FirstPage));
}

TPageSetup TPageDialog::Save() const {
  TPageSetup s;
  s.Left = SpinEdit1->value();
  s.Right = SpinEdit2->value();
  s.Top = SpinEdit3->value();
  s.Bottom = SpinEdit4->value();
  s.Mirror = CheckBox1->isChecked();
  s.PageNumbers = ComboBox1->currentIndex();
  s.NumberOnFirstPage = CheckBox2->isChecked();
  // Trimmed first, since from_chars stops at a space: " 3 " gives 3, while "3a", "" or a number
  // too large for int give 1.
  s.FirstPage = FirstPageFromText(Edit1->text().trimmed().toStdString());
  return s;
}

void PrinterMinimumMargins(int& left, int& top, int& right, int& bottom) {
  // Without a default printer the 5 mm defaults stay; otherwise each margin is the printer's edge,
  // which may be under 5 mm.
  left = top = right = bottom = kMarginMinMM;
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return;
  QPrinter printer(info, QPrinter::HighResolution);
  const QPageLayout layout = printer.pageLayout();
  const QRect full = layout.fullRectPixels(printer.resolution());
  const QRect paint = layout.paintRectPixels(printer.resolution());
  const double ppi = printer.resolution();
  // At 600 dpi a 100-pixel edge is 100 / 600 * 25.4 = 4.23, so 4 mm. QRect right and bottom are
  // inclusive on both rectangles, so their differences are edge widths too.
  left = EdgeToMM(paint.left() - full.left(), ppi);
  top = EdgeToMM(paint.top() - full.top(), ppi);
  right = EdgeToMM(full.right() - paint.right(), ppi);
  bottom = EdgeToMM(full.bottom() - paint.bottom(), ppi);
}

bool ExecutePageDialog(TPageSetup& setup, QWidget* parent) {
  TPageDialog dialog(parent);
  int left, top, right, bottom;
  PrinterMinimumMargins(left, top, right, bottom);
  dialog.SetMinimums(left, top, right, bottom);
  dialog.Load(setup);
  if (dialog.exec() != QDialog::Accepted) return false;
  setup = dialog.Save();
  return true;
}

}  // namespace tarq
