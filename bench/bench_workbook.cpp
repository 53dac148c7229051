// The workbook layer: reading a 50,000-row .xlsx sheet against libzip
// inflating and libxml2 parsing the same parts in the same run, and writing
// a 20,000-row .xls workbook against writing the same values as CSV.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <unistd.h>
#include <zip.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/xlsbook.h"
#include "platform/xlswriter.h"
#include "platform/xmlpush.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

// BM_ReadXlsx expects kReadRows × kColumns = 400,000 cells back. The dimension ref "A1:H50000" in
// SheetXml and count="50000" in SharedStringsXml are written out by hand to match these values, so
// changing either constant means changing those strings too.
constexpr int kReadRows = 50000;
constexpr int kWriteRows = 20000;
// kColumns includes the caption column, so each row has one text cell and kColumns - 1 = 7 numeric
// cells. Column letters are made as 'A' + c, which only works while kColumns stays at 26 or below.
constexpr int kColumns = 8;

// A form-like sheet: a caption from the shared strings, then numbers, one
// formatted as a date, one as an amount; every tenth row hidden.
std::string SheetXml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<dimension ref=\"A1:H50000\"/><cols><col min=\"1\" max=\"1\" width=\"40\"/></cols><sheetData>";
  // Rows are numbered from 1, as in cell references, so r serves both as the row attribute and in
  // cell names such as A1 and B1.
  for (int r = 1; r <= kReadRows; ++r) {
    const std::string row = std::to_string(r);
    // Rows whose number is a multiple of 10 (10, 20, …, 50000) get hidden="1", which makes 5,000
    // hidden rows. The cell count check in BM_ReadXlsx still expects all of their cells.
    xml += "<row r=\"" + row + "\"" + (r % 10 == 0 ? " hidden=\"1\"" : "") + ">";
    // Column A is a shared-string cell (t="s"). Its value indexes the 500 entries of
    // SharedStringsXml, and r % 500 keeps it within 0..499, so row 501 points at entry 1.
    xml += "<c r=\"A" + row + "\" t=\"s\"><v>" + std::to_string(r % 500) + "</v></c>";
    for (int c = 1; c < kColumns; ++c) {
      const char letter = static_cast<char>('A' + c);
      // The style s cycles 0, 1, 2 across columns and picks the matching cellXfs entry in
      // styles.xml: entry 1 uses number format 14 and entry 2 the custom format 164. Odd columns
      // get ".25". For r = 1, c = 1 the value is (7919 + 104729) % 1000000 = 112648, so B1 holds
      // 112648.25. C1 (c = 2) has no suffix.
      xml += "<c r=\"" + std::string(1, letter) + row + "\" s=\"" + std::to_string(c % 3) + "\"><v>" +
             std::to_string((r * 7919 + c * 104729) % 1000000) + (c % 2 ? ".25" : "") + "</v></c>";
    }
    xml += "</row>";
  }
  // The merged range B1:D1 comes after sheetData and ends the worksheet part.
  xml += "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"B1:D1\"/></mergeCells></worksheet>";
  return xml;
}

std::string SharedStringsXml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"50000\" "
      "uniqueCount=\"500\">";
  // Entries are written in index order, so entry i ends with its own number i, for i from 0 to
  // 499.
  for (int i = 0; i < 500; ++i) xml += "<si><t>Статья баланса № " + std::to_string(i) + "</t></si>";
  return xml + "</sst>";
}

// This is a function-local static, so the large sheet string is built only on the first call.
// workbook.xml names its sheet by r:id="rId1", which must match the Id under which
// workbook.xml.rels points at worksheets/sheet1.xml.
const std::vector<std::pair<std::string, std::string>>& Parts() {
  static const std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
       "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml",
       "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\"/></numFmts>"
       "<fonts count=\"2\"><font><sz val=\"10\"/><name val=\"Arial\"/></font>"
       "<font><sz val=\"10\"/><color rgb=\"FFFF0000\"/><name val=\"Arial\"/></font></fonts>"
       "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
       "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
       "<borders count=\"1\"><border/></borders>"
       "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
       "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
       "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"1\" borderId=\"0\"><protection locked=\"0\"/></xf>"
       "</cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", SharedStringsXml()},
      {"xl/worksheets/sheet1.xml", SheetXml()},
  };
  return parts;
}

// libzip builds the archive on a file path, so the parts go through a temporary file that is read
// back and then removed. Because the result is static, the packing happens once and neither
// reading benchmark times it.
const std::string& XlsxBytes() {
  static const std::string bytes = [] {
    char path[] = "/tmp/tarq-bench-XXXXXX";
    // mkstemp creates the file under a unique name. The descriptor is closed at once because only
    // the path is needed.
    const int fd = ::mkstemp(path);
    if (fd < 0) throw Exception("Cannot make a temporary file");
    ::close(fd);
    int error = 0;
    // The file already exists, empty, from mkstemp; ZIP_TRUNCATE lets libzip overwrite it as a new
    // archive.
    zip_t* zip = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, body] : Parts())
      zip_file_add(zip, name.c_str(), zip_source_buffer(zip, body.data(), body.size(), 0), 0);
    zip_close(zip);
    TMemoryStream ms;
    // The archive is loaded before the unlink, which leaves nothing behind in /tmp.
    ms.LoadFromFile(path);
    ::unlink(path);
    return std::string(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
  }();
  return bytes;
}

void BM_ReadXlsx(benchmark::State& state) {
  const std::string& bytes = XlsxBytes();
  size_t cells = 0;
  for (auto _ : state) {
    // Each iteration parses the whole package from memory.
    const TXlsBook book = ReadXlsBook(bytes, "bench.xlsx");
    cells = book.Sheets.at(0).Cells().size();
    benchmark::DoNotOptimize(cells);
  }
  // The check runs after the loop, so a reader that loses cells reports an error instead of a fast
  // time.
  if (cells != size_t{kReadRows} * kColumns) state.SkipWithError("the sheet was not read whole");
}

// libzip inflating the shared strings and the sheet, libxml2 parsing both
// with SAX callbacks that do nothing.
void BM_InflateAndParseBaseline(benchmark::State& state) {
  const std::string& bytes = XlsxBytes();
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  // With XML_SAX2_MAGIC set, libxml2 calls the namespace-aware startElementNs and endElementNs.
  // The memset leaves every other callback null. The lambdas capture nothing, so they convert to
  // the plain function pointers the handler fields need.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                          int, int, const xmlChar**) {};
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  sax.characters = [](void*, const xmlChar*, int) {};
  // A 64 KiB buffer is reused across both parts and all iterations.
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the bytes are read in place without a copy. zip_open_from_source takes over the
    // source when it succeeds, so zip_discard alone releases both.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip = zip_open_from_source(src, ZIP_RDONLY, &error);
    for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
      zip_file_t* file = zip_fopen(zip, part, 0);
      TXmlPushParser parser(&sax, nullptr, part, TXmlInput::Declared, 0);
      std::string xml;
      zip_int64_t n;
      while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) xml.append(buffer.data(), static_cast<size_t>(n));
      zip_fclose(file);
      parser.Parse(xml);
      if (parser.Error().Failed()) state.SkipWithError("the baseline did not parse");
    }
    zip_discard(zip);
    zip_error_fini(&error);
  }
}

// The values of a 20,000-row form: a caption and seven amounts a row.
struct TFormValues {
  std::vector<std::string> Captions;
  // Amounts is flat and row-major, with kColumns - 1 values per row. Row r, column c sits at r * 7
  // + c - 1, so r = 2, c = 1 gives index 14.
  std::vector<double> Amounts;
};

const TFormValues& FormValues() {
  static const TFormValues values = [] {
    TFormValues v;
    for (int r = 0; r < kWriteRows; ++r) {
      // For r = 100 the contract number is 3100 % 977 = 169. Each caption contains a comma, which
      // is why the CSV baseline quotes it.
      v.Captions.push_back("Контрагент № " + std::to_string(r) + ", договор " + std::to_string(r * 31 % 977));
      // Values fall between 0 and 99,999.99. For r = 0, c = 1 the value is 104729 / 100.0 =
      // 1047.29.
      for (int c = 1; c < kColumns; ++c) v.Amounts.push_back(((r * 7919 + c * 104729) % 10000000) / 100.0);
    }
    return v;
  }();
  return values;
}

void BM_WriteXls(benchmark::State& state) {
  const TFormValues& v = FormValues();
  size_t size = 0;
  for (auto _ : state) {
    // A new writer is made on every iteration, so adding the sheet, registering formats and saving
    // are all timed with the cells.
    TExcelFileWriter w;
    w.AddSheet("Форма");
    w.SetDefaultColumnWidth(64);
    w.SetDefaultRowHeight(17);
    w.SetColumn(0, 300, false);
    TXlsCellFormat caption;
    caption.WrapText = true;
    // AddCellFormat returns an index, which SelectCellFormat takes later.
    const int captionFormat = w.AddCellFormat(caption);
    TXlsCellFormat amount;
    // The format string has three sections: positive, negative in parentheses, and zero shown as a
    // dash.
    amount.NumberFormat = w.RegisterNumberFormat("#,##0.00;(#,##0.00);-");
    amount.HorzAlign = 3;
    const int amountFormat = w.AddCellFormat(amount);
    for (int r = 0; r < kWriteRows; ++r) {
      // Arguments go column first, then row. The caption format is selected for column 0; the
      // amount format then stays selected for the seven WriteNumber calls of the row.
      w.SelectCellFormat(captionFormat);
      w.WriteText(0, r, v.Captions[r]);
      w.SelectCellFormat(amountFormat);
      for (int c = 1; c < kColumns; ++c) w.WriteNumber(c, r, v.Amounts[r * (kColumns - 1) + c - 1]);
    }
    TMemoryStream out;
    w.SaveToStream(out);
    // Only the size of the last saved stream is reported, as the "bytes" counter.
    size = static_cast<size_t>(out.Size());
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_WriteCsvBaseline(benchmark::State& state) {
  const TFormValues& v = FormValues();
  size_t size = 0;
  for (auto _ : state) {
    std::string csv;
    char number[32];
    for (int r = 0; r < kWriteRows; ++r) {
      csv += '"';
      csv += v.Captions[r];
      csv += '"';
      for (int c = 1; c < kColumns; ++c) {
        csv += ',';
        // to_chars without a format gives the shortest text that reads back to the same double, so
        // 1047.29 becomes "1047.29". The 32-byte buffer is enough for values in this range.
        auto [end, ec] = std::to_chars(number, number + sizeof number, v.Amounts[r * (kColumns - 1) + c - 1]);
        csv.append(number, end);
      }
      csv += "\r\n";
    }
    TMemoryStream out;
    // The CSV is copied into a memory stream, so this baseline, like BM_WriteXls, ends with its
    // bytes in a TMemoryStream.
    out.WriteBuffer(csv.data(), static_cast<int64_t>(csv.size()));
    size = static_cast<size_t>(out.Size());
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

// No Iterations call is made, so the library chooses the counts for these four benchmarks.
// Wall-clock time is measured.
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateAndParseBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteXls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteCsvBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each ratio puts a workbook benchmark over its plain-library baseline.
void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "read .xlsx / inflate and parse", "BM_ReadXlsx", "BM_InflateAndParseBaseline", 0);
  PrintRatio(times, "write .xls / write CSV", "BM_WriteXls", "BM_WriteCsvBaseline", 0);
}

}  // namespace

int main(int argc, char** argv) {
  // InitXml runs once before any benchmark, ahead of the libxml2 parsing that both reading
  // benchmarks do.
  InitXml();
  return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary);
}
