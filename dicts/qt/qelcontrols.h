// The controls of the code editor window: a drop-down list whose items wrap
// their text and grow to fit it (TQelComboBox), a panel with a caption above
// such a list (TQelPanel), and the strip that shows a code's characters
// position by position (TPosPanel with its cells TOnePos).
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <string>
#include <vector>

namespace tarq {

class TQelPanel;

class TQelComboBox : public QComboBox {
 public:
  explicit TQelComboBox(QWidget* owner);

  // Measures every item word-wrapped in width, makes the item height the
  // largest (16 without items) and the control's height item height + 6,
  // then lays a TQelPanel parent out again; a failure there is shown with
  // the measures in a message box.
  void Relayout(int width);
  int ItemHeight() const { return itemHeight_; }
  // The height of item i word-wrapped in width (text height + 4).
  int MeasureItem(int i, int width) const;
  // Red while the current code does not fit the parameter.
  void SetRed(bool red);
  bool IsRed() const { return red_; }
  int DropDownCount() const { return dropDownCount_; }

  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A failure while the list handles an event is dropped, so that one bad
  // item cannot take the editor down.
  bool event(QEvent* event) override;

 private:
  int itemHeight_ = 16;
  int dropDownCount_ = 10;
  bool red_ = false;
  bool relayingOut_ = false;
};

// A caption label above an option list, stacked in a scroll box.
class TQelPanel : public QFrame {
 public:
  TQelPanel(QWidget* parent, const QString& caption);
  QLabel* Label() const { return label_; }
  TQelComboBox* List() const { return list_; }
  // Lays the label and the list out for the panel's width and sets the
  // panel's height to hold them.
  virtual void LayOut();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* label_;
  TQelComboBox* list_;
  bool layingOut_ = false;
};

// One cell of the strip: the characters at an element's positions, and its
// ordinal below them.
struct TOnePos {
  QLabel* Value = nullptr;
  QLabel* Number = nullptr;
  int FirstPosition = 0;
};

class TPosPanel : public QFrame {
 public:
  explicit TPosPanel(QWidget* parent);
  // A cell of length characters for the element starting at firstPosition.
  void AddCell(int firstPosition, int length);
  // Shows value in the cell of firstPosition, red when it does not fit.
  void SetCell(int firstPosition, const QString& value, bool valid);
  // Cells left to right 4 apart, numbered 1, 2, 3 ..., centred.
  void LayOut();
  const std::vector<TOnePos>& Cells() const { return cells_; }
  // The height the strip needs.
  int NeededHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* inner_;
  std::vector<TOnePos> cells_;
};

}  // namespace tarq
