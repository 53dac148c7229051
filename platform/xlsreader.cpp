/*
 * Reads a BIFF8 workbook from the workbook stream of a compound file into a TXlsBook. The stream
 * is a run of records, each a 16-bit id and length followed by its data. Next cuts the records out
 * and joins the CONTINUE records of those that carry strings. Parse reads in a fixed order.
 * ReadGlobals first collects fonts, XFs, number formats, the palette, the date mode, shared
 * strings and sheet positions, and these become the book's formats before any sheet is read.
 * ReadSheet then reads each sheet's substream in stream order, with one TXlsBudget counting
 * throughout, and any damage raises EFormatError naming the file.
 */
#include "platform/xlsreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/codepage.h"
#include "platform/compoundfile.h"
#include "platform/endian.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// Record identifiers of BIFF8.
enum : uint16_t {
  // Only the records named here are read; every other id is skipped.
  rtFormula = 0x0006, rtEof = 0x000A, rtDateMode = 0x0022, rtFilePass = 0x002F,
  rtFont = 0x0031, rtContinue = 0x003C, rtDefColWidth = 0x0055, rtColInfo = 0x007D,
  rtBoundSheet = 0x0085, rtPalette = 0x0092, rtStandardWidth = 0x0099, rtMulRk = 0x00BD,
  rtMulBlank = 0x00BE, rtRString = 0x00D6, rtXf = 0x00E0, rtMergedCells = 0x00E5,
  rtSst = 0x00FC, rtLabelSst = 0x00FD, rtDimension = 0x0200, rtBlank = 0x0201,
  rtNumber = 0x0203, rtLabel = 0x0204, rtBoolErr = 0x0205, rtString = 0x0207,
  rtRow = 0x0208, rtDefaultRowHeight = 0x0225, rtRk = 0x027E, rtFormat = 0x041E,
  rtBof = 0x0809,
};

// One record with the CONTINUE records that follow it joined on; Breaks are
// the offsets in Data where each continuation began (strings restate their
// width flag there).
struct TRecord {
  uint16_t Id = 0;
  size_t Offset = 0;  // of the header in the stream
  std::string_view Data;
  std::string Joined;  // owns Data when continuations were joined
  // Ascending offsets within Data, each marking the first byte taken from a joined CONTINUE.
  std::vector<size_t> Breaks;
};

// Holds the state of one parse: a view of the stream, which must outlive the parser, what the
// globals gave, and the book being built.
class TXlsParser {
 public:
  TXlsParser(std::string_view stream, const std::string& source, const TXlsLimits& limits)
      : stream_(stream), source_(source), budget_(source, limits) {}

  TXlsBook Parse();

 private:
  // Every structural fault ends here, so all messages name the file with one shared prefix.
  [[noreturn]] void Fail(const std::string& why) const {
    throw EFormatError("Книга Excel \"" + source_ + "\" повреждена: " + why);
  }
  // The record at pos, with its continuations; pos moves past them all.
  TRecord Next(size_t& pos) const;
  // The bounds check made before each read; size is counted from the start of Data.
  void Need(const TRecord& r, size_t size) const {
    if (r.Data.size() < size) Fail("запись короче своего содержимого");
  }

  // A string of cch characters at pos: a width flag byte, then the
  // characters; optional rich-text runs and phonetic data are skipped when
  // `extended`. Continuation breaks inside the characters bring a new flag.
  std::string ReadString(const TRecord& r, size_t& pos, size_t cch, bool extended) const;
  // One length byte, then the string.
  std::string ShortString(const TRecord& r, size_t pos) const {
    Need(r, pos + 1);
    pos += 1;
    return ReadString(r, pos, static_cast<uint8_t>(r.Data[pos - 1]), false);
  }
  // A two-byte character count, then the string; pos moves past both.
  std::string LongString(const TRecord& r, size_t& pos) const {
    Need(r, pos + 2);
    const size_t cch = GetLE16(r.Data.data() + pos);
    pos += 2;
    return ReadString(r, pos, cch, false);
  }

  // Turns a BIFF colour index into RGB, using fallback for indices the palettes do not cover.
  uint32_t Color(uint16_t index, uint32_t fallback) const;
  // Both return where their substream ended.
  size_t ReadGlobals();
  size_t ReadSheet(TXlsSheet& sheet, size_t offset);
  // Raises for a cell beyond 65,536 rows or 256 columns.
  void CheckCell(uint32_t row, uint32_t column) const;
  void AddNumber(TXlsSheet& sheet, uint32_t row, uint32_t column, uint32_t xf, double value);
  // The cell's text is counted against the budget before the cell is stored.
  void AddCell(TXlsSheet& sheet, TXlsCell cell) {
    budget_.CountCell(sheet, cell.Value.Text.size());
    sheet.AddCell(std::move(cell));
  }

  std::string_view stream_;
  std::string source_;
  TXlsBudget budget_;
  TXlsBook book_;
  // Set by DATEMODE; with it, AddNumber shifts dates by 1462 days.
  bool date1904_ = false;
  // Starts as the default palette; a PALETTE record overwrites entries from the first one onward.
  std::array<uint32_t, 56> palette_ = kXlsDefaultPalette;
  struct TRawFont {
    TXlsFont Font;
    // The colour index as stored. It is resolved in Parse once all globals, the palette included,
    // have been read.
    uint16_t Color = 0x7FFF;
  };
  std::vector<TRawFont> fonts_;
  // XF fields kept raw for the same reason, to be resolved in Parse.
  struct TRawXf {
    uint16_t Font = 0, NumberFormat = 0, Flags = 0;
    uint8_t Align = 0, Rotation = 0, Indent = 0;
    uint16_t Lines = 0, SideColors = 0;
    uint32_t Diagonal = 0;
    uint16_t Fill = 0;
  };
  std::vector<TRawXf> xfs_;
  // Parallel to xfs_: whether each XF's number format shows a date.
  std::vector<bool> xfIsDate_;
  // Custom number formats by their index; a later FORMAT with the same index replaces the earlier
  // one.
  std::map<uint16_t, std::string> formats_;
  std::vector<std::string> sst_;
  struct TSheetRef {
    std::string Name;
    uint32_t Offset;
    bool Visible;
  };
  // Worksheets only, in BOUNDSHEET order, which becomes the order of book_.Sheets.
  std::vector<TSheetRef> sheets_;
};

// Each record is a 4-byte header (id, then data length, both little-endian 16-bit words) followed
// by its data. A header or data that runs past the stream raises.
TRecord TXlsParser::Next(size_t& pos) const {
  auto header = [this](size_t at, uint16_t& id, size_t& len) {
    if (at + 4 > stream_.size()) Fail("поток книги обрезан");
    id = GetLE16(stream_.data() + at);
    len = GetLE16(stream_.data() + at + 2);
    if (at + 4 + len > stream_.size()) Fail("поток книги обрезан");
  };
  TRecord r;
  size_t len = 0;
  r.Offset = pos;
  header(pos, r.Id, len);
  r.Data = stream_.substr(pos + 4, len);
  pos += 4 + len;
  // Only records whose content may run on are joined; a CONTINUE after any
  // other belongs to something this reader skips (drawings, notes).
  if (r.Id != rtSst && r.Id != rtString && r.Id != rtLabel && r.Id != rtRString) return r;
  // Continuations are gathered while the next header is CONTINUE. Joined copies the first record
  // only once there is something to join, so records without continuations are not copied.
  // Example: a record of 100 bytes and a CONTINUE of 50 give 150 bytes of Data with Breaks {100}.
  while (pos + 4 <= stream_.size() && GetLE16(stream_.data() + pos) == rtContinue) {
    uint16_t id = 0;
    header(pos, id, len);
    if (r.Joined.empty()) r.Joined.assign(r.Data);
    r.Breaks.push_back(r.Joined.size());
    r.Joined.append(stream_.substr(pos + 4, len));
    pos += 4 + len;
  }
  // Data is pointed at Joined only after all the appends, which could have moved its buffer.
  if (!r.Joined.empty()) r.Data = r.Joined;
  return r;
}

std::string TXlsParser::ReadString(const TRecord& r, size_t& pos, size_t cch,
                                   bool extended) const {
  Need(r, pos + 1);
  // Bit 0 of the flags means 16-bit characters when set, one byte each when clear.
  const uint8_t flags = static_cast<uint8_t>(r.Data[pos++]);
  bool wide = flags & 0x01;
  size_t runs = 0, phonetic = 0;
  // Bit 3 brings a count of rich-text runs (4 bytes each) and bit 2 a byte size of phonetic data;
  // both are skipped after the characters.
  if (extended && (flags & 0x08)) {
    Need(r, pos + 2);
    runs = GetLE16(r.Data.data() + pos);
    pos += 2;
  }
  if (extended && (flags & 0x04)) {
    Need(r, pos + 4);
    phonetic = GetLE32(r.Data.data() + pos);
    pos += 4;
  }
  std::string text;
  size_t breakIndex = 0;
  // A break right where the characters begin restates their width; one
  // before it fell inside the header and does not.
  while (breakIndex < r.Breaks.size() && r.Breaks[breakIndex] < pos) ++breakIndex;
  // A high surrogate waits here for the unit after it.
  char16_t high = 0;
  for (size_t i = 0; i < cch; ++i) {
    // Each CONTINUE that falls inside the characters begins with a fresh flag byte, so one string
    // may switch between one- and two-byte units.
    if (breakIndex < r.Breaks.size() && pos == r.Breaks[breakIndex]) {
      // The characters run on in the next CONTINUE, which restates the width.
      Need(r, pos + 1);
      wide = r.Data[pos++] & 0x01;
      ++breakIndex;
    }
    char16_t unit;
    if (wide) {
      Need(r, pos + 2);
      unit = GetLE16(r.Data.data() + pos);
      pos += 2;
    } else {
      Need(r, pos + 1);
      unit = static_cast<uint8_t>(r.Data[pos++]);
    }
    // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low
    // surrogate with no high one before it becomes '?'.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF && high != 0) {
      Utf8Append(text, 0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00));
    } else {
      Utf8Append(text, unit >= 0xD800 && unit <= 0xDFFF ? U'?' : unit);
    }
    high = 0;
  }
  // The runs and phonetic data are skipped unread as one block. r.Data.size() - pos cannot wrap,
  // because every read before checked pos against the size.
  const size_t tail = runs * 4 + phonetic;
  if (tail > r.Data.size() - pos) Fail("оформление строки выходит за пределы своей записи");
  pos += tail;
  return text;
}

// Indices below 8 take the first eight default entries, which no PALETTE record changes. Indices
// 8..63 take palette entry index - 8, and 0x41 gives white. Any other index gives fallback.
uint32_t TXlsParser::Color(uint16_t index, uint32_t fallback) const {
  if (index < 8) return kXlsDefaultPalette[index];
  if (index < 64) return palette_[index - 8];
  if (index == 0x41) return 0xFFFFFF;  // the system's window background
  return fallback;                     // the window text and automatic colours
}

size_t TXlsParser::ReadGlobals() {
  size_t pos = 0;
  // The globals substream must open with a BOF of at least 4 bytes, and only the version word
  // 0x0600 is read; other versions are refused as an earlier format.
  TRecord bof = Next(pos);
  if (bof.Id != rtBof || bof.Data.size() < 4) Fail("поток книги не начинается с записи BOF");
  if (GetLE16(bof.Data.data()) != 0x0600)
    throw EFormatError("Книга Excel \"" + source_ +
                       "\" записана в формате более ранней версии, чем Excel 97");
  for (;;) {
    // Running off the end before EOF means the stream is cut short.
    if (pos >= stream_.size()) Fail("поток книги обрезан");
    TRecord r = Next(pos);
    const char* d = r.Data.data();
    switch (r.Id) {
      case rtEof:
        return pos;
      // A FILEPASS record refuses the workbook with its own message.
      case rtFilePass:
        throw EFormatError("Книга Excel \"" + source_ + "\" защищена паролем");
      case rtDateMode:
        Need(r, 2);
        // Only the value 1 selects the 1904 date system.
        date1904_ = GetLE16(d) == 1;
        break;
      case rtFont: {
        Need(r, 15);
        TRawFont f;
        // Height in twentieths of a point: 200 gives 10 points. A weight of 700 and above counts
        // as bold.
        f.Font.Size = GetLE16(d) / 20.0;
        const uint16_t flags = GetLE16(d + 2);
        f.Font.Italic = flags & 0x02;
        f.Font.StrikeOut = flags & 0x08;
        f.Color = GetLE16(d + 4);
        f.Font.Bold = GetLE16(d + 6) >= 700;
        f.Font.Underline = d[10] != 0;
        f.Font.Charset = static_cast<uint8_t>(d[12]);
        f.Font.Name = ShortString(r, 14);
        // Checked before the push, so the count is of the fonts already taken.
        budget_.CheckFormats("шрифтов", fonts_.size());
        fonts_.push_back(std::move(f));
        break;
      }
      case rtFormat: {
        Need(r, 2);
        size_t at = 2;
        // A repeated index replaces its entry without growing the map, so the count is of distinct
        // indices.
        budget_.CheckFormats("числовых форматов", formats_.size());
        formats_[GetLE16(d)] = LongString(r, at);
        break;
      }
      case rtXf: {
        Need(r, 20);
        TRawXf x;
        x.Font = GetLE16(d);
        x.NumberFormat = GetLE16(d + 2);
        x.Flags = GetLE16(d + 4);
        x.Align = static_cast<uint8_t>(d[6]);
        x.Rotation = static_cast<uint8_t>(d[7]);
        // Only the low four bits of this byte are the indent.
        x.Indent = static_cast<uint8_t>(d[8]) & 0x0F;
        x.Lines = GetLE16(d + 10);
        x.SideColors = GetLE16(d + 12);
        x.Diagonal = GetLE32(d + 14);
        x.Fill = GetLE16(d + 18);
        budget_.CheckFormats("форматов ячеек", xfs_.size());
        xfs_.push_back(x);
        break;
      }
      case rtPalette: {
        Need(r, 2);
        const size_t count = GetLE16(d);
        // Each entry takes 4 bytes: red, green and blue, with the fourth byte not read. Entries
        // beyond the 56 of the palette are ignored.
        Need(r, 2 + 4 * count);
        for (size_t i = 0; i < count && i < palette_.size(); ++i) {
          const auto* c = reinterpret_cast<const uint8_t*>(d + 2 + 4 * i);
          palette_[i] = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
        }
        break;
      }
      case rtBoundSheet: {
        Need(r, 8);
        const uint8_t type = static_cast<uint8_t>(d[5]);
        // Bits 0..1 of byte 4 are the hidden state, 0 meaning visible. Byte 5 is the sheet type,
        // and only type 0 is kept.
        TSheetRef sheet{ShortString(r, 6), GetLE32(d), (d[4] & 0x03) == 0};
        if (type == 0) {  // charts and macros hold no cells
          budget_.CheckSheets(sheets_.size());
          sheets_.push_back(std::move(sheet));
        }
        break;
      }
      case rtSst: {
        Need(r, 8);
        // The first four bytes are not read; the count at 4 is of unique strings.
        const uint32_t unique = GetLE32(d + 4);
        // Every string takes at least three bytes: no more can be there.
        sst_.reserve(std::min<size_t>(unique, r.Data.size() / 3));
        size_t at = 8;
        // Each string is a 2-byte count followed by an extended string. Reaching the end of the
        // record before the claimed count raises.
        for (uint32_t i = 0; i < unique; ++i) {
          if (at >= r.Data.size()) Fail("общих строк меньше, чем заявлено");
          Need(r, at + 2);
          const size_t cch = GetLE16(d + at);
          at += 2;
          budget_.CheckStrings(sst_.size());
          sst_.push_back(ReadString(r, at, cch, true));
        }
        break;
      }
      default:
        break;
    }
  }
}

void TXlsParser::CheckCell(uint32_t row, uint32_t column) const {
  if (row >= kBiff8MaxRows || column >= kBiff8MaxColumns)
    Fail("ячейка лежит за последней строкой или последним столбцом листа");
}

void TXlsParser::AddNumber(TXlsSheet& sheet, uint32_t row, uint32_t column, uint32_t xf,
                           double value) {
  CheckCell(row, column);
  TXlsCell cell{row, column, xf, {}};
  // A date needs a known XF whose format shows a date and a finite value; NaN and infinity stay
  // plain numbers.
  const bool date = xf < xfIsDate_.size() && xfIsDate_[xf] && std::isfinite(value);
  cell.Value.Kind = date ? TXlsValueKind::Date : TXlsValueKind::Number;
  // In the 1904 system the serial 100 becomes 1562.
  cell.Value.Number = date && date1904_ ? value + 1462 : value;
  AddCell(sheet, std::move(cell));
}

// With bit 1 set, the upper 30 bits are a signed integer. With it clear, they are the upper 30
// bits of a double whose other 34 bits are zero. Bit 0 set then divides by 100. Example: rk 1183
// has both bits set, and 1183 >> 2 = 295 gives 2.95.
double RkValue(uint32_t rk) {
  double value;
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = uint64_t{rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) ? value / 100 : value;
}

// Maps a BIFF error code to its shown name; unknown codes become "#ERROR!".
std::string ErrorName(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERROR!";
  }
}

size_t TXlsParser::ReadSheet(TXlsSheet& sheet, size_t pos) {
  TRecord bof = Next(pos);
  // The sheet's offset must land on a BIFF8 BOF; anything else means BOUNDSHEET pointed elsewhere.
  if (bof.Id != rtBof || bof.Data.size() < 4 || GetLE16(bof.Data.data()) != 0x0600)
    Fail("лист \"" + sheet.Name + "\" начинается не там, где указано в книге");
  int depth = 0;  // charts embedded in the sheet bring substreams of their own
  // A formula's text result comes in the STRING record after it.
  std::optional<TXlsCell> pending;
  for (;;) {
    if (pos >= stream_.size()) Fail("лист \"" + sheet.Name + "\" обрезан");
    TRecord r = Next(pos);
    const char* d = r.Data.data();
    // A nested BOF opens an embedded substream, and its records are skipped up to its own EOF.
    if (r.Id == rtBof) {
      ++depth;
      continue;
    }
    if (r.Id == rtEof) {
      // The EOF at depth 0 closes the sheet. A formula still waiting for its STRING is stored as
      // it is.
      if (depth-- == 0) {
        if (pending) AddCell(sheet, std::move(*pending));
        break;
      }
      continue;
    }
    if (depth > 0) continue;
    // Any record other than STRING means the waiting formula's text will not come, so it is stored
    // with empty text.
    if (pending && r.Id != rtString) {
      AddCell(sheet, std::move(*pending));
      pending.reset();
    }
    // Row, column and XF index lead every single-cell record.
    auto header = [&](uint32_t& row, uint32_t& column, uint32_t& xf) {
      Need(r, 6);
      row = GetLE16(d);
      column = GetLE16(d + 2);
      xf = GetLE16(d + 4);
      CheckCell(row, column);
    };
    uint32_t row = 0, column = 0, xf = 0;
    switch (r.Id) {
      case rtDimension: {
        Need(r, 12);
        // Only checked: a claimed last row or column beyond a BIFF8 sheet refuses it. Nothing from
        // this record is kept.
        const uint32_t lastRow = GetLE32(d + 4), lastColumn = GetLE16(d + 10);
        if (lastRow > kBiff8MaxRows || lastColumn > kBiff8MaxColumns)
          Fail("лист \"" + sheet.Name + "\" заявляет " + std::to_string(lastRow) + " строк и " +
               std::to_string(lastColumn) + " столбцов, больше, чем может быть у листа");
        break;
      }
      // DEFCOLWIDTH gives whole characters and STANDARDWIDTH 1/256 of a character; whichever comes
      // later wins.
      case rtDefColWidth:
        Need(r, 2);
        sheet.DefaultColumnWidth = GetLE16(d);
        break;
      case rtStandardWidth:
        Need(r, 2);
        sheet.DefaultColumnWidth = GetLE16(d) / 256.0;
        break;
      case rtDefaultRowHeight:
        Need(r, 4);
        // Height at offset 2 in twentieths of a point: 255 gives 12.75.
        sheet.DefaultRowHeight = GetLE16(d + 2) / 20.0;
        break;
      case rtColInfo: {
        Need(r, 10);
        const uint32_t first = GetLE16(d);
        // The last column is clipped to 255, so a range 0..65535 becomes 0..255, and a range
        // starting at 256 or later is dropped.
        const uint32_t last = std::min<uint32_t>(GetLE16(d + 2), kBiff8MaxColumns - 1);
        if (first > last) break;  // 256 and beyond: nothing a sheet can show
        // Width in 1/256 of a character, so 2560 gives 10. Bit 0 of the options marks the columns
        // hidden.
        const TXlsColumn info{GetLE16(d + 4) / 256.0, (GetLE16(d + 8) & 0x01) != 0};
        budget_.CountLine();
        sheet.SetColumns(first, last, info);
        break;
      }
      case rtRow: {
        Need(r, 16);
        row = GetLE16(d);
        CheckCell(row, 0);
        // The low 15 bits of the height are in twentieths of a point, and flag 0x20 hides the row.
        // A later ROW for the same row replaces the earlier one, yet each one counts against
        // Lines.
        const uint32_t flags = GetLE32(d + 12);
        budget_.CountLine();
        sheet.Rows[row] = {(GetLE16(d + 6) & 0x7FFF) / 20.0, (flags & 0x20) != 0};
        break;
      }
      case rtBlank:
        header(row, column, xf);
        AddCell(sheet, {row, column, xf, {}});
        break;
      case rtNumber:
        header(row, column, xf);
        Need(r, 14);
        double value;
        std::memcpy(&value, d + 6, sizeof value);
        AddNumber(sheet, row, column, xf, value);
        break;
      case rtRk:
        header(row, column, xf);
        Need(r, 10);
        AddNumber(sheet, row, column, xf, RkValue(GetLE32(d + 6)));
        break;
      case rtMulRk:
      case rtMulBlank: {
        // Layout: row, first column, the items, then the last column in the final 2 bytes. The
        // item count comes from the size, and both the size and the last column must agree with
        // it. Example: a MULBLANK of 12 bytes holds (12 - 6) / 2 = 3 items, and its last word must
        // be first + 2.
        Need(r, 6);
        row = GetLE16(d);
        const uint32_t first = GetLE16(d + 2);
        const size_t item = r.Id == rtMulRk ? 6 : 2;
        const size_t count = (r.Data.size() - 6) / item;
        if (r.Data.size() != 6 + count * item ||
            GetLE16(d + r.Data.size() - 2) != first + count - 1)
          Fail("запись нескольких ячеек не совпадает со своим диапазоном столбцов");
        for (size_t i = 0; i < count; ++i) {
          const char* p = d + 4 + i * item;
          column = static_cast<uint32_t>(first + i);
          CheckCell(row, column);
          // Each MULRK item is an XF index followed by an RK value.
          if (r.Id == rtMulRk)
            AddNumber(sheet, row, column, GetLE16(p), RkValue(GetLE32(p + 2)));
          else
            AddCell(sheet, {row, column, GetLE16(p), {}});
        }
        break;
      }
      case rtLabelSst: {
        header(row, column, xf);
        Need(r, 10);
        const uint32_t index = GetLE32(d + 6);
        if (index >= sst_.size()) Fail("ячейка ссылается на общую строку, которой нет");
        // Counted with its text before the text is copied.
        budget_.CountCell(sheet, sst_[index].size());
        // sheet.AddCell is called directly, not the member AddCell, so the cell is not counted
        // twice.
        sheet.AddCell({row, column, xf, {TXlsValueKind::Text, 0, sst_[index]}});
        break;
      }
      // LABEL and RSTRING both hold their string at 6; what follows it in an RSTRING is not read.
      case rtLabel:
      case rtRString: {
        header(row, column, xf);
        size_t at = 6;
        AddCell(sheet, {row, column, xf, {TXlsValueKind::Text, 0, LongString(r, at)}});
        break;
      }
      case rtBoolErr: {
        header(row, column, xf);
        Need(r, 8);
        const uint8_t value = static_cast<uint8_t>(d[6]);
        // Byte 7 tells an error (nonzero) from a boolean; byte 6 holds the code or the value.
        if (d[7] != 0)
          AddCell(sheet, {row, column, xf, {TXlsValueKind::Error, 0, ErrorName(value)}});
        else
          AddCell(sheet, {row, column, xf, {TXlsValueKind::Boolean, value != 0 ? 1.0 : 0.0, {}}});
        break;
      }
      case rtFormula: {
        header(row, column, xf);
        Need(r, 14);
        // Of the 8 result bytes at 6, when the last two are 0xFF the bytes are not a double but a
        // typed result whose kind is in the first byte.
        const auto* v = reinterpret_cast<const uint8_t*>(d + 6);
        if (v[6] == 0xFF && v[7] == 0xFF) {
          TXlsValue value;
          switch (v[0]) {
            case 0: value.Kind = TXlsValueKind::Text; break;  // the STRING record follows
            case 1: value = {TXlsValueKind::Boolean, v[2] != 0 ? 1.0 : 0.0, {}}; break;
            case 2: value = {TXlsValueKind::Error, 0, ErrorName(v[2])}; break;
            default: break;  // an empty text
          }
          // A text result waits in pending for the STRING record, and the other results are stored
          // at once. Kinds other than 0..2 leave the value Empty.
          if (v[0] == 0)
            pending = TXlsCell{row, column, xf, value};
          else
            AddCell(sheet, {row, column, xf, value});
        } else {
          double number;
          std::memcpy(&number, v, sizeof number);
          AddNumber(sheet, row, column, xf, number);
        }
        break;
      }
      case rtString:
        // A STRING with no formula waiting is ignored.
        if (pending) {
          size_t at = 0;
          pending->Value.Text = LongString(r, at);
          AddCell(sheet, std::move(*pending));
          pending.reset();
        }
        break;
      case rtMergedCells: {
        Need(r, 2);
        const size_t count = GetLE16(d);
        Need(r, 2 + 8 * count);
        for (size_t i = 0; i < count; ++i) {
          const char* p = d + 2 + 8 * i;
          // Each area is stored as first row, last row, first column, last column, while TXlsRect
          // takes left, top, right and bottom, hence this order.
          const TXlsRect area{GetLE16(p + 4), GetLE16(p), GetLE16(p + 6), GetLE16(p + 2)};
          if (area.Left > area.Right || area.Top > area.Bottom)
            Fail("объединенная область перевернута");
          // Only the far corner is checked; the check above keeps the near corner from lying past
          // it.
          CheckCell(area.Bottom, area.Right);
          budget_.CountMerge();
          sheet.Merges.push_back(area);
        }
        break;
      }
      default:
        break;
    }
  }
  // An overlap found by Seal is raised again as a damaged-workbook message naming the file.
  try {
    sheet.Seal();
  } catch (const EFormatError& e) {
    Fail(e.Message());
  }
  return pos;
}

TXlsBook TXlsParser::Parse() {
  const size_t globalsEnd = ReadGlobals();
  xfIsDate_.reserve(xfs_.size());
  // With any XF records the default format is dropped, so Formats[i] is XF i and xfIsDate_ lines
  // up with it. A file without XFs keeps the single default.
  if (!xfs_.empty()) book_.Formats.clear();
  for (const TRawXf& x : xfs_) {
    TXlsFormat f;
    // Font index 4 does not exist in BIFF: the fourth font in the file is 5.
    const size_t fontIndex = x.Font >= 4 ? x.Font - 1u : x.Font;
    if (fontIndex < fonts_.size()) {
      f.Font = fonts_[fontIndex].Font;
      // The colour is resolved now that the palette is final; indices with no entry become black.
      f.Font.Color = Color(fonts_[fontIndex].Color, 0x000000);
    }
    auto custom = formats_.find(x.NumberFormat);
    f.NumberFormat = custom != formats_.end() ? custom->second
                                              : std::string(BuiltinNumberFormat(x.NumberFormat));
    if (f.NumberFormat.empty()) f.NumberFormat = "General";
    // A custom format is judged by its text alone, because 0xFFFF lies in none of the built-in
    // date ranges.
    xfIsDate_.push_back(IsDateNumberFormat(custom != formats_.end() ? 0xFFFF : x.NumberFormat,
                                           f.NumberFormat));
    // Bit 0 of the flags is the lock. In the alignment byte, bits 0..2 are horizontal, bit 3 is
    // wrap and bits 4..6 are vertical.
    f.Locked = x.Flags & 0x0001;
    f.HorzAlign = x.Align & 0x07;
    f.WrapText = x.Align & 0x08;
    f.VertAlign = (x.Align >> 4) & 0x07;
    f.Rotation = x.Rotation;
    f.Indent = x.Indent;
    // The line styles are the four nibbles of Lines (left, right, top, bottom). Their colours are
    // 7-bit indices: left and right in SideColors, top and bottom in the low 14 bits of Diagonal.
    // Unknown indices become black.
    f.Left = {static_cast<uint8_t>(x.Lines & 0x0F), Color(x.SideColors & 0x7F, 0)};
    f.Right = {static_cast<uint8_t>((x.Lines >> 4) & 0x0F), Color((x.SideColors >> 7) & 0x7F, 0)};
    f.Top = {static_cast<uint8_t>((x.Lines >> 8) & 0x0F), Color(x.Diagonal & 0x7F, 0)};
    f.Bottom = {static_cast<uint8_t>((x.Lines >> 12) & 0x0F), Color((x.Diagonal >> 7) & 0x7F, 0)};
    // The top 6 bits give the fill pattern. When there is one, the colour at the low 7 bits of
    // Fill becomes the fill, with unknown indices becoming white.
    const uint32_t pattern = x.Diagonal >> 26;
    if (pattern != 0) f.FillColor = Color(x.Fill & 0x7F, 0xFFFFFF);
    book_.Formats.push_back(std::move(f));
  }
  std::set<uint32_t> offsets;
  for (const TSheetRef& ref : sheets_) {
    // Every offset must lie inside the stream and belong to one sheet only.
    if (ref.Offset >= stream_.size())
      Fail("лист \"" + ref.Name + "\" лежит за пределами потока книги");
    if (!offsets.insert(ref.Offset).second)
      Fail("два листа указывают на одно место в потоке книги");
  }
  // The sheets are read in the order of their substreams, each of which
  // must begin after the one before it ended: a sheet that begins among the
  // records of another (inside a chart embedded in it, say) would read them
  // all again, once for every such sheet.
  std::vector<size_t> order(sheets_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [this](size_t a, size_t b) { return sheets_[a].Offset < sheets_[b].Offset; });
  // read keeps BOUNDSHEET order, so Sheets come out as the book lists them even though they are
  // read by offset.
  std::vector<TXlsSheet> read(sheets_.size());
  size_t end = globalsEnd;
  const TSheetRef* previous = nullptr;
  for (const size_t i : order) {
    const TSheetRef& ref = sheets_[i];
    // end is where the previous substream, or the globals, ended. Example: globals end at 400 and
    // sheets start at 400 and 900; if the first sheet ends at 1000, the second, starting at 900,
    // is refused.
    if (ref.Offset < end)
      Fail(previous != nullptr ? "листы \"" + previous->Name + "\" и \"" + ref.Name +
                                     "\" занимают одни и те же записи потока книги"
                               : "лист \"" + ref.Name + "\" начинается среди общих записей книги");
    TXlsSheet& sheet = read[i];
    sheet.Name = ref.Name;
    sheet.Visible = ref.Visible;
    end = ReadSheet(sheet, ref.Offset);
    previous = &ref;
  }
  book_.Sheets = std::move(read);
  // book_ is moved out, so Parse is called once per parser.
  return std::move(book_);
}

}  // namespace

TXlsBook ReadXlsWorkbook(std::string_view bytes, const std::string& sourceName,
                         const TXlsLimits& limits) {
  TCompoundFileReader file(bytes, sourceName);
  // Workbook is the BIFF8 stream name; a file with only Book holds an older format and is refused.
  const char* name = file.HasStream("Workbook") ? "Workbook" : "Book";
  if (!file.HasStream(name))
    throw EFormatError("В книге Excel \"" + sourceName + "\" нет потока книги");
  if (std::string_view(name) == "Book")
    throw EFormatError("Книга Excel \"" + sourceName +
                       "\" записана в формате более ранней версии, чем Excel 97");
  const std::string stream = file.ReadStream(name);
  // A temporary budget checks only the stream's size. The parser starts its own budget from the
  // same limits for everything else.
  TXlsBudget(sourceName, limits).CountPart(name, stream.size());
  return TXlsParser(stream, sourceName, limits).Parse();
}

}  // namespace tarq
