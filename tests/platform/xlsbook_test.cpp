#include "platform/xlsbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/compoundfile.h"
#include "platform/datetime.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "tests/platform/answershapes.h"
#include "tests/platform/tempdir.h"
#include "tests/platform/xlsxfiles.h"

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

// What a read that must fail with E says; a read that succeeds fails the test.
template <class E, class Read>
std::string RefusalOf(Read read) {
  try {
    read();
  } catch (const E& e) {
    return e.what();
  }
  ADD_FAILURE() << "read without an error";
  return {};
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
  EXPECT_EQ(RefusalOf<EFormatError>([] { ReadXlsBook("plain text, not a workbook", "notes.xls"); }),
            "\"notes.xls\" не является книгой Excel");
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
    // Said in Russian, naming the file; a detail of its own may follow.
    const std::string said = RefusalOf<EFormatError>([&] { ReadXlsBook(bytes, "broken.xls"); });
    EXPECT_EQ(said.rfind("Книга Excel \"broken.xls\" ", 0), 0u) << said;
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

using test::MinimalXlsx;
using test::XlsxBook;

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
    const std::string said = RefusalOf<EFormatError>([&] { ReadXlsBook(bytes, "broken.xlsx"); });
    EXPECT_EQ(said.rfind("Книга Excel \"broken.xlsx\" повреждена: ", 0), 0u) << said;
  }
}

// A workbook's parts are documents from outside: one with a document type
// is refused at once, whatever its declarations would cost; quotes in
// comments leave the bound of attributes as it is without them.
TEST(XlsBookTest, XlsxPartsWithADocumentTypeAreRefusedAtOnce) {
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  for (const test::TAnswerShape& shape : test::RefusedAtOnce("<?xml version=\"1.0\"?>\n", rels)) {
    SCOPED_TRACE(shape.Name);
    const std::string said =
        RefusalOf<EFormatError>([&] { ReadXlsBook(test::MakeXlsx({{"_rels/.rels", shape.Xml}}), "typed.xlsx"); });
    EXPECT_EQ(said.rfind("Книга Excel \"typed.xlsx\" ", 0), 0u) << said;
    EXPECT_NE(said.find(shape.Refusal), std::string::npos) << said;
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
      const std::string text = RefusalOf<EXlsLimitError>([&] { LoadXlsBook(file, below); });
      EXPECT_NE(text.find(file), std::string::npos) << text;
      EXPECT_NE(text.find("не принята: в ней больше " + std::to_string(limit.Held - 1) + limit.Named),
                std::string::npos)
          << text;
    }
    // Lists of formats and unpacked parts: the first to pass its limit is named.
    TXlsLimits formats;
    formats.Formats = 1;
    TXlsLimits part;
    part.PartBytes = 1000;
    for (const auto& [limits, named] :
         {std::pair{formats, std::string(" больше 1 ")},
          std::pair{part, std::string(" больше 1000 байт в части \"")}}) {
      const std::string said = RefusalOf<EXlsLimitError>([&] { LoadXlsBook(file, limits); });
      EXPECT_NE(said.find("Книга Excel \"" + file + "\" не принята: в ней" + named), std::string::npos)
          << said;
    }
  }
}

// The records of a .xls workbook of one sheet "S": globals (BOF, the given
// records, BOUNDSHEET, EOF), then the sheet's BOF, its records and EOF.
std::string OneSheetXls(const std::string& globalRecords, const std::string& sheetRecords) {
  const std::string bof = std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0');
  const std::string sheetBof = std::string("\x00\x06\x10\x00", 4) + std::string(12, '\0');
  std::string globals = Record(0x0809, bof) + globalRecords;
  const size_t sheetAt = globals.size() + 4 + 9 + 4;
  std::string boundSheet(6, '\0');
  PutLE32(boundSheet.data(), static_cast<uint32_t>(sheetAt));
  boundSheet += std::string("\x01\x00S", 3);
  globals += Record(0x0085, boundSheet) + Record(0x000A, "");
  return Repack(globals + Record(0x0809, sheetBof) + sheetRecords + Record(0x000A, ""));
}

// A .xls workbook of the sheets, whose substreams begin at the offsets
// that place gives for their number once the globals are known; body is
// everything after the globals.
std::string SheetsXls(size_t sheets, const std::function<size_t(size_t, size_t)>& place,
                      const std::string& body) {
  const std::string bof = std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0');
  std::vector<std::string> bound;
  size_t globalsSize = (4 + bof.size()) + 4;
  for (size_t i = 0; i < sheets; ++i) {
    const std::string name = "S" + std::to_string(i);
    bound.push_back(std::string(6, '\0') + static_cast<char>(name.size()) + '\0' + name);
    globalsSize += 4 + bound.back().size();
  }
  std::string globals = Record(0x0809, bof);
  for (size_t i = 0; i < sheets; ++i) {
    PutLE32(bound[i].data(), static_cast<uint32_t>(place(i, globalsSize)));
    globals += Record(0x0085, bound[i]);
  }
  return Repack(globals + Record(0x000A, "") + body);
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
  std::string blankRows;
  for (size_t r = 0; r < rows; ++r) {
    std::string blanks(6 + 2 * 256, '\0');
    PutLE16(blanks.data(), static_cast<uint16_t>(r));
    PutLE16(blanks.data() + blanks.size() - 2, 255);
    blankRows += Record(0x00BE, blanks);
  }

  const std::pair<std::string, std::string> books[] = {{"cells.xlsx", MinimalXlsx(sheetData)},
                                                       {"cells.xls", OneSheetXls("", blankRows)}};
  for (const auto& [name, bytes] : books) {
    SCOPED_TRACE(name);
    EXPECT_LT(bytes.size(), 5u << 20);
    const std::string said = RefusalOf<EXlsLimitError>([&] { ReadXlsBook(bytes, name); });
    EXPECT_NE(said.find("\"" + name + "\" не принята: в ней больше " +
                        std::to_string(TXlsLimits{}.SheetCells) + " ячеек на листе \"S\""),
              std::string::npos)
        << said;
  }
}

std::string Repeated(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A few kilobytes each that passed every counted limit and still took
// gigabytes: each is refused by what it would cost, counted as the reader
// takes it, before the cost is paid.
TEST(XlsBookTest, CraftedWorkbooksAreRefusedByWhatTheyWouldCost) {
  const std::string longString(8 << 20, 'x');
  // 20,000 rows of a cell that names shared string 0.
  const std::string namingRows =
      "<sheetData>" + Repeated("<row><c t=\"s\"><v>0</v></c></row>", 20000) + "</sheetData>";
  std::string xlsLabels;
  for (uint16_t row = 0; row < 20000; ++row) {
    std::string label(10, '\0');
    PutLE16(label.data(), row);
    xlsLabels += Record(0x00FD, label);
  }
  const std::string xlsSst =
      Record(0x00FC, std::string("\x01\0\0\0\x01\0\0\0\x40\x1F\x00", 11) + std::string(8000, 'x'));
  const std::string everyColumn =
      "<cols><col min=\"1\" max=\"16384\" width=\"3\"/></cols><sheetData/>";
  const std::string sameMerges =
      "<sheetData/><mergeCells>" + Repeated("<mergeCell ref=\"A1:B2\"/>", 200000) + "</mergeCells>";
  auto sharing = [](const std::string& body) {
    std::vector<test::TXlsxSheet> sheets;
    for (int i = 0; i < 1023; ++i)
      sheets.push_back({"S" + std::to_string(i), "worksheets/one.xml", i == 0 ? body : ""});
    return XlsxBook(sheets);
  };
  std::vector<test::TXlsxSheet> ownParts;
  for (int i = 0; i < 6; ++i)
    ownParts.push_back(
        {"S" + std::to_string(i), "worksheets/s" + std::to_string(i) + ".xml", sameMerges});
  // Every sheet begins at a BOF of its own, all of them nested in the
  // first: each would read the filler and the ends of all the others.
  const std::string sheetStart =
      Record(0x0809, std::string("\x00\x06\x10\x00", 4) + std::string(12, '\0'));
  const std::string nested = Repeated(sheetStart, 1023) +
                             Repeated(Record(0x0201, std::string(6, '\0')), 20000) +
                             Repeated(Record(0x000A, ""), 1023);
  const auto atNestedBof = [&](size_t i, size_t globals) {
    return globals + i * sheetStart.size();
  };
  // The first sheet names the globals' own BOF.
  const std::string inGlobals = sheetStart + Record(0x000A, "");
  TXlsLimits fewLines;
  fewLines.Lines = 10;
  TXlsLimits fewBytes;
  fewBytes.BookBytes = 500;

  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Said;  // after the file's name
    TXlsLimits Limits;
  };
  const TCase cases[] = {
      {"an 8 MiB shared string named by 20,000 cells (.xlsx)",
       XlsxBook({{"S", "worksheets/sheet1.xml", namingRows}}, "<si><t>" + longString + "</t></si>"),
       " не принята: в ней больше 134217728 байт текста в ячейках",
       {}},
      {"an 8,000-byte shared string named by 20,000 cells (.xls)",
       OneSheetXls(xlsSst, xlsLabels),
       " не принята: в ней больше 134217728 байт текста в ячейках",
       {}},
      {"1,023 sheets of one part that describes every column",
       sharing(everyColumn),
       " повреждена: листы \"S0\" и \"S1\" указывают на одну часть \"xl/worksheets/one.xml\"",
       {}},
      {"1,023 sheets of one part of 200,000 merged areas",
       sharing(sameMerges),
       " повреждена: листы \"S0\" и \"S1\" указывают на одну часть \"xl/worksheets/one.xml\"",
       {}},
      {"1,023 sheets that begin inside one nested substream (.xls)",
       SheetsXls(1023, atNestedBof, nested),
       " повреждена: листы \"S0\" и \"S1\" занимают одни и те же записи потока книги",
       {}},
      {"a sheet that begins among the globals (.xls)",
       SheetsXls(
           2, [](size_t i, size_t globals) { return i == 0 ? 0 : globals; }, inGlobals),
       " повреждена: лист \"S0\" начинается среди общих записей книги",
       {}},
      {"sheets of 200,000 merged areas each",
       XlsxBook(ownParts),
       " не принята: в ней больше 1000000 объединенных областей",
       {}},
      {"rows described one by one",
       MinimalXlsx("<sheetData>" + Repeated("<row hidden=\"1\"/>", 11) + "</sheetData>"),
       " не принята: в ней больше 10 описаний строк и столбцов", fewLines},
      {"column ranges one by one",
       MinimalXlsx("<cols>" + Repeated("<col min=\"1\" max=\"1\" hidden=\"1\"/>", 4) + "</cols>" +
                   "<sheetData>" + Repeated("<row hidden=\"1\"/>", 7) + "</sheetData>"),
       " не принята: в ней больше 10 описаний строк и столбцов", fewLines},
      {"parts that unpack to more than the book may", MinimalXlsx("<sheetData/>"),
       " не принята: в ней больше 500 байт во всех частях", fewBytes},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_LT(c.Bytes.size(), size_t{1} << 20);
    EXPECT_EQ(RefusalOf<EFormatError>([&] { ReadXlsBook(c.Bytes, "crafted.xlsx", c.Limits); }),
              "Книга Excel \"crafted.xlsx\"" + c.Said);
  }
}

// Sheets whose substreams lie in another order than the sheets are listed
// are each read from their own, and keep the order of the list.
TEST(XlsBookTest, SheetsListedOutOfTheStreamsOrderReadTheirOwnCells) {
  const auto sheet = [](double value) {
    std::string number(14, '\0');
    std::memcpy(number.data() + 6, &value, sizeof value);
    return Record(0x0809, std::string("\x00\x06\x10\x00", 4) + std::string(12, '\0')) +
           Record(0x0203, number) + Record(0x000A, "");
  };
  const std::string second = sheet(2), first = sheet(1);
  const TXlsBook book = ReadXlsBook(
      SheetsXls(
          2, [&](size_t i, size_t globals) { return i == 0 ? globals + second.size() : globals; },
          second + first),
      "order.xls");
  ASSERT_EQ(book.Sheets.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(book.Sheets[i].Name, "S" + std::to_string(i));
    ASSERT_EQ(book.Sheets[i].Cells().size(), 1u);
    EXPECT_EQ(book.Sheets[i].Cells()[0].Value.Number, static_cast<double>(i + 1));
  }
}

// The same limits let a book through that holds just as much: a long shared
// string in a few cells, merged areas and column ranges given once each.
TEST(XlsBookTest, ALongStringInAFewCellsAndWholeColumnRangesAreRead) {
  const TXlsBook book =
      ReadXlsBook(XlsxBook({{"S", "worksheets/sheet1.xml",
                             "<cols><col min=\"1\" max=\"16384\" hidden=\"1\"/><col min=\"3\" "
                             "max=\"4\" width=\"20\"/></cols>"
                             "<sheetData>" +
                                 Repeated("<row><c t=\"s\"><v>0</v></c></row>", 15) +
                                 "</sheetData>"
                                 "<mergeCells><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>"}},
                           "<si><t>" + std::string(8 << 20, 'x') + "</t></si>"),
                  "long.xlsx");
  const TXlsSheet& s = book.Sheets.at(0);
  EXPECT_EQ(s.Cells().size(), 15u);
  EXPECT_EQ(s.FindCell(14, 0)->Value.Text.size(), size_t{8} << 20);
  ASSERT_EQ(s.ColumnRanges().size(), 3u);
  EXPECT_TRUE(s.IsColumnHidden(16383));
  EXPECT_FALSE(s.IsColumnHidden(3));
  EXPECT_EQ(s.Column(3)->Width, 20);
  EXPECT_EQ(s.Merges.size(), 1u);
}

// Columns are described as ranges; a later description of a column
// replaces an earlier one, whatever part of a range it covers.
TEST(XlsBookTest, ALaterColumnDescriptionReplacesWhatItCovers) {
  struct TSet {
    uint32_t First, Last;
    double Width;
  };
  struct TCase {
    const char* Name;
    std::vector<TSet> Sets;
    std::vector<std::tuple<uint32_t, uint32_t, double>> Ranges;
  };
  const TCase cases[] = {
      {"apart", {{0, 1, 5}, {4, 4, 6}}, {{0, 1, 5}, {4, 4, 6}}},
      {"inside another", {{0, 16383, 1}, {5, 9, 2}}, {{0, 4, 1}, {5, 9, 2}, {10, 16383, 1}}},
      {"over its start", {{3, 8, 1}, {0, 4, 2}}, {{0, 4, 2}, {5, 8, 1}}},
      {"over its end", {{3, 8, 1}, {6, 10, 2}}, {{3, 5, 1}, {6, 10, 2}}},
      {"over several",
       {{0, 1, 1}, {2, 3, 2}, {5, 6, 3}, {1, 5, 4}},
       {{0, 0, 1}, {1, 5, 4}, {6, 6, 3}}},
      {"the same again", {{2, 2, 1}, {2, 2, 2}}, {{2, 2, 2}}},
      {"from the first column", {{0, 3, 1}, {0, 0, 2}}, {{0, 0, 2}, {1, 3, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsSheet sheet;
    for (const TSet& set : c.Sets) sheet.SetColumns(set.First, set.Last, {set.Width, false});
    std::vector<std::tuple<uint32_t, uint32_t, double>> ranges;
    for (const TXlsColumnRange& range : sheet.ColumnRanges())
      ranges.emplace_back(range.First, range.Last, range.Info.Width);
    EXPECT_EQ(ranges, c.Ranges);
    for (const auto& [first, last, width] : c.Ranges) {
      EXPECT_EQ(sheet.Column(first)->Width, width);
      EXPECT_EQ(sheet.Column(last)->Width, width);
    }
  }
  TXlsSheet sheet;
  sheet.SetColumns(2, 3, {1, true});
  EXPECT_EQ(sheet.Column(1), nullptr);
  EXPECT_EQ(sheet.Column(4), nullptr);
  EXPECT_TRUE(sheet.IsColumnHidden(3));
}

// A merged area given more than once is one area; areas that overlap
// leave it open which cell a value belongs to and refuse the workbook, in
// both formats. Areas side by side or one above the other are fine.
TEST(XlsBookTest, RepeatedMergedAreasCountOnceAndOverlappingOnesAreRefused) {
  auto xlsx = [](const std::vector<std::string>& refs) {
    std::string merges;
    for (const std::string& ref : refs) merges += "<mergeCell ref=\"" + ref + "\"/>";
    return MinimalXlsx("<sheetData/><mergeCells>" + merges + "</mergeCells>");
  };
  auto xls = [](const std::vector<TXlsRect>& areas) {
    std::string data(2, '\0');
    PutLE16(data.data(), static_cast<uint16_t>(areas.size()));
    for (const TXlsRect& a : areas) {
      std::string area(8, '\0');
      PutLE16(area.data(), static_cast<uint16_t>(a.Top));
      PutLE16(area.data() + 2, static_cast<uint16_t>(a.Bottom));
      PutLE16(area.data() + 4, static_cast<uint16_t>(a.Left));
      PutLE16(area.data() + 6, static_cast<uint16_t>(a.Right));
      data += area;
    }
    return OneSheetXls("", Record(0x00E5, data));
  };
  for (const std::string& bytes :
       {xlsx({"C1:D2", "A1:B2", "C1:D2", "A3:B3", "C1:D2", "E1:E9"}), xls({{2, 0, 3, 1},
                                                                           {0, 0, 1, 1},
                                                                           {2, 0, 3, 1},
                                                                           {0, 2, 1, 2},
                                                                           {2, 0, 3, 1},
                                                                           {4, 0, 4, 8}})}) {
    const TXlsBook book = ReadXlsBook(bytes, "merges");
    EXPECT_EQ(book.Sheets.at(0).Merges,
              (std::vector<TXlsRect>{{2, 0, 3, 1}, {0, 0, 1, 1}, {0, 2, 1, 2}, {4, 0, 4, 8}}));
  }
  const std::pair<std::string, std::string> overlapping[] = {
      {xlsx({"A1:B2", "E1:E5", "B2:C3"}), "A1:B2 и B2:C3"},
      {xlsx({"A1:D1", "B1:B1"}), "A1:D1 и B1:B1"},
      {xlsx({"C1:C9", "A5:E5"}), "C1:C9 и A5:E5"},
      {xls({{0, 0, 1, 1}, {1, 1, 2, 2}}), "A1:B2 и B2:C3"},
  };
  for (const auto& [bytes, areas] : overlapping) {
    SCOPED_TRACE(areas);
    EXPECT_EQ(RefusalOf<EFormatError>([&] { ReadXlsBook(bytes, "overlap"); }),
              "Книга Excel \"overlap\" повреждена: на листе \"S\" объединенные области " + areas +
                  " перекрываются");
  }
}

}  // namespace
}  // namespace tarq
