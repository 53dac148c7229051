/*
 * Reads an Excel workbook in the zipped XML form (.xlsx) from a byte buffer into a TXlsBook.
 * TXlsxParser opens the archive with libzip over the buffer. ParsePart streams one member through
 * TZipMemberStream into a TXmlPushParser, whose SAX callbacks TSaxGlue passes to a TPartHandler
 * subclass for that kind of part. Parse follows the relationship parts from the root to the
 * workbook, then to its theme, shared strings, styles and worksheets, and resolves styles into
 * formats before any sheet is read, because cells need the shared strings and the per-format date
 * flags. One TXlsBudget, held by the parser and lent to the handlers, counts parts, sheets,
 * strings, formats, cells, lines and merges.
 */
#include "platform/xlsxreader.h"

#include <libxml/parser.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/xmlpush.h"

namespace tarq {

namespace {

// Column ranges may not overlap, so a sheet describes at most this many.
constexpr size_t kMaxColumnEntries = kXlsMaxColumns * 4;

// Copies libzip's message into a std::string, so the text survives the zip_error_fini that the
// constructor calls next.
std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// The bytes of one archive member, inflated as they are read, never more
// than the member's stated size.
class TZipMemberStream : public TStream {
 public:
  // Takes the open member and closes it in the destructor; left_ is how many more inflated bytes
  // the member may still yield.
  TZipMemberStream(zip_file_t* file, int64_t size) : file_(file), left_(size) {}
  ~TZipMemberStream() override { zip_fclose(file_); }

  // Example: count 4096 with 100 bytes left asks for 101; if 101 arrive, the member overflowed.
  // Once left_ is 0 a single byte is still requested, so excess data fails while a clean end
  // returns 0.
  int64_t Read(void* buffer, int64_t count) override {
    // One byte past the stated size is asked for, so that a member that
    // inflates to more than it claims is caught.
    const int64_t want = std::min(count, left_ + 1);
    // Only count <= 0 gets here, because left_ never goes negative: every accepted read is at most
    // left_.
    if (want <= 0) return 0;
    const zip_int64_t n = zip_fread(file_, buffer, static_cast<zip_uint64_t>(want));
    if (n < 0) throw EFormatError(zip_file_strerror(file_));
    if (n > left_) throw EFormatError("часть распаковывается в больший размер, чем заявлен");
    left_ -= n;
    return n;
  }
  // The stream is read-only and forward-only; the XML parser only ever reads it.
  int64_t Write(const void*, int64_t) override {
    throw EStreamError("Часть книги Excel только читается");
  }
  int64_t Seek(int64_t, TSeekOrigin) override {
    throw EStreamError("В части книги Excel нельзя перейти к позиции");
  }

 private:
  zip_file_t* file_;
  int64_t left_;
};

// What the handlers of each part see of an element.
struct TAttrs {
  // Laid out as libxml2's SAX2 attribute array: five pointers per attribute, which are local name,
  // prefix, URI, value start and value end.
  const xmlChar** Items = nullptr;
  int Count = 0;

  // The value of the attribute with that local name, or nullopt.
  std::optional<std::string_view> Get(std::string_view name) const {
    // Matches the local name only, so a namespace prefix such as r:id is ignored, and the first
    // match wins. The value is a view between the start and end pointers and is not
    // NUL-terminated.
    for (int i = 0; i < Count; ++i) {
      const xmlChar** a = Items + 5 * i;
      if (name == reinterpret_cast<const char*>(a[0]))
        return std::string_view(reinterpret_cast<const char*>(a[3]),
                                static_cast<size_t>(a[4] - a[3]));
    }
    return std::nullopt;
  }
  // A missing attribute gives an empty view, the same as an empty value.
  std::string_view Text(std::string_view name) const { return Get(name).value_or(""); }
  // Only "1" and "true" count as true; any other present value, such as "0" or "on", is false. A
  // missing attribute gives otherwise.
  bool Flag(std::string_view name, bool otherwise = false) const {
    auto v = Get(name);
    if (!v) return otherwise;
    return *v == "1" || *v == "true";
  }
};

// Receives local element names only; a handler must append Characters, because one text node can
// arrive in several pieces.
class TPartHandler {
 public:
  virtual ~TPartHandler() = default;
  virtual void Start(std::string_view name, const TAttrs& attrs) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Characters(std::string_view) {}
};

// Static C callbacks for libxml2. The context leads back to the TXmlPushParser, whose owner is the
// handler given when it was built. Handler exceptions are caught here and handed to Capture rather
// than let through the C library's frames.
struct TSaxGlue {
  static TPartHandler* Handler(void* ctx) {
    TXmlPushParser* parser = TXmlPushParser::From(ctx);
    return parser != nullptr ? static_cast<TPartHandler*>(parser->Owner()) : nullptr;
  }
  static void Start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int count, int, const xmlChar** attrs) {
    TPartHandler* h = Handler(ctx);
    if (h == nullptr) return;
    try {
      h->Start(reinterpret_cast<const char*>(local), TAttrs{attrs, count});
    } catch (...) {
      TXmlPushParser::From(ctx)->Capture(std::current_exception());
    }
  }
  static void End(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*) {
    TPartHandler* h = Handler(ctx);
    if (h == nullptr) return;
    try {
      h->End(reinterpret_cast<const char*>(local));
    } catch (...) {
      TXmlPushParser::From(ctx)->Capture(std::current_exception());
    }
  }
  // Serves both plain text and CDATA blocks, so CDATA content reaches handlers as ordinary
  // characters.
  static void Chars(void* ctx, const xmlChar* text, int len) {
    TPartHandler* h = Handler(ctx);
    if (h == nullptr) return;
    try {
      h->Characters(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(len)));
    } catch (...) {
      TXmlPushParser::From(ctx)->Capture(std::current_exception());
    }
  }
};

// "A1" -> row 0, column 0. False for anything that is not a reference within
// the sheet's limits.
bool ParseCellRef(std::string_view ref, uint32_t& row, uint32_t& column) {
  // Example: "$B$3" skips the dollars, reads B as column 2 and digits 3, and gives row 2, column
  // 1.
  size_t i = 0;
  uint64_t col = 0, r = 0;
  while (i < ref.size() && ref[i] == '$') ++i;
  const size_t letters = i;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // Letters are case-insensitive through |0x20 and count as base 26 with no zero digit: "AB" is
    // 1*26+2 = 28, which is column 27.
    col = col * 26 + static_cast<uint64_t>((ref[i] | 0x20) - 'a' + 1);
    // Checked after each letter and each digit, so the uint64_t values stay small and cannot
    // overflow.
    if (col > kXlsMaxColumns) return false;
    ++i;
  }
  if (i == letters) return false;
  while (i < ref.size() && ref[i] == '$') ++i;
  const size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    r = r * 10 + static_cast<uint64_t>(ref[i] - '0');
    if (r > kXlsMaxRows) return false;
    ++i;
  }
  // Requires at least one digit, nothing after the digits (so "A1:B2" fails) and a row of at least
  // 1.
  if (i == digits || i != ref.size() || r == 0) return false;
  row = static_cast<uint32_t>(r - 1);
  column = static_cast<uint32_t>(col - 1);
  return true;
}

// Leading spaces and '+' are dropped, because from_chars rejects a leading plus; trailing spaces
// are dropped too. from_chars ignores the locale, so only '.' is a decimal point, and the whole
// rest of the text must be used.
bool ParseNumber(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Any text with characters left over, or out of range for T, gives otherwise. For a signed T a
// leading '-' parses as a negative number.
template <typename T>
T ParseUnsigned(std::string_view text, T otherwise) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : otherwise;
}

// ISO 8601 "YYYY-MM-DD[THH:MM[:SS]]", the value of a cell of date type.
bool ParseIsoDate(std::string_view text, double& value) {
  // A field that fails to parse becomes -1 and is left to TryEncodeDate or TryEncodeTime. Time
  // needs 'T' and ':' at fixed places, seconds are optional, and anything past them (fractions, a
  // zone) is ignored.
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  y = ParseUnsigned<int>(text.substr(0, 4), -1);
  m = ParseUnsigned<int>(text.substr(5, 2), -1);
  d = ParseUnsigned<int>(text.substr(8, 2), -1);
  if (text.size() >= 16 && text[10] == 'T' && text[13] == ':') {
    hh = ParseUnsigned<int>(text.substr(11, 2), -1);
    mm = ParseUnsigned<int>(text.substr(14, 2), -1);
    if (text.size() >= 19 && text[16] == ':') ss = ParseUnsigned<int>(text.substr(17, 2), -1);
  }
  TDateTime date, time;
  if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(hh, mm, ss, 0, time)) return false;
  // Whole days from the date plus the day fraction from the time.
  value = date + time;
  return true;
}

struct TColorSpec {
  // rgb, or indexed, or theme with tint; none when the element said nothing
  std::optional<uint32_t> Rgb;
  int Indexed = -1;
  int Theme = -1;
  double Tint = 0;
  bool Auto = false;
  // A tint alone does not count as a colour.
  bool Given() const { return Rgb || Indexed >= 0 || Theme >= 0 || Auto; }
};

// Reads every colour attribute on its own; Resolve decides precedence. rgb is hex, and the mask
// drops anything above the low 24 bits, such as an alpha byte in "FFRRGGBB". A bad rgb leaves Rgb
// unset, and a bad tint leaves 0.
TColorSpec ReadColor(const TAttrs& a) {
  TColorSpec c;
  if (auto rgb = a.Get("rgb")) {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(rgb->data(), rgb->data() + rgb->size(), v, 16);
    if (ec == std::errc()) c.Rgb = v & 0xFFFFFF;
  }
  if (auto i = a.Get("indexed")) c.Indexed = ParseUnsigned<int>(*i, -1);
  if (auto t = a.Get("theme")) c.Theme = ParseUnsigned<int>(*t, -1);
  if (auto t = a.Get("tint")) ParseNumber(*t, c.Tint);
  c.Auto = a.Flag("auto");
  return c;
}

// Lightness tint as spreadsheet programs apply it, in HLS space.
uint32_t ApplyTint(uint32_t rgb, double tint) {
  // A zero tint returns the colour untouched, with no rounding from the round trip.
  if (tint == 0) return rgb;
  double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double h = 0, s = 0, l = (mx + mn) / 2;
  if (mx != mn) {
    const double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r)
      h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h /= 6;
  }
  l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
  l = std::clamp(l, 0.0, 1.0);
  auto hue = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  // Zero saturation is a grey, so all three channels take the new lightness.
  if (s == 0) {
    r = g = b = l;
  } else {
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    r = hue(p, q, h + 1.0 / 3);
    g = hue(p, q, h);
    b = hue(p, q, h - 1.0 / 3);
  }
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// ---------------------------------------------------------------------------
// Part handlers

// Relationships: id -> (type, target).
struct TRelsHandler : TPartHandler {
  // Keyed by Id; a repeated Id keeps the last entry.
  std::map<std::string, std::pair<std::string, std::string>> Rels;
  void Start(std::string_view name, const TAttrs& a) override {
    if (name == "Relationship")
      Rels[std::string(a.Text("Id"))] = {std::string(a.Text("Type")), std::string(a.Text("Target"))};
  }
  void End(std::string_view) override {}
  // The target of the first relationship whose type ends with suffix.
  std::string TargetOfType(std::string_view suffix) const {
    for (const auto& [id, rel] : Rels)
      if (rel.first.size() >= suffix.size() &&
          rel.first.compare(rel.first.size() - suffix.size(), suffix.size(), suffix) == 0)
        return rel.second;
    return {};
  }
};

// Sheets are kept in workbook order with their relationship id. Visible is true only for a missing
// state or "visible", so hidden and very hidden sheets are false.
struct TWorkbookHandler : TPartHandler {
  explicit TWorkbookHandler(const TXlsBudget& budget) : budget_(budget) {}
  struct TSheet {
    std::string Name, RelId;
    bool Visible;
  };
  std::vector<TSheet> Sheets;
  bool Date1904 = false;
  void Start(std::string_view name, const TAttrs& a) override {
    if (name == "sheet") {
      // The budget is checked with the count before the new sheet is added.
      budget_.CheckSheets(Sheets.size());
      Sheets.push_back({std::string(a.Text("name")), std::string(a.Text("id")),
                        a.Text("state").empty() || a.Text("state") == "visible"});
    } else if (name == "workbookPr") {
      Date1904 = a.Flag("date1904");
    }
  }
  void End(std::string_view) override {}

 private:
  const TXlsBudget& budget_;
};

// Collects the colour of every srgbClr or sysClr inside clrScheme, in document order. A missing or
// bad value gives 0, because from_chars leaves rgb unchanged on failure.
struct TThemeHandler : TPartHandler {
  std::vector<uint32_t> Colors;  // dk1, lt1, dk2, lt2, accent1..6, hlink, folHlink
  int depth = 0;                 // inside clrScheme
  void Start(std::string_view name, const TAttrs& a) override {
    if (name == "clrScheme") {
      depth = 1;
      return;
    }
    if (depth == 0) return;
    if (name == "srgbClr" || name == "sysClr") {
      auto v = a.Get(name == "srgbClr" ? "val" : "lastClr");
      uint32_t rgb = 0;
      if (v) std::from_chars(v->data(), v->data() + v->size(), rgb, 16);
      Colors.push_back(rgb & 0xFFFFFF);
    }
  }
  void End(std::string_view name) override {
    if (name == "clrScheme") depth = 0;
  }
};

// Each si yields one string, made by joining all its t runs (plain or rich) and skipping text
// under phonetic rPh runs. A string's position in Strings is the index that "s" cells refer to.
struct TSharedStringsHandler : TPartHandler {
  explicit TSharedStringsHandler(const TXlsBudget& budget) : budget_(budget) {}
  std::vector<std::string> Strings;
  std::string current;
  bool inItem = false, inText = false;
  int phonetic = 0;
  void Start(std::string_view name, const TAttrs&) override {
    if (name == "si") {
      inItem = true;
      current.clear();
    } else if (name == "rPh") {
      // A counter rather than a flag, so t elements at any depth under rPh stay skipped.
      ++phonetic;
    } else if (name == "t" && inItem && phonetic == 0) {
      inText = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "si") {
      // Checked before the push, so a string over the limit is refused as soon as it is complete.
      budget_.CheckStrings(Strings.size());
      Strings.push_back(std::move(current));
      current.clear();
      inItem = false;
    } else if (name == "rPh") {
      --phonetic;
    } else if (name == "t") {
      inText = false;
    }
  }
  void Characters(std::string_view text) override {
    if (inText) current.append(text);
  }

 private:
  const TXlsBudget& budget_;
};

// Collects the raw style tables. The current section decides where font, fill, border and xf
// children go. cellStyleXfs and dxfs are tracked as sections only so that their children land
// nowhere; numFmt is taken everywhere except inside dxfs.
struct TStylesHandler : TPartHandler {
  explicit TStylesHandler(const TXlsBudget& budget) : budget_(budget) {}
  struct TFill {
    std::string Pattern;
    TColorSpec Fore;
  };
  struct TBorderSpec {
    std::string Style;
    TColorSpec Color;
  };
  struct TBorders {
    TBorderSpec Left, Right, Top, Bottom;
  };
  struct TXf {
    uint32_t NumFmt = 0, Font = 0, Fill = 0, Border = 0;
    std::string Horizontal, Vertical;
    uint32_t Indent = 0, Rotation = 0;
    bool Wrap = false, Locked = true;
  };
  struct TFontSpec {
    TXlsFont Font;
    TColorSpec Color;
  };
  std::map<uint32_t, std::string> NumFmts;
  std::vector<TFontSpec> Fonts;
  std::vector<TFill> Fills;
  std::vector<TBorders> Borders;
  std::vector<TXf> Xfs;
  std::vector<uint32_t> Indexed;  // a palette of the file's own
  std::string section;            // fonts, fills, borders, cellXfs, indexedColors
  TBorderSpec* side = nullptr;

  void Start(std::string_view name, const TAttrs& a) override {
    if (name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs" ||
        name == "indexedColors" || name == "cellStyleXfs" || name == "dxfs") {
      section = name;
      return;
    }
    if (name == "numFmt" && section != "dxfs") {
      budget_.CheckFormats("числовых форматов", NumFmts.size());
      NumFmts[ParseUnsigned<uint32_t>(a.Text("numFmtId"), 0)] = std::string(a.Text("formatCode"));
      return;
    }
    if (section == "fonts") {
      if (name == "font") {
        budget_.CheckFormats("шрифтов", Fonts.size());
        Fonts.emplace_back();
      }
      if (Fonts.empty()) return;
      TXlsFont& f = Fonts.back().Font;
      // b, i and strike with no val mean on. Any u other than val="none", including one with no
      // val, underlines. A bad sz keeps the font's default size, and a bad charset gives 0.
      if (name == "b") f.Bold = a.Flag("val", true);
      else if (name == "i") f.Italic = a.Flag("val", true);
      else if (name == "strike") f.StrikeOut = a.Flag("val", true);
      else if (name == "u") f.Underline = a.Text("val") != "none";
      else if (name == "sz") ParseNumber(a.Text("val"), f.Size);
      else if (name == "name") f.Name = a.Text("val");
      else if (name == "charset") f.Charset = ParseUnsigned<uint8_t>(a.Text("val"), 0);
      else if (name == "color") Fonts.back().Color = ReadColor(a);
    } else if (section == "fills") {
      if (name == "fill") {
        budget_.CheckFormats("заливок", Fills.size());
        Fills.emplace_back();
      }
      if (Fills.empty()) return;
      // A patternFill without patternType counts as solid. A fill is only used later if its
      // pattern is not "none" and its foreground colour was given.
      if (name == "patternFill") Fills.back().Pattern = a.Get("patternType").value_or("solid");
      else if (name == "fgColor") Fills.back().Fore = ReadColor(a);
    } else if (section == "borders") {
      if (name == "border") {
        budget_.CheckFormats("границ", Borders.size());
        Borders.emplace_back();
      }
      if (Borders.empty()) return;
      TBorders& b = Borders.back();
      // The side elements, with start and end standing for left and right, select which side a
      // following color element updates. Any other element keeps the selection, and diagonal
      // clears it so that its colour is dropped.
      side = name == "left" || name == "start" ? &b.Left
             : name == "right" || name == "end" ? &b.Right
             : name == "top"                    ? &b.Top
             : name == "bottom"                 ? &b.Bottom
                                                : side;
      // side cannot be null on this branch, because it was just set for these names.
      if (name == "left" || name == "start" || name == "right" || name == "end" || name == "top" ||
          name == "bottom")
        side->Style = a.Text("style");
      else if (name == "color" && side != nullptr)
        side->Color = ReadColor(a);
      else if (name == "diagonal")
        side = nullptr;
    } else if (section == "cellXfs") {
      // Missing ids give 0. alignment and protection children apply to the most recent xf, and are
      // ignored until one exists.
      if (name == "xf") {
        TXf x;
        x.NumFmt = ParseUnsigned<uint32_t>(a.Text("numFmtId"), 0);
        x.Font = ParseUnsigned<uint32_t>(a.Text("fontId"), 0);
        x.Fill = ParseUnsigned<uint32_t>(a.Text("fillId"), 0);
        x.Border = ParseUnsigned<uint32_t>(a.Text("borderId"), 0);
        budget_.CheckFormats("форматов ячеек", Xfs.size());
        Xfs.push_back(x);
      } else if (Xfs.empty()) {
        return;
      } else if (name == "alignment") {
        TXf& x = Xfs.back();
        x.Horizontal = a.Text("horizontal");
        x.Vertical = a.Text("vertical");
        x.Wrap = a.Flag("wrapText");
        x.Indent = ParseUnsigned<uint32_t>(a.Text("indent"), 0);
        x.Rotation = ParseUnsigned<uint32_t>(a.Text("textRotation"), 0);
      } else if (name == "protection") {
        Xfs.back().Locked = a.Flag("locked", true);
      }
    } else if (section == "indexedColors" && name == "rgbColor") {
      budget_.CheckFormats("цветов палитры", Indexed.size());
      Indexed.push_back(ReadColor(a).Rgb.value_or(0));
    }
  }
  void End(std::string_view name) override {
    // A section closes only at an end tag with exactly its name, so a closing font does not end
    // fonts.
    if (name == section) section.clear();
    if (name == "left" || name == "start" || name == "right" || name == "end" || name == "top" ||
        name == "bottom")
      side = nullptr;
  }

 private:
  const TXlsBudget& budget_;
};

// Unknown names, empty and "none" all give 0, which means no line.
uint8_t LineStyle(std::string_view s) {
  static const std::pair<std::string_view, uint8_t> kStyles[] = {
      {"thin", 1},       {"medium", 2},          {"dashed", 3},     {"dotted", 4},
      {"thick", 5},      {"double", 6},          {"hair", 7},       {"mediumDashed", 8},
      {"dashDot", 9},    {"mediumDashDot", 10},  {"dashDotDot", 11}, {"mediumDashDotDot", 12},
      {"slantDashDot", 13}};
  for (const auto& [name, code] : kStyles)
    if (name == s) return code;
  return 0;
}

// 0 stands for general. centerContinuous is read as center, and distributed as justify.
uint8_t HorzAlign(std::string_view s) {
  if (s == "left") return 1;
  if (s == "center" || s == "centerContinuous") return 2;
  if (s == "right") return 3;
  if (s == "fill") return 4;
  if (s == "justify" || s == "distributed") return 5;
  return 0;
}

// Anything not listed here, including empty and "bottom", gives 2.
uint8_t VertAlign(std::string_view s) {
  if (s == "top") return 0;
  if (s == "center") return 1;
  if (s == "justify" || s == "distributed") return 3;
  return 2;
}

// Builds one TXlsSheet from a worksheet part. row_ is the current row; nextRow_ and nextColumn_
// place rows and cells that have no r attribute. A cell's value text is collected between its
// start and end tags, and Finish turns it into a typed value.
class TSheetHandler : public TPartHandler {
 public:
  TSheetHandler(TXlsSheet& sheet, const std::vector<std::string>& strings,
                const std::vector<bool>& xfIsDate, bool date1904, TXlsBudget& budget)
      : sheet_(sheet), strings_(strings), xfIsDate_(xfIsDate), date1904_(date1904), budget_(budget) {}

  void Start(std::string_view name, const TAttrs& a) override {
    if (name == "c") {
      cell_ = TXlsCell{};
      if (auto ref = a.Get("r")) {
        // An explicit reference must lie in the current row. A cell without one takes the column
        // after the previous cell: after C5 it gets column 3 (D) of row 4.
        if (!ParseCellRef(*ref, cell_.Row, cell_.Column) || cell_.Row != row_)
          Fail("ссылка на ячейку \"" + std::string(*ref) + "\"");
      } else {
        cell_.Row = row_;
        cell_.Column = nextColumn_;
        if (cell_.Column >= kXlsMaxColumns) Fail("в строке больше ячеек, чем столбцов на листе");
      }
      nextColumn_ = cell_.Column + 1;
      // The style index defaults to 0. An index beyond the known formats is simply not a date
      // format.
      cell_.Format = ParseUnsigned<uint32_t>(a.Text("s"), 0);
      type_ = a.Text("t");
      value_.clear();
      inCell_ = true;
    } else if (name == "v" && inCell_) {
      inValue_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inCell_ && phonetic_ == 0) {
      inValue_ = true;
    } else if (name == "row") {
      // Rows are 1-based in the file; text that does not parse gives 0 and fails.
      if (auto r = a.Get("r")) {
        const uint32_t n = ParseUnsigned<uint32_t>(*r, 0);
        if (n == 0 || n > kXlsMaxRows) Fail("номер строки \"" + std::string(*r) + "\"");
        row_ = n - 1;
      } else {
        row_ = nextRow_;
        if (row_ >= kXlsMaxRows) Fail("строк больше, чем может быть на листе");
      }
      nextRow_ = row_ + 1;
      nextColumn_ = 0;
      // Starts from the sheet's default height, so sheetFormatPr must come before the rows to
      // count here. Rows are stored only when hidden or given a height.
      TXlsRow info{sheet_.DefaultRowHeight, a.Flag("hidden")};
      if (auto ht = a.Get("ht")) ParseNumber(*ht, info.Height);
      if (info.Hidden || a.Get("ht")) {
        budget_.CountLine();
        sheet_.Rows[row_] = info;
      }
    } else if (name == "col") {
      // min and max are 1-based and inclusive; text that does not parse gives 0 and fails.
      const uint32_t first = ParseUnsigned<uint32_t>(a.Text("min"), 0);
      const uint32_t last = ParseUnsigned<uint32_t>(a.Text("max"), 0);
      if (first == 0 || last < first || last > kXlsMaxColumns) Fail("диапазон столбцов");
      columnEntries_ += last - first + 1;
      if (columnEntries_ > kMaxColumnEntries) Fail("диапазоны столбцов перекрывают друг друга");
      TXlsColumn info{sheet_.DefaultColumnWidth, a.Flag("hidden")};
      if (auto w = a.Get("width")) ParseNumber(*w, info.Width);
      budget_.CountLine();
      sheet_.SetColumns(first - 1, last - 1, info);
    } else if (name == "mergeCell") {
      // Needs "first:last". Example: "A1:C3" gives Top 0, Left 0, Bottom 2, Right 2. A single-cell
      // reference with no colon fails.
      const std::string_view ref = a.Text("ref");
      const size_t colon = ref.find(':');
      TXlsRect area;
      if (colon == std::string_view::npos ||
          !ParseCellRef(ref.substr(0, colon), area.Top, area.Left) ||
          !ParseCellRef(ref.substr(colon + 1), area.Bottom, area.Right) || area.Left > area.Right ||
          area.Top > area.Bottom)
        Fail("объединенная область \"" + std::string(ref) + "\"");
      budget_.CountMerge();
      sheet_.Merges.push_back(area);
    } else if (name == "dimension") {
      // Only checked, never stored: each non-empty half must be a reference within the sheet's
      // limits. The error is thrown directly instead of through Fail.
      const std::string_view ref = a.Text("ref");
      uint32_t r = 0, c = 0;
      for (std::string_view part : {ref.substr(0, ref.find(':')),
                                    ref.find(':') == std::string_view::npos
                                        ? std::string_view()
                                        : ref.substr(ref.find(':') + 1)}) {
        if (!part.empty() && !ParseCellRef(part, r, c))
          throw EFormatError("лист \"" + sheet_.Name + "\" заявляет размер \"" + std::string(ref) +
                             "\", больше, чем может быть у листа");
      }
    } else if (name == "sheetFormatPr") {
      // defaultColWidth wins. Otherwise baseColWidth plus 0.43 is used, 8 when it does not parse,
      // so a base of 8 gives 8.43. defaultRowHeight is read independently.
      if (auto w = a.Get("defaultColWidth")) ParseNumber(*w, sheet_.DefaultColumnWidth);
      else if (auto base = a.Get("baseColWidth")) {
        double chars = 8;
        ParseNumber(*base, chars);
        sheet_.DefaultColumnWidth = chars + 0.43;
      }
      if (auto h = a.Get("defaultRowHeight")) ParseNumber(*h, sheet_.DefaultRowHeight);
    }
  }

  void End(std::string_view name) override {
    if (name == "c") {
      inCell_ = false;
      Finish();
    } else if (name == "v" || name == "t") {
      inValue_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    }
  }

  void Characters(std::string_view text) override {
    if (inValue_) value_.append(text);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EFormatError("лист \"" + sheet_.Name + "\" поврежден: " + what);
  }

  // Converts the collected text by the t attribute: s is shared, str and inlineStr are text, b
  // boolean, e error, d an ISO date, and anything else a number. An empty value leaves the cell's
  // default value, so the cell still carries its format.
  void Finish() {
    TXlsValue& v = cell_.Value;
    // The cell is counted, its text with it, before the text is copied.
    const std::string* shared = nullptr;
    if (type_ == "s" && !value_.empty()) {
      const size_t index = ParseUnsigned<size_t>(value_, SIZE_MAX);
      if (index >= strings_.size()) Fail("номер общей строки \"" + value_ + "\"");
      shared = &strings_[index];
    }
    const bool text = type_ == "str" || type_ == "inlineStr" || type_ == "e";
    // Counting with the text's length first lets the budget refuse a huge string before it is
    // copied into the cell.
    budget_.CountCell(sheet_, shared != nullptr ? shared->size() : text ? value_.size() : 0);
    if (type_ == "s") {
      if (shared != nullptr) v = {TXlsValueKind::Text, 0, *shared};
    } else if (type_ == "str" || type_ == "inlineStr") {
      v = {TXlsValueKind::Text, 0, std::move(value_)};
    } else if (type_ == "b") {
      if (!value_.empty()) v = {TXlsValueKind::Boolean, value_ == "1" || value_ == "true" ? 1.0 : 0.0, {}};
    } else if (type_ == "e") {
      v = {TXlsValueKind::Error, 0, std::move(value_)};
    } else if (type_ == "d") {
      double date = 0;
      if (!value_.empty()) {
        if (!ParseIsoDate(value_, date)) Fail("дата \"" + value_ + "\"");
        v = {TXlsValueKind::Date, date, {}};
      }
    } else if (!value_.empty()) {
      double number = 0;
      if (!ParseNumber(value_, number)) Fail("число \"" + value_ + "\"");
      const bool date = cell_.Format < xfIsDate_.size() && xfIsDate_[cell_.Format];
      // Numbers under a date format become dates. In the 1904 date system serials are 1462 days
      // smaller, so this puts them on the same scale as other dates.
      v = {date ? TXlsValueKind::Date : TXlsValueKind::Number,
           date && date1904_ ? number + 1462 : number, {}};
    }
    // After the moves above value_ may be in any valid state; clearing it keeps the next cell's
    // text empty.
    value_.clear();
    sheet_.AddCell(std::move(cell_));
  }

  TXlsSheet& sheet_;
  const std::vector<std::string>& strings_;
  const std::vector<bool>& xfIsDate_;
  bool date1904_;
  TXlsBudget& budget_;
  TXlsCell cell_;
  std::string type_;
  std::string value_;
  bool inCell_ = false, inValue_ = false;
  int phonetic_ = 0;
  uint32_t row_ = 0, nextRow_ = 0, nextColumn_ = 0;
  size_t columnEntries_ = 0;
};

// ---------------------------------------------------------------------------

class TXlsxParser {
 public:
  // libzip reads the caller's buffer in place (freep is 0), so bytes must stay alive for the
  // parser's whole life. ZIP_CHECKCONS asks libzip to check the archive's consistency while
  // opening.
  TXlsxParser(std::string_view bytes, const std::string& source, const TXlsLimits& limits)
      : source_(source), budget_(source, limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (src == nullptr) Fail(ZipErrorText(&error));
    archive_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive_ == nullptr) {
      // A failed open leaves the source with the caller, so it is freed here, and the message is
      // copied before the error is finalised.
      zip_source_free(src);
      const std::string text = ZipErrorText(&error);
      zip_error_fini(&error);
      Fail(text);
    }
    zip_error_fini(&error);
  }
  ~TXlsxParser() {
    // Closes the archive without writing anything back.
    if (archive_ != nullptr) zip_discard(archive_);
  }
  TXlsxParser(const TXlsxParser&) = delete;
  TXlsxParser& operator=(const TXlsxParser&) = delete;

  TXlsBook Parse();

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw EFormatError("Книга Excel \"" + source_ + "\" повреждена: " + why);
  }
  // Parses the part with the handler; a missing part is an error unless
  // optional.
  void ParsePart(const std::string& part, TPartHandler& handler, bool optional = false);
  uint32_t Resolve(const TColorSpec& c, uint32_t otherwise) const;

  std::string source_;
  TXlsBudget budget_;
  zip_t* archive_ = nullptr;
  std::vector<uint32_t> theme_;
  std::vector<uint32_t> indexed_;
};

// Looks the part up without regard to case. The stat size is charged to the budget before
// inflation, and TZipMemberStream then holds the member to that size. Limit errors pass through
// unchanged; other format errors are rewrapped with the part and workbook names, and then the
// parser's own recorded error is checked.
void TXlsxParser::ParsePart(const std::string& part, TPartHandler& handler, bool optional) {
  const zip_int64_t index = zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    if (optional) return;
    Fail("в ней нет части \"" + part + "\"");
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_SIZE))
    Fail("часть \"" + part + "\" не читается");
  budget_.CountPart(part, st.size);
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) Fail("часть \"" + part + "\" не читается: " + zip_strerror(archive_));
  TZipMemberStream stream(file, static_cast<int64_t>(st.size));
  // A SAX2 handler with only element and text callbacks, all routed through TSaxGlue to the
  // handler passed below.
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = &TSaxGlue::Start;
  sax.endElementNs = &TSaxGlue::End;
  sax.characters = &TSaxGlue::Chars;
  sax.cdataBlock = &TSaxGlue::Chars;
  TXmlPushParser parser(&sax, &handler, part, TXmlInput::Declared, 0);
  // A workbook is the user's file: its parts are documents from outside.
  parser.SetFromOutside();
  try {
    parser.Parse(stream);
  } catch (const EXlsLimitError&) {
    throw;
  } catch (const EFormatError& e) {
    Fail("часть \"" + part + "\": " + e.Message());
  }
  if (parser.Error().Failed()) Fail(parser.Error().Text());
}

// Precedence is rgb, then theme, then indexed; auto alone, or nothing, gives otherwise.
uint32_t TXlsxParser::Resolve(const TColorSpec& c, uint32_t otherwise) const {
  if (c.Rgb) return *c.Rgb;
  if (c.Theme >= 0) {
    // Themes list dark 1, light 1, dark 2, light 2; cells count them with
    // each pair swapped.
    static const int kSwap[] = {1, 0, 3, 2};
    // Example: theme 0 reads the list's entry 1 and theme 3 reads entry 2; theme 4 and up are used
    // as they stand.
    const size_t i = static_cast<size_t>(c.Theme < 4 ? kSwap[c.Theme] : c.Theme);
    if (i < theme_.size()) return ApplyTint(theme_[i], c.Tint);
    return otherwise;
  }
  if (c.Indexed >= 0) {
    const size_t i = static_cast<size_t>(c.Indexed);
    uint32_t rgb = otherwise;
    // The file's own palette is used when it is long enough. Indexes 0..7 and 8..63 both map into
    // kXlsDefaultPalette, with 8 landing on its entry 0; 65 is white, and 64 or any other index
    // gives otherwise.
    if (i < indexed_.size())
      rgb = indexed_[i];
    else if (i < 8)
      rgb = kXlsDefaultPalette[i];
    else if (i < 64)
      rgb = kXlsDefaultPalette[i - 8];
    else if (i == 65)
      rgb = 0xFFFFFF;
    return ApplyTint(rgb, c.Tint);
  }
  return otherwise;
}

// "xl/worksheets/../x.xml" -> "xl/x.xml"; a target from the root stays as it is.
std::string JoinPart(const std::string& folder, const std::string& target) {
  std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
  std::vector<std::string> parts;
  size_t start = 0;
  // Running to start == size, with find clamped to size, is what lets the last piece after the
  // final slash be collected.
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string piece = path.substr(start, slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = slash + 1;
  }
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
  return joined;
}

TXlsBook TXlsxParser::Parse() {
  // Used when the root relationships are missing or name no officeDocument.
  std::string workbookPart = "xl/workbook.xml";
  TRelsHandler root;
  ParsePart("_rels/.rels", root, true);
  if (std::string target = root.TargetOfType("/officeDocument"); !target.empty())
    workbookPart = JoinPart("", target);
  const size_t slash = workbookPart.rfind('/');
  // folder keeps its trailing slash, so the targets and "_rels/" can be appended directly.
  const std::string folder = slash == std::string::npos ? "" : workbookPart.substr(0, slash + 1);
  const std::string name = workbookPart.substr(folder.size());

  TWorkbookHandler workbook(budget_);
  ParsePart(workbookPart, workbook);
  TRelsHandler rels;
  // This relationships part is required, unlike the root one.
  ParsePart(folder + "_rels/" + name + ".rels", rels);

  if (std::string theme = rels.TargetOfType("/theme"); !theme.empty()) {
    TThemeHandler handler;
    ParsePart(JoinPart(folder, theme), handler, true);
    theme_ = std::move(handler.Colors);
  }
  TSharedStringsHandler strings(budget_);
  // Shared strings and styles are read only when related, but once related the part must exist;
  // the theme is optional either way.
  if (std::string part = rels.TargetOfType("/sharedStrings"); !part.empty())
    ParsePart(JoinPart(folder, part), strings);
  TStylesHandler styles(budget_);
  if (std::string part = rels.TargetOfType("/styles"); !part.empty())
    ParsePart(JoinPart(folder, part), styles);
  indexed_ = std::move(styles.Indexed);

  TXlsBook book;
  std::vector<bool> xfIsDate;
  // Whatever formats a fresh TXlsBook holds are replaced only when the file lists cell formats.
  if (!styles.Xfs.empty()) book.Formats.clear();
  for (const auto& x : styles.Xfs) {
    TXlsFormat f;
    // An out-of-range font id keeps the default TXlsFont; a font colour that does not resolve
    // becomes black.
    if (x.Font < styles.Fonts.size()) {
      f.Font = styles.Fonts[x.Font].Font;
      f.Font.Color = Resolve(styles.Fonts[x.Font].Color, 0x000000);
    }
    auto custom = styles.NumFmts.find(x.NumFmt);
    f.NumberFormat = custom != styles.NumFmts.end() ? custom->second
                                                    : std::string(BuiltinNumberFormat(x.NumFmt));
    if (f.NumberFormat.empty()) f.NumberFormat = "General";
    // One flag per cell format, in the same order as the s index that cells carry.
    xfIsDate.push_back(
        IsDateNumberFormat(custom != styles.NumFmts.end() ? 0xFFFF : x.NumFmt, f.NumberFormat));
    if (x.Fill < styles.Fills.size()) {
      const auto& fill = styles.Fills[x.Fill];
      // Only a patterned fill with a given foreground counts; a colour that does not resolve
      // becomes white.
      if (!fill.Pattern.empty() && fill.Pattern != "none" && fill.Fore.Given())
        f.FillColor = Resolve(fill.Fore, 0xFFFFFF);
    }
    if (x.Border < styles.Borders.size()) {
      const auto& b = styles.Borders[x.Border];
      auto side = [this](const TStylesHandler::TBorderSpec& s) {
        return TXlsBorder{LineStyle(s.Style), Resolve(s.Color, 0)};
      };
      f.Left = side(b.Left);
      f.Right = side(b.Right);
      f.Top = side(b.Top);
      f.Bottom = side(b.Bottom);
    }
    f.HorzAlign = HorzAlign(x.Horizontal);
    f.VertAlign = VertAlign(x.Vertical);
    f.WrapText = x.Wrap;
    // Indent is capped at 15 and rotation at 255, the largest values the format fields use.
    f.Indent = static_cast<uint8_t>(std::min<uint32_t>(x.Indent, 15));
    f.Rotation = static_cast<uint8_t>(std::min<uint32_t>(x.Rotation, 255));
    f.Locked = x.Locked;
    book.Formats.push_back(std::move(f));
  }

  // The part of each sheet read so far, by its place in the archive: a part
  // read again for another sheet would repeat its cells, merged areas and
  // columns for nothing but cost.
  std::map<zip_int64_t, std::string> sheetParts;
  for (const auto& ref : workbook.Sheets) {
    auto rel = rels.Rels.find(ref.RelId);
    if (rel == rels.Rels.end()) Fail("у листа \"" + ref.Name + "\" нет части");
    // Chart sheets and dialog sheets hold no cells.
    const std::string& type = rel->second.first;
    // Compares the last 10 characters, which is the length of "/worksheet".
    if (type.size() < 10 || type.compare(type.size() - 10, 10, "/worksheet") != 0) continue;
    TXlsSheet sheet;
    sheet.Name = ref.Name;
    sheet.Visible = ref.Visible;
    const std::string part = JoinPart(folder, rel->second.second);
    const zip_int64_t index = zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE);
    // A part that is not found is not recorded here; ParsePart below fails on it.
    if (index >= 0) {
      auto [earlier, added] = sheetParts.emplace(index, ref.Name);
      if (!added)
        Fail("листы \"" + earlier->second + "\" и \"" + ref.Name + "\" указывают на одну часть \"" +
             part + "\"");
    }
    TSheetHandler handler(sheet, strings.Strings, xfIsDate, workbook.Date1904, budget_);
    ParsePart(part, handler);
    try {
      // A failure from Seal is reported with the workbook's name.
      sheet.Seal();
    } catch (const EFormatError& e) {
      Fail(e.Message());
    }
    book.Sheets.push_back(std::move(sheet));
  }
  return book;
}

}  // namespace

// The parser lives only for this expression, so bytes need stay valid only until the call returns.
TXlsBook ReadXlsxWorkbook(std::string_view bytes, const std::string& sourceName,
                          const TXlsLimits& limits) {
  return TXlsxParser(bytes, sourceName, limits).Parse();
}

}  // namespace tarq
