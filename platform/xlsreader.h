// The reader of Excel 97 and later workbooks (.xls): BIFF8 records in the
// "Workbook" stream of a compound file. Older BIFF versions and encrypted
// workbooks are refused; so is every record whose counts, sizes, offsets or
// cell addresses do not fit the file or the sheet's limits.
#pragma once

#include <string>
#include <string_view>

#include "platform/xlsbook.h"

namespace tarq {

// Raises EFormatError naming sourceName and the fault.
TXlsBook ReadXlsWorkbook(std::string_view bytes, const std::string& sourceName,
                         const TXlsLimits& limits = {});

}  // namespace tarq
