// The pickers some edit controls carry besides their text: the drop-down
// list of the list editor, the calendar of the date editor and the "..."
// button of the dictionary editors. A control of kind ekList implements
// IFastListPicker and one of kind ekDate IFastDatePicker; the use of a
// picker is reported to the editor through IFastEditEvents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/gridinput.h"
#include "platform/datetime.h"

namespace tarq {

class IFastListPicker {
 public:
  virtual void SetItems(const std::vector<std::string>& items) = 0;
  // -1: no item.
  virtual int GetItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
  // Shows the list without taking the focus: as wide as the editor or its
  // widest item, as tall as its items, below the editor, or above it when
  // it would pass the bottom of the screen.
  virtual void ShowDropDown() = 0;
  virtual void HideDropDown() = 0;
  // A key for the shown list (moving its selection).
  virtual void DropDownKey(uint16_t key, TShiftState shift) = 0;

 protected:
  ~IFastListPicker() = default;
};

class IFastDatePicker {
 public:
  virtual TDateTime GetDateTime() const = 0;
  virtual void SetDateTime(TDateTime value) = 0;
  // A time picker, or a date picker.
  virtual void SetTimeMode(bool time) = 0;
  // Opens the drop-down calendar (a date picker only).
  virtual void OpenCalendar() = 0;

 protected:
  ~IFastDatePicker() = default;
};

}  // namespace tarq
