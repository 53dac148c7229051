// The reader of Office Open XML workbooks (.xlsx): a ZIP archive read with
// libzip whose parts are parsed with libxml2 (no network, DTD or entities).
// Part sizes are checked before they are inflated, cell references beyond
// the sheet's limits refuse the workbook.
#pragma once

#include <string>
#include <string_view>

#include "platform/xlsbook.h"

namespace tarq {

// Raises EFormatError naming sourceName and the fault.
TXlsBook ReadXlsxWorkbook(std::string_view bytes, const std::string& sourceName,
                         const TXlsLimits& limits = {});

}  // namespace tarq
