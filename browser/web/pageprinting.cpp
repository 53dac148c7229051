/*
 * Turns a browser page's print settings into what the user sees and edits, and puts the renderer's
 * PDF of the page onto a printer. Margins are held in millimetres throughout; PageSetupMarginText
 * and PageSetupMarginValue convert them to and from the dialog's unit, which is chosen once from
 * the system locale and passed to TPageSetupDialog. Fill copies settings into the controls and
 * Read copies them back. PrintPdfPages then applies the settings as the printer's layout,
 * rasterises each PDF page, and draws the header and footer texts inside the top and bottom
 * margins.
 */
#include "browser/web/pageprinting.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tarq {

namespace {

constexpr double kMillimetresPerInch = 25.4;
// Pages come from the renderer as PDF and reach the printer as pictures:
// finer than this only makes them bigger.
constexpr int kMaxRenderDpi = 300;

}  // namespace

// True only for QLocale's MetricSystem, so both the US and UK imperial systems show margins in
// inches.
bool UserMeasuresInMillimetres() {
  return QLocale::system().measurementSystem() == QLocale::MetricSystem;
}

// Metric text keeps up to ten significant digits, so 10 gives "10". Inch text is cut to four
// characters: 10 mm is 0.3937007874 in and shows as "0.39", and 25.4 mm shows as "1.00".
QString PageSetupMarginText(double millimetres, bool metric) {
  if (metric) return QString::number(millimetres, 'g', 10);
  return QString::number(millimetres / kMillimetresPerInch, 'f', 10).left(4);
}

// Converts back with the same factor, so "0.39" inches becomes 9.906 mm rather than the 10 mm it
// was shown from. Negative values, non-numbers and infinities all give nullopt.
std::optional<double> PageSetupMarginValue(const QString& text, bool metric) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || value < 0 || !std::isfinite(value)) return std::nullopt;
  return metric ? value : value * kMillimetresPerInch;
}

// Keeps the given paper size and replaces only the orientation and margins; any non-zero
// Orientation means landscape.
QPageLayout PagePrintLayout(const TPagePrintSettings& settings, const QPageSize& pageSize) {
  return QPageLayout(pageSize,
                     settings.Orientation != 0 ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(settings.Left, settings.Top, settings.Right, settings.Bottom),
                     QPageLayout::Millimeter);
}

TPageSetupDialog::TPageSetupDialog(bool metric, QWidget* parent)
    : QDialog(parent), metric_(metric) {
  setWindowTitle("Параметры страницы");
  auto* layout = new QVBoxLayout(this);

  auto* orientation = new QGroupBox("Ориентация", this);
  auto* orientationLayout = new QHBoxLayout(orientation);
  Portrait = new QRadioButton("Книжная", orientation);
  Landscape = new QRadioButton("Альбомная", orientation);
  orientationLayout->addWidget(Portrait);
  orientationLayout->addWidget(Landscape);
  orientationLayout->addStretch();
  layout->addWidget(orientation);

  auto* margins = new QGroupBox(metric ? "Поля (мм)" : "Поля (дюймы)", this);
  auto* marginLayout = new QGridLayout(margins);
  // Each margin takes two grid columns, caption then edit, so the four margins form a two-by-two
  // block.
  auto addMargin = [&](const char* caption, int row, int column) {
    auto* edit = new QLineEdit(margins);
    edit->setMaximumWidth(80);
    marginLayout->addWidget(new QLabel(caption, margins), row, column * 2);
    marginLayout->addWidget(edit, row, column * 2 + 1);
    return edit;
  };
  LeftEdit = addMargin("Левое:", 0, 0);
  RightEdit = addMargin("Правое:", 0, 1);
  TopEdit = addMargin("Верхнее:", 1, 0);
  BottomEdit = addMargin("Нижнее:", 1, 1);
  layout->addWidget(margins);

  auto* texts = new QGroupBox("Колонтитулы", this);
  auto* textLayout = new QFormLayout(texts);
  HeaderEdit = new QLineEdit(texts);
  FooterEdit = new QLineEdit(texts);
  textLayout->addRow("Верхний:", HeaderEdit);
  textLayout->addRow("Нижний:", FooterEdit);
  layout->addWidget(texts);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(360);
}

void TPageSetupDialog::Fill(const TPagePrintSettings& settings) {
  (settings.Orientation != 0 ? Landscape : Portrait)->setChecked(true);
  HeaderEdit->setText(settings.Header);
  FooterEdit->setText(settings.Footer);
  LeftEdit->setText(PageSetupMarginText(settings.Left, metric_));
  TopEdit->setText(PageSetupMarginText(settings.Top, metric_));
  RightEdit->setText(PageSetupMarginText(settings.Right, metric_));
  BottomEdit->setText(PageSetupMarginText(settings.Bottom, metric_));
}

// Orientation becomes 1 or 0, so a page's other landscape codes are normalised here.
void TPageSetupDialog::Read(TPagePrintSettings& settings) const {
  settings.Orientation = Landscape->isChecked() ? 1 : 0;
  settings.Header = HeaderEdit->text();
  settings.Footer = FooterEdit->text();
  auto read = [this](const QLineEdit* edit, double& margin) {
    if (const std::optional<double> value = PageSetupMarginValue(edit->text(), metric_))
      margin = *value;
  };
  read(LeftEdit, settings.Left);
  read(TopEdit, settings.Top);
  read(RightEdit, settings.Right);
  read(BottomEdit, settings.Bottom);
}

// Returns false before any output when the PDF is empty, unreadable or has no pages. Later returns
// happen part way through, after earlier pages have already gone to the printer.
bool PrintPdfPages(const QByteArray& pdf, const TPagePrintSettings& settings, QPrinter& printer) {
  if (pdf.isEmpty()) return false;
  // The PDF reader loads files at once; a device it may read later.
  QTemporaryFile file;
  if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) return false;
  QPdfDocument document;
  if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() == 0)
    return false;

  // The printer's own paper size is kept; only the orientation and margins come from the settings.
  printer.setPageLayout(PagePrintLayout(settings, printer.pageLayout().pageSize()));
  // With full-page mode, device coordinates start at the paper's corner, so the bands measured
  // from paperRect line up with the margins given in millimetres.
  printer.setFullPage(true);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  // Converts millimetre margins to device pixels: at 600 dpi, one mm is about 23.62 dots, so a 10
  // mm left margin is about 236 dots.
  const double dotsPerMm = printer.resolution() / kMillimetresPerInch;
  // The rendered image's resolution is the printer's, capped at kMaxRenderDpi. An A4 page of
  // 595×842 points at 300 dpi gives 2479×3508 pixels, which drawImage then scales to the whole
  // paper.
  const int dpi = std::min(printer.resolution(), kMaxRenderDpi);
  QFont font("Arial");
  font.setPointSizeF(8);
  painter.setFont(font);
  // Header and footer share the horizontal span between the left and right margins. Their heights
  // are the top and bottom margins, so a zero margin leaves no room for the text.
  const QRectF headerBand(paper.left() + settings.Left * dotsPerMm, paper.top(),
                          paper.width() - (settings.Left + settings.Right) * dotsPerMm,
                          settings.Top * dotsPerMm);
  const QRectF footerBand(headerBand.left(), paper.bottom() - settings.Bottom * dotsPerMm,
                          headerBand.width(), settings.Bottom * dotsPerMm);
  for (int page = 0; page < document.pageCount(); ++page) {
    // newPage comes only between pages, so the first page uses the page begun by QPainter::begin.
    if (page > 0 && !printer.newPage()) return false;
    const QSizeF points = document.pagePointSize(page);
    const QSize pixels(static_cast<int>(std::lround(points.width() / 72.0 * dpi)),
                       static_cast<int>(std::lround(points.height() / 72.0 * dpi)));
    const QImage rendered = document.render(page, pixels);
    if (rendered.isNull()) return false;
    // On white before it is scaled to the paper: scaling the transparent
    // parts around the page's content would draw a grey frame round it.
    QImage image(rendered.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, rendered);
    painter.drawImage(paper, image);
    painter.setPen(Qt::black);
    if (!settings.Header.isEmpty())
      painter.drawText(headerBand, Qt::AlignCenter | Qt::TextSingleLine, settings.Header);
    if (!settings.Footer.isEmpty())
      painter.drawText(footerBand, Qt::AlignCenter | Qt::TextSingleLine, settings.Footer);
  }
  // The final result is whether the painter closed the print job successfully.
  return painter.end();
}

}  // namespace tarq
