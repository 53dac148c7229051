// The controls of the list and date editors on Qt Widgets. The list editor's
// control is a read-only line with an arrow and TPopupListbox, a list in a
// frameless tool window that shows without taking the focus; the date
// editor's is a frameless date (or time) edit with an arrow that opens a
// calendar popup. They show and report; the editors decide (grid/
// typededitors.h).
#pragma once

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QListWidget>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/editpickers.h"
#include "grid/qt/fastgrideditcontrol.h"

namespace tarq {

// A TDateTime on Qt's dates and back (local time, no zone).
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);

// The drop-down of a list editor: a button released over it chooses the
// item under the pointer and reports, inside or not.
class TPopupListbox : public QListWidget {
 public:
  TPopupListbox();
  std::function<void(bool inside)> OnMouseUp;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TFastListControl : public TFastEditControl, public IFastListPicker {
 public:
  explicit TFastListControl(QWidget* parent);
  ~TFastListControl() override;

  void SetItems(const std::vector<std::string>& items) override;
  int GetItemIndex() const override;
  void SetItemIndex(int index) override;
  void ShowDropDown() override;
  void HideDropDown() override;
  void DropDownKey(uint16_t key, TShiftState shift) override;

  // The drop-down; made on first use.
  TPopupListbox* DropDownList();

 private:
  bool Filter(QObject* watched, QEvent* event);
  // The line shows the chosen item.
  void ShowChosen();

  // A window of its own: deleted with the control.
  std::unique_ptr<TPopupListbox> list_;
  std::unique_ptr<QObject> filter_;
  std::vector<std::string> items_;
  int index_ = -1;
  // The button went down on the line and is held: a release over the list
  // chooses there.
  bool tracking_ = false;
};

class TFastDateControl : public TFastEditControl, public IFastDatePicker {
 public:
  explicit TFastDateControl(QWidget* parent);
  ~TFastDateControl() override;

  void SetEvents(IFastEditEvents* events) override;
  std::string GetText() const override;
  // The picker shows dates only: a text is not set.
  void SetText(std::string_view) override {}
  void TypeChar(char32_t ch) override;
  void SetAlignment(TEditAlignment) override {}
  void SetReadOnly(bool readOnly) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SelectAll() override {}
  void CopyToClipboard() override {}
  void PasteFromClipboard() override {}
  void CutToClipboard() override {}
  void GetSelection(int& start, int& end) const override { start = end = 0; }

  TDateTime GetDateTime() const override;
  void SetDateTime(TDateTime value) override;
  void SetTimeMode(bool time) override;
  void OpenCalendar() override;

  QDateTimeEdit* Edit() const { return edit_; }
  // The calendar popup; nullptr until first opened.
  QCalendarWidget* Calendar() const { return calendar_.get(); }

 private:
  QDateTimeEdit* edit_ = nullptr;
  std::unique_ptr<QCalendarWidget> calendar_;
  bool time_ = false;
};

}  // namespace tarq
