// The small types every part of the report grid shares: its work modes, its
// options, the paste modes, and the set of item types that hold data.
#pragma once

#include <cstdint>

#include "grid/xbrleditorhost.h"

namespace tarq {

// wmDesign and wmWork bracket the design views in which typed cells show
// one of their attributes in place of their value.
enum TXBRLRepWorkMode : uint8_t {
  wmDesign = 0,
  wmConcepts = 1,
  wmPeriods = 2,
  wmUnits = 3,
  wmDecimals = 4,
  wmTaxis = 5,
  wmScenario = 6,
  wmSegments = 7,
  wmWork = 8,
};

enum TFastRepGridOption : uint8_t {
  goMarkFormulas = 0,
  goRefHints = 1,
  goHeaders = 2,
  goBackground = 3,
  goAspectButtons = 4,
  goConfirmItemDelete = 5,
  goConfirmItemClear = 6,
  goShowUnit = 7,
  goPageBoards = 8,
  goPrefixes = 9,
};

// A set of TFastRepGridOption, one bit each.
using TFastRepGridOptions = uint16_t;

constexpr TFastRepGridOptions OptionBit(TFastRepGridOption option) {
  return static_cast<TFastRepGridOptions>(1u << option);
}
constexpr bool HasOption(TFastRepGridOptions options, TFastRepGridOption option) {
  return (options & OptionBit(option)) != 0;
}

// The short date format every report grid works with. The port keeps
// numbers and dates free of the process locale, so the decimal separator
// is "." and this format holds without a grid setting them for the process.
inline constexpr const char* kShortDateFormat = "DD.MM.YYYY";

enum TPasteMode : uint8_t { pmText, pmNative, pmImport };

// The item types whose cells hold data: what counts for emptiness of rows
// and items, printing of empty rows and the filled-row count. Times (11, 12)
// are not among them.
constexpr bool IsValueItemType(int itemType) {
  switch (itemType) {
    case itText:
    case itInteger:
    case itDecimal:
    case itDate:
    case itList:
    case itDictButton:
    case itTaxisList:
    case itGeneratedId:
    case itPeriod:
      return true;
    default:
      return false;
  }
}

}  // namespace tarq
