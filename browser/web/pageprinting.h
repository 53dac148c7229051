// Printing a browser window's page: the settings a page gives for its next
// print, the page-setup dialog that shows them, and the page as its renderer
// lays it out for paper (a PDF) drawn onto a printer with the header and
// footer texts in the top and bottom margins.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPageLayout>
#include <QString>
#include <optional>

class QLineEdit;
class QPrinter;
class QRadioButton;

namespace tarq {

struct TPagePrintSettings {
  int Orientation = 0;  // 0 portrait, anything else landscape
  QString Header;
  QString Footer;
  // Millimetres.
  double Left = 10;
  double Top = 5;
  double Right = 5;
  double Bottom = 5;
};

// Whether the user's measurement system is metric (else margins are shown
// in inches).
bool UserMeasuresInMillimetres();

// A margin as the page-setup dialog shows it: millimetres as a plain number
// when metric, else inches, the first four characters of the number's text.
QString PageSetupMarginText(double millimetres, bool metric);
// Back to millimetres; nullopt when the text is not a number of at least 0.
std::optional<double> PageSetupMarginValue(const QString& text, bool metric);

// The layout of the page's PDF: the paper of pageSize turned as the settings
// say, with their margins.
QPageLayout PagePrintLayout(const TPagePrintSettings& settings, const QPageSize& pageSize);

// The page setup of a browser window's page: orientation, header, footer
// and margins.
class TPageSetupDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TPageSetupDialog(bool metric, QWidget* parent = nullptr);

  void Fill(const TPagePrintSettings& settings);
  // The settings as the controls hold them; a margin that is not a number
  // keeps its value in settings.
  void Read(TPagePrintSettings& settings) const;
  bool Metric() const { return metric_; }

  QRadioButton* Portrait;
  QRadioButton* Landscape;
  QLineEdit* HeaderEdit;
  QLineEdit* FooterEdit;
  QLineEdit* LeftEdit;
  QLineEdit* TopEdit;
  QLineEdit* RightEdit;
  QLineEdit* BottomEdit;

 private:
  bool metric_;
};

// Draws every page of pdf onto printer (which takes the settings' layout),
// with the header centred in the top margin and the footer in the bottom
// one. False when the PDF cannot be read or the printer cannot start.
bool PrintPdfPages(const QByteArray& pdf, const TPagePrintSettings& settings, QPrinter& printer);

}  // namespace tarq
