// TLinkLabel: the hyperlink-style label of the shell's windows: a hand
// cursor, a navy underlined font, bold while the mouse is over it when it is
// enabled. A click raises clicked().
#pragma once

#include <QLabel>

namespace tarq {

class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(const QString& text = {}, QWidget* parent = nullptr);

  // After the window has set the label up: the bold style goes.
  void Loaded();

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetBold(bool bold);
};

}  // namespace tarq
