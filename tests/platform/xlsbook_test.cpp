#include "platform/xlsbook.h"

#include <zip.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/compoundfile.h"
#include "platform/datetime.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(TARQ_TEST_DATA) + "/workbook/" + name;
}

std::string FileBytes(const std::string& path) {
  TMemoryStream ms;
  ms.LoadFromFile(path);
  return std::string(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

// The same workbook as LibreOffice wrote it in both formats must read the
// same: values, merges, hidden rows and columns, colours, locks, formats.
class XlsBookFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(XlsBookFixtureTest, ReadsWhatTheOtherProgramWrote) {
  const TXlsBook book = LoadXlsBook(Fixture(GetParam()));
  ASSERT_EQ(book.Sheets.size(), 2u);
  EXPECT_EQ(book.Sheets[0].Name, "Баланс, прим");
  EXPECT_EQ(book.Sheets[1].Name, "Second");
  const TXlsSheet& s = *book.FindSheet("Баланс, прим");
  EXPECT_EQ(book.FindSheet("баланс, прим"), nullptr);

  auto cell = [&s](uint32_t row, uint32_t column) {
    const TXlsCell* c = s.FindCell(row, column);
    EXPECT_NE(c, nullptr) << row << "," << column;
    return c != nullptr ? *c : TXlsCell{};
  };
  EXPECT_EQ(cell(0, 0).Value.Text, "Показатель");
  EXPECT_TRUE(book.FormatOf(cell(0, 0)).Font.Bold);
  EXPECT_EQ(cell(0, 3).Value.Text, "Сумма");

  const TXlsCell amount = cell(1, 1);
  EXPECT_EQ(amount.Value.Kind, TXlsValueKind::Number);
  EXPECT_DOUBLE_EQ(amount.Value.Number, 1234.5);
  const TXlsFormat& red = book.FormatOf(amount);
  EXPECT_EQ(red.Font.Color, 0xFF0000u);
  EXPECT_EQ(red.FillColor, 0xFFFFFFu);
  EXPECT_FALSE(red.Locked);
  EXPECT_EQ(red.NumberFormat, "#,##0.00");

  EXPECT_EQ(cell(1, 2).Value.Text, "скрыто");
  EXPECT_EQ(cell(1, 3).Value.Kind, TXlsValueKind::Number);
  EXPECT_EQ(cell(1, 3).Value.Number, 0);
  EXPECT_EQ(cell(1, 4).Value.Kind, TXlsValueKind::Date);
  EXPECT_EQ(cell(1, 4).Value.Number, EncodeDate(2024, 3, 31));
  EXPECT_TRUE(book.FormatOf(cell(1, 4)).Locked);
  EXPECT_FALSE(book.FormatOf(cell(1, 4)).FillColor.has_value());

  EXPECT_EQ(cell(2, 0).Value.Text, "скрытая строка");
  EXPECT_TRUE(s.IsRowHidden(2));
  EXPECT_FALSE(s.IsRowHidden(1));
  EXPECT_FALSE(s.IsRowHidden(3));
  EXPECT_TRUE(s.IsColumnHidden(2));
  EXPECT_FALSE(s.IsColumnHidden(1));

  const TXlsCell merged = cell(4, 1);
  EXPECT_EQ(merged.Value.Number, 42);
  EXPECT_EQ(book.FormatOf(merged).FillColor, 0xFFFF00u);
  EXPECT_EQ(book.FormatOf(merged).Font.Color, 0x000000u);
  EXPECT_EQ(cell(4, 4).Value.Text, "  с пробелом");
  EXPECT_EQ(cell(5, 0).Value.Kind, TXlsValueKind::Boolean);
  EXPECT_EQ(cell(5, 0).Value.Number, 1);
  EXPECT_DOUBLE_EQ(cell(5, 1).Value.Number, -7.25);
  EXPECT_EQ(book.FormatOf(cell(5, 3)).Font.Color, 0xFFFFFFu);
  EXPECT_EQ(book.FormatOf(cell(5, 3)).FillColor, 0xFFFFFFu);

  ASSERT_EQ(s.Merges.size(), 2u);
  EXPECT_EQ(*s.MergeAt(0, 2), (TXlsRect{0, 0, 2, 0}));
  EXPECT_EQ(*s.MergeAt(4, 3), (TXlsRect{1, 4, 3, 4}));
  EXPECT_EQ(s.MergeAt(1, 1), nullptr);
  EXPECT_EQ(s.UsedRange(), (TXlsRect{0, 0, 4, 5}));

  // 5 cm and 2.5 cm columns against the default; a 1 cm first row.
  auto width = [&s](uint32_t column) {
    return s.Column(column) != nullptr ? s.Column(column)->Width : s.DefaultColumnWidth;
  };
  EXPECT_NEAR(width(0), 25.5, 1.5);
  EXPECT_GT(width(4), width(1));
  ASSERT_TRUE(s.Rows.count(0));
  EXPECT_NEAR(s.Rows.at(0).Height, 28.35, 0.5);

  // Cyrillic strings in numbers that spread the shared strings of .xls
  // over several records.
  const TXlsSheet& second = book.Sheets[1];
  EXPECT_EQ(second.UsedRange(), (TXlsRect{0, 0, 1, 699}));
  for (uint32_t r : {0u, 299u, 455u, 699u}) {
    ASSERT_NE(second.FindCell(r, 0), nullptr);
    EXPECT_EQ(second.FindCell(r, 0)->Value.Text, "Строка номер " + std::to_string(r + 1) + " — текст");
    EXPECT_EQ(second.FindCell(r, 1)->Value.Number, r + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, XlsBookFixtureTest, ::testing::Values("forms.xls", "forms.xlsx"));

TEST(XlsBookTest, NeitherFormatIsRefusedByName) {
  EXPECT_THROW(ReadXlsBook("plain text, not a workbook", "notes.xls"), EFormatError);
  EXPECT_THROW(ReadXlsBook("", "empty.xlsx"), EFormatError);
  EXPECT_THROW(LoadXlsBook("/nonexistent/book.xls"), EInOutError);
}

TEST(XlsBookTest, DateFormatsAreToldFromNumberFormats) {
  EXPECT_TRUE(IsDateNumberFormat(14, "m/d/yy"));
  EXPECT_TRUE(IsDateNumberFormat(0xFFFF, "DD.MM.YYYY"));
  EXPECT_TRUE(IsDateNumberFormat(0xFFFF, "[h]:mm"));
  EXPECT_FALSE(IsDateNumberFormat(0, "General"));
  EXPECT_FALSE(IsDateNumberFormat(0xFFFF, "#,##0.00;[Red](#,##0.00)"));
  EXPECT_FALSE(IsDateNumberFormat(0xFFFF, "0.00\"ms\""));
  EXPECT_FALSE(IsDateNumberFormat(0xFFFF, "#,##0\\d"));
}

// ---------------------------------------------------------------------------
// Damaged workbooks: every one is refused with EFormatError, none crashes
// or hangs.

std::string XlsStream() {
  const std::string bytes = FileBytes(Fixture("forms.xls"));
  return TCompoundFileReader(bytes, "forms.xls").ReadStream("Workbook");
}

// Offset of the first record of that id at or after from in a BIFF stream.
size_t FindRecord(const std::string& stream, uint16_t id, size_t from = 0) {
  size_t pos = from;
  while (pos + 4 <= stream.size()) {
    if (GetLE16(stream.data() + pos) == id) return pos;
    pos += 4 + GetLE16(stream.data() + pos + 2);
  }
  return std::string::npos;
}

std::string Repack(const std::string& stream) { return WriteCompoundFile({{"Workbook", stream}}); }

// A compound file of our writer: the Workbook stream starts at sector 0 and
// the first allocation sector is named in the header.
void SetFatEntry(std::string& file, uint32_t sector, uint32_t next) {
  const size_t fat = (size_t{GetLE32(file.data() + 76)} + 1) * 512;
  PutLE32(file.data() + fat + 4 * sector, next);
}

struct TDamage {
  const char* Name;
  std::string (*Make)();
};

const TDamage kXlsDamage[] = {
    {"header only", [] { return FileBytes(Fixture("forms.xls")).substr(0, 512); }},
    {"cut in the header", [] { return FileBytes(Fixture("forms.xls")).substr(0, 100); }},
    {"cut after a few sectors", [] { return FileBytes(Fixture("forms.xls")).substr(0, 512 * 5 + 17); }},
    {"cut in half", [] {
       const std::string b = FileBytes(Fixture("forms.xls"));
       return b.substr(0, b.size() / 2);
     }},
    {"cut before the last sector", [] {
       const std::string b = FileBytes(Fixture("forms.xls"));
       return b.substr(0, b.size() - 700);
     }},
    {"chain points outside the file", [] {
       std::string f = Repack(XlsStream());
       SetFatEntry(f, 3, 0x00FFFFF0);
       return f;
     }},
    {"chain ends early", [] {
       std::string f = Repack(XlsStream());
       SetFatEntry(f, 3, 0xFFFFFFFE);
       return f;
     }},
    {"loop in the FAT", [] {
       std::string f = Repack(XlsStream());
       SetFatEntry(f, 5, 2);
       return f;
     }},
    {"directory chain loops", [] {
       std::string f = Repack(XlsStream());
       const uint32_t dir = GetLE32(f.data() + 48);
       SetFatEntry(f, dir, dir);
       return f;
     }},
    {"more allocation sectors than the file", [] {
       std::string f = Repack(XlsStream());
       PutLE32(f.data() + 44, 0x7FFFFFFF);
       return f;
     }},
    {"DIFAT chain loops", [] {
       // Trailing zeros after the workbook's end make the file long enough
       // to need a DIFAT sector; sector 1 becomes one that names itself next.
       std::string f = Repack(XlsStream() + std::string(200000, '\0'));
       const uint32_t fatSector = GetLE32(f.data() + 76);
       PutLE32(f.data() + 44, 300);
       for (int i = 0; i < 109; ++i) PutLE32(f.data() + 76 + 4 * i, fatSector);
       PutLE32(f.data() + 68, 1);
       PutLE32(f.data() + 72, 1000);
       for (int i = 0; i < 127; ++i) PutLE32(f.data() + 512 * 2 + 4 * i, fatSector);
       PutLE32(f.data() + 512 * 2 + 508, 1);
       return f;
     }},
    {"root's tree links back", [] {
       std::string f = Repack(XlsStream());
       const size_t dir = (size_t{GetLE32(f.data() + 48)} + 1) * 512;
       PutLE32(f.data() + dir + 128 + 68, 1);  // the stream is its own left sibling
       return f;
     }},
    {"huge dimension", [] {
       std::string s = XlsStream();
       const size_t sheet = GetLE32(s.data() + FindRecord(s, 0x0085) + 4);
       const size_t dim = FindRecord(s, 0x0200, sheet);
       PutLE32(s.data() + dim + 4 + 4, 0x7FFFFFFF);
       return Repack(s);
     }},
    {"huge column in a merge", [] {
       std::string s = XlsStream();
       const size_t merge = FindRecord(s, 0x00E5);
       PutLE16(s.data() + merge + 4 + 2 + 6, 0xF000);
       return Repack(s);
     }},
    {"shared string count beyond the strings", [] {
       std::string s = XlsStream();
       PutLE32(s.data() + FindRecord(s, 0x00FC) + 4 + 4, 0x7FFFFFFF);
       return Repack(s);
     }},
    {"sheet offset beyond the stream", [] {
       std::string s = XlsStream();
       PutLE32(s.data() + FindRecord(s, 0x0085) + 4, 0x7FFFFFFF);
       return Repack(s);
     }},
    {"record longer than the stream", [] {
       std::string s = XlsStream();
       const size_t sheet = GetLE32(s.data() + FindRecord(s, 0x0085) + 4);
       return Repack(s.substr(0, sheet + 200));
     }},
    {"encrypted", [] {
       std::string s = XlsStream();
       const size_t at = FindRecord(s, 0x0042);  // CODEPAGE becomes FILEPASS
       PutLE16(s.data() + at, 0x002F);
       return Repack(s);
     }},
};

TEST(XlsBookTest, DamagedXlsWorkbooksAreRefused) {
  for (const TDamage& damage : kXlsDamage) {
    SCOPED_TRACE(damage.Name);
    const std::string bytes = damage.Make();
    try {
      ReadXlsBook(bytes, "broken.xls");
      ADD_FAILURE() << "read without an error";
    } catch (const EFormatError& e) {
      EXPECT_NE(std::string(e.what()).find("broken.xls"), std::string::npos) << e.what();
    }
  }
}

TEST(XlsBookTest, RepackedWorkbookReadsAsBefore) {
  // The damage above starts from this: our compound writer around the stream
  // LibreOffice wrote must read the same.
  const TXlsBook book = ReadXlsBook(Repack(XlsStream()), "again.xls");
  ASSERT_EQ(book.Sheets.size(), 2u);
  EXPECT_EQ(book.Sheets[1].Cells().size(), 1400u);
}

TEST(XlsBookTest, EveryCutOfTheXlsFileIsRefused) {
  const std::string bytes = FileBytes(Fixture("forms.xls"));
  for (size_t cut = 0; cut < bytes.size() - 4096; cut += 1531) {
    SCOPED_TRACE(cut);
    EXPECT_THROW(ReadXlsBook(bytes.substr(0, cut), "cut.xls"), EFormatError);
  }
}

// A BIFF8 record: id, length, data.
std::string Record(uint16_t id, const std::string& data) {
  std::string r(4, '\0');
  PutLE16(r.data(), id);
  PutLE16(r.data() + 2, static_cast<uint16_t>(data.size()));
  return r + data;
}

TEST(XlsBookTest, SharedStringWhoseCharactersBeginInTheNextRecord) {
  // The SST record ends right after the string's header; the CONTINUE
  // restates the width (UTF-16 here) before the characters.
  const std::string bof = std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0');
  const std::string sheetBof = std::string("\x00\x06\x10\x00", 4) + std::string(12, '\0');
  std::string sst = std::string("\x01\0\0\0\x01\0\0\0", 8) + std::string("\x03\x00\x00", 3);
  std::string chars = std::string("\x01", 1) + std::string("\x30\x04\x31\x04\x32\x04", 6);
  std::string globals = Record(0x0809, bof) + Record(0x00FC, sst) + Record(0x003C, chars);
  const size_t sheetAt = globals.size() + 4 + 9 + 4;  // after BOUNDSHEET and EOF
  std::string boundSheet(6, '\0');
  PutLE32(boundSheet.data(), static_cast<uint32_t>(sheetAt));
  boundSheet += std::string("\x01\x00S", 3);
  globals += Record(0x0085, boundSheet) + Record(0x000A, "");
  ASSERT_EQ(globals.size(), sheetAt);
  std::string label(10, '\0');  // row 0, column 0, format 0, string 0
  const std::string stream =
      globals + Record(0x0809, sheetBof) + Record(0x00FD, label) + Record(0x000A, "");
  const TXlsBook book = ReadXlsBook(Repack(stream), "sst.xls");
  ASSERT_EQ(book.Sheets.size(), 1u);
  ASSERT_NE(book.Sheets[0].FindCell(0, 0), nullptr);
  EXPECT_EQ(book.Sheets[0].FindCell(0, 0)->Value.Text, "абв");
}

// An .xlsx archive of the given parts, written with libzip.
std::string MakeXlsx(const std::vector<std::pair<std::string, std::string>>& parts) {
  test::TempDir dir;
  const std::string path = dir.File("book.xlsx");
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, body] : parts) {
    zip_source_t* src = zip_source_buffer(zip, body.data(), body.size(), 0);
    zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  }
  zip_close(zip);
  return FileBytes(path);
}

std::string MinimalXlsx(const std::string& sheetBody) {
  return MakeXlsx({
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sheetBody +
           "</worksheet>"},
  });
}

TEST(XlsBookTest, MinimalXlsxReadsCellsWithoutReferences) {
  const TXlsBook book = ReadXlsBook(
      MinimalXlsx("<sheetData><row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2.5</v></c></row>"
                  "<row r=\"4\"><c r=\"C4\" t=\"b\"><v>1</v></c></row></sheetData>"),
      "min.xlsx");
  ASSERT_EQ(book.Sheets.size(), 1u);
  const TXlsSheet& s = book.Sheets[0];
  EXPECT_EQ(s.FindCell(0, 0)->Value.Text, "a");
  EXPECT_EQ(s.FindCell(0, 1)->Value.Number, 2.5);
  EXPECT_EQ(s.FindCell(3, 2)->Value.Kind, TXlsValueKind::Boolean);
}

TEST(XlsBookTest, DamagedXlsxWorkbooksAreRefused) {
  const std::string good = FileBytes(Fixture("forms.xlsx"));
  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t cut : {size_t{10}, size_t{200}, good.size() / 3, good.size() / 2, good.size() - 30})
    cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
  cases.push_back({"huge dimension",
                   MinimalXlsx("<dimension ref=\"A1:XFE1048577\"/><sheetData/>")});
  cases.push_back({"cell beyond the last row",
                   MinimalXlsx("<sheetData><row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>"
                               "</sheetData>")});
  cases.push_back({"cell beyond the last column",
                   MinimalXlsx("<sheetData><row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData>")});
  cases.push_back({"cell outside its row",
                   MinimalXlsx("<sheetData><row r=\"1\"><c r=\"A2\"><v>1</v></c></row></sheetData>")});
  cases.push_back({"shared string that does not exist",
                   MinimalXlsx("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row></sheetData>")});
  cases.push_back({"reversed merge",
                   MinimalXlsx("<sheetData/><mergeCells><mergeCell ref=\"C3:A1\"/></mergeCells>")});
  cases.push_back({"column ranges over and over",
                   MinimalXlsx("<cols>" + [] {
                     std::string cols;
                     for (int i = 0; i < 5; ++i) cols += "<col min=\"1\" max=\"16384\" width=\"3\"/>";
                     return cols;
                   }() + "</cols><sheetData/>")});
  cases.push_back({"not well-formed", MinimalXlsx("<sheetData><row>")});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    try {
      ReadXlsBook(bytes, "broken.xlsx");
      ADD_FAILURE() << "read without an error";
    } catch (const EFormatError& e) {
      EXPECT_NE(std::string(e.what()).find("broken.xlsx"), std::string::npos) << e.what();
    }
  }
}

// Every limit refuses the real workbooks once set just below what they
// hold, with a message naming the file and the limit, and lets them through
// at what they hold.
TEST(XlsBookTest, LimitsRefuseWorkbooksThatPassThemAndNameTheLimit) {
  for (const char* name : {"forms.xls", "forms.xlsx"}) {
    SCOPED_TRACE(name);
    const std::string file = Fixture(name);
    const TXlsBook book = LoadXlsBook(file);
    size_t cells = 0, most = 0;
    std::string fullest;
    for (const TXlsSheet& sheet : book.Sheets) {
      cells += sheet.Cells().size();
      if (sheet.Cells().size() > most) most = sheet.Cells().size(), fullest = sheet.Name;
    }
    ASSERT_GT(book.Sheets.size(), 1u);
    ASSERT_GT(book.Formats.size(), 1u);
    const struct {
      const char* What;
      size_t TXlsLimits::*Limit;
      size_t Held;
      std::string Named;  // besides the file and the limit
    } limits[] = {
        {"cells of a sheet", &TXlsLimits::SheetCells, most, " ячеек на листе \"" + fullest + "\""},
        {"cells of the book", &TXlsLimits::BookCells, cells, " ячеек"},
        {"sheets", &TXlsLimits::Sheets, book.Sheets.size(), " листов"},
    };
    for (const auto& limit : limits) {
      SCOPED_TRACE(limit.What);
      TXlsLimits at;
      at.*limit.Limit = limit.Held;
      EXPECT_EQ(LoadXlsBook(file, at).Sheets.size(), book.Sheets.size());
      TXlsLimits below;
      below.*limit.Limit = limit.Held - 1;
      try {
        LoadXlsBook(file, below);
        ADD_FAILURE() << "read without an error";
      } catch (const EXlsLimitError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find("не принята: в ней больше " + std::to_string(limit.Held - 1) + limit.Named),
                  std::string::npos)
            << text;
      }
    }
    // Lists of formats and unpacked parts: the first to pass its limit is named.
    TXlsLimits formats;
    formats.Formats = 1;
    TXlsLimits part;
    part.PartBytes = 1000;
    for (const auto& [limits, named] : {std::pair{formats, std::string(" больше 1 ")},
                                        std::pair{part, std::string(" больше 1000 байт в части \"")}}) {
      try {
        LoadXlsBook(file, limits);
        ADD_FAILURE() << "read without an error";
      } catch (const EXlsLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("Книга Excel \"" + file + "\" не принята: в ней" + named),
                  std::string::npos)
            << e.what();
      }
    }
  }
}

// A few kilobytes that describe a sheet of more cells than any real one,
// in both formats, are refused by the limits every import uses.
TEST(XlsBookTest, SmallFilesOfMillionsOfCellsAreRefused) {
  const size_t rows = TXlsLimits{}.SheetCells / 256 + 1;
  // .xlsx: rows of 256 cells without references, packed.
  std::string row = "<row>";
  for (int i = 0; i < 256; ++i) row += "<c/>";
  row += "</row>";
  std::string sheetData;
  sheetData.reserve(rows * row.size() + 30);
  sheetData += "<sheetData>";
  for (size_t i = 0; i < rows; ++i) sheetData += row;
  sheetData += "</sheetData>";
  // .xls: one MULBLANK record of 256 blank cells per row.
  const std::string bof = std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0');
  const std::string sheetBof = std::string("\x00\x06\x10\x00", 4) + std::string(12, '\0');
  std::string globals = Record(0x0809, bof);
  const size_t sheetAt = globals.size() + 4 + 9 + 4;
  std::string boundSheet(6, '\0');
  PutLE32(boundSheet.data(), static_cast<uint32_t>(sheetAt));
  boundSheet += std::string("\x01\x00S", 3);
  globals += Record(0x0085, boundSheet) + Record(0x000A, "");
  std::string stream = globals + Record(0x0809, sheetBof);
  for (size_t r = 0; r < rows; ++r) {
    std::string blanks(6 + 2 * 256, '\0');
    PutLE16(blanks.data(), static_cast<uint16_t>(r));
    PutLE16(blanks.data() + blanks.size() - 2, 255);
    stream += Record(0x00BE, blanks);
  }
  stream += Record(0x000A, "");

  const std::pair<std::string, std::string> books[] = {{"cells.xlsx", MinimalXlsx(sheetData)},
                                                       {"cells.xls", Repack(stream)}};
  for (const auto& [name, bytes] : books) {
    SCOPED_TRACE(name);
    EXPECT_LT(bytes.size(), 5u << 20);
    try {
      ReadXlsBook(bytes, name);
      ADD_FAILURE() << "read without an error";
    } catch (const EXlsLimitError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + name + "\" не принята: в ней больше " +
                                           std::to_string(TXlsLimits{}.SheetCells) +
                                           " ячеек на листе \"S\""),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace tarq
