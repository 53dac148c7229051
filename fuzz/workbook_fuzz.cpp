// Workbooks from outside: .xlsx archives and .xls compound files with their
// BIFF8 records. The first byte chooses: even, the rest is the file as it
// came; odd, the rest is the BIFF8 stream, wrapped in a compound file here so
// that inputs reach the records without first getting the container right.
#include <string>

#include "fuzz/fuzzinput.h"
#include "platform/compoundfile.h"
#include "platform/exceptions.h"
#include "platform/xlsbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const uint8_t selector = fuzz::TakeSelector(data, size);
  std::string bytes(fuzz::Text(data, size));
  if (selector & 1) bytes = WriteCompoundFile({{"Workbook", bytes}});
  try {
    const TXlsBook book = ReadXlsBook(bytes, "fuzz");
    for (const TXlsSheet& sheet : book.Sheets) {
      book.FindSheet(sheet.Name);
      sheet.UsedRange();
      // Merged areas are searched one by one: a few hundred cells show
      // whether lookups hold.
      for (size_t i = 0; i < sheet.Cells().size() && i < 256; ++i) {
        const TXlsCell& cell = sheet.Cells()[i];
        book.FormatOf(cell);
        sheet.MergeAt(cell.Row, cell.Column);
        sheet.IsRowHidden(cell.Row);
        sheet.IsColumnHidden(cell.Column);
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
