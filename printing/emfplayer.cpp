// Reading and replaying enhanced metafiles. The file is checked whole before
// anything is drawn, so a faulty file draws nothing.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/exceptions.h"
#include "printing/emf.h"

namespace tarq {

namespace {

// Smallest file the constructor accepts and the smallest header size it allows; both checks run
// before any fixed header offset is read.
constexpr uint32_t kHeaderMin = 88;

// Every validation failure ends here, so a caller catches one Exception type whose message names
// the failed check after a common prefix.
[[noreturn]] void Fault(const std::string& what) { throw Exception("Faulty metafile: " + what); }

// Reads four bytes little-endian whatever the host order: bytes 01 02 03 04 give 0x04030201. The
// caller must keep at + 3 inside b, which the record size checks provide.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Reinterprets the unsigned bits as signed, so 0xFFFFFFFF reads as -1.
int I32(std::span<const uint8_t> b, size_t at) { return static_cast<int>(U32(b, at)); }
uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// The four bytes are copied bit for bit into a float with memcpy, then widened to double.
double F32(std::span<const uint8_t> b, size_t at) {
  const uint32_t bits = U32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
// Reads 16 bytes as four signed values into the rectangle's fields in declaration order.
TPixelRect Rect(std::span<const uint8_t> b, size_t at) {
  return {I32(b, at), I32(b, at + 4), I32(b, at + 8), I32(b, at + 12)};
}

// The smallest size of each record that is played.
uint32_t MinimumSize(uint32_t type) {
  // Each size covers every fixed offset read from that type, so later reads need no bound check.
  // For example, the font record reads its face name up to offset 40 + 32 * 2 = 104. Types not
  // listed need only their 8-byte type and size.
  switch (type) {
    case EMR_EOF: return 20;
    case EMR_SETPIXELV: return 20;
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_RESTOREDC:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SETGRAPHICSMODE: return 12;
    case EMR_MOVETOEX:
    case EMR_LINETO: return 16;
    case EMR_SETWORLDTRANSFORM: return 32;
    case EMR_MODIFYWORLDTRANSFORM: return 36;
    case EMR_CREATEPEN: return 28;
    case EMR_CREATEBRUSHINDIRECT: return 24;
    case EMR_RECTANGLE: return 24;
    case EMR_FILLRGN: return 32;
    case EMR_EXTSELECTCLIPRGN: return 16;
    case EMR_EXTCREATEFONTINDIRECTW: return 104;
    case EMR_EXTTEXTOUTW: return 76;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16: return 32;
    case EMR_EXTCREATEPEN: return 52;
    default: return 8;
  }
}

// The rectangles of region data at offset at of a record of size bytes,
// data bytes long.
TClipRegion RegionData(std::span<const uint8_t> b, size_t at, uint64_t data) {
  // The 32-byte region header must fit, and the data must end inside b. The comparison is done in
  // 64 bits, so a huge data value cannot wrap.
  if (data < 32 || at + data > b.size()) Fault("region data outside its record");
  const uint32_t headerSize = U32(b, at);
  const uint32_t count = U32(b, at + 8);
  // Only a header of exactly 32 bytes with 1 in its second field is understood; anything else
  // faults.
  if (headerSize != 32 || U32(b, at + 4) != 1) Fault("unknown region header");
  // The count is multiplied in 64 bits, so a count near 2^32 cannot overflow. With data 64 there
  // are 32 bytes left, room for two 16-byte rectangles, so a count of 3 faults.
  if (static_cast<uint64_t>(count) * 16 > data - 32) Fault("region rectangle count beyond its record");
  TClipRegion region;
  for (uint32_t i = 0; i < count; ++i) region.push_back(Rect(b, at + 32 + i * 16));
  return region;
}

// The checks a record's contents need beyond its minimum size.
void CheckRecord(uint32_t type, std::span<const uint8_t> b, uint32_t handles) {
  const uint64_t size = b.size();
  // Handles with the stock bit refer to built-in objects rather than the table, and they pass only
  // where stockAllowed. All other handles index the table, where slot 0 is refused: with Handles =
  // 3, only 1 and 2 pass.
  auto checkHandle = [&](uint32_t handle, bool stockAllowed) {
    if (handle & kStockBase) {
      if (!stockAllowed) Fault("stock object where an object is made");
      return;
    }
    if (handle == 0 || handle >= handles) Fault("object handle out of the table");
  };
  switch (type) {
    case EMR_SELECTOBJECT: checkHandle(U32(b, 8), true); break;
    // Deleting writes a table slot, and so do the create records below, so a stock handle is
    // refused for them.
    case EMR_DELETEOBJECT: checkHandle(U32(b, 8), false); break;
    case EMR_CREATEPEN:
    case EMR_EXTCREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_EXTCREATEFONTINDIRECTW: checkHandle(U32(b, 8), false); break;
    case EMR_FILLRGN: {
      // The brush handle may be stock. The size is at least 32 by MinimumSize, so size - 32 cannot
      // wrap.
      checkHandle(U32(b, 28), true);
      const uint64_t data = U32(b, 24);
      if (data > size - 32) Fault("region data beyond its record");
      // Parsed only to run its checks; the player parses the same bytes again when it draws.
      RegionData(b, 32, data);
      break;
    }
    case EMR_EXTSELECTCLIPRGN: {
      const uint64_t data = U32(b, 8);
      if (data > size - 16) Fault("region data beyond its record");
      // A zero length means resetting the clip and carries no region data.
      if (data != 0) RegionData(b, 16, data);
      break;
    }
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16: {
      const uint64_t polys = U32(b, 24);
      const uint64_t points = U32(b, 28);
      const uint64_t pointSize = type == EMR_POLYPOLYLINE16 ? 4 : 8;
      // Counts are widened to 64 bits so the products cannot overflow. Example: polylines of 3 and
      // 4 points in the 16-bit form need 2 * 4 + 7 * 4 = 36 bytes after the 32-byte fixed part.
      if (polys * 4 + points * pointSize > size - 32) Fault("polyline counts beyond their record");
      uint64_t sum = 0;
      // Every read stays in bounds, because the check above keeps all polys count words inside the
      // record.
      for (uint64_t i = 0; i < polys; ++i) sum += U32(b, 32 + i * 4);
      // The player splits the point list by these counts, so they must match: counts 3 and 4 with
      // 8 points fault.
      if (sum != points) Fault("polyline counts do not add up to the points");
      break;
    }
    case EMR_EXTTEXTOUTW: {
      const uint64_t chars = U32(b, 44);
      const uint64_t offString = U32(b, 48);
      const uint64_t offDx = U32(b, 72);
      // The string must start after the fixed 76 bytes, and its chars UTF-16 units must end inside
      // the record. offString > size is tested first, so size - offString cannot wrap.
      if (offString < 76 || offString > size || chars * 2 > size - offString)
        Fault("text beyond its record");
      // A zero advance offset means there are no advances; otherwise the same bound applies, at
      // four bytes per character.
      if (offDx != 0 && (offDx < 76 || offDx > size || chars * 4 > size - offDx))
        Fault("character advances beyond their record");
      break;
    }
    default: break;
  }
}

// Uses the row-vector convention x' = x * M11 + y * M21 + Dx. Example: if a scales x by 2 and b
// shifts by Dx = 5, the point (1,0) becomes (2,0) and then (7,0).
TXForm Compose(const TXForm& a, const TXForm& b) {
  // a first, then b.
  return {a.M11 * b.M11 + a.M12 * b.M21, a.M11 * b.M12 + a.M12 * b.M22,
          a.M21 * b.M11 + a.M22 * b.M21, a.M21 * b.M12 + a.M22 * b.M22,
          a.Dx * b.M11 + a.Dy * b.M21 + b.Dx, a.Dx * b.M12 + a.Dy * b.M22 + b.Dy};
}

// Maps all four corners and returns their bounding box, since a rotation or shear can turn the
// rectangle. Example: (0,0,10,20) under M11 = 2, M22 = 0.5 and Dx = 5 spans x 5..25 and y 0..10.
TPixelRect MapRect(const TPixelRect& r, const TXForm& t) {
  const double xs[] = {static_cast<double>(r.Left), static_cast<double>(r.Right)};
  const double ys[] = {static_cast<double>(r.Top), static_cast<double>(r.Bottom)};
  double minX = std::numeric_limits<double>::max(), minY = minX;
  double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
  for (double x : xs)
    for (double y : ys) {
      const double dx = x * t.M11 + y * t.M21 + t.Dx;
      const double dy = x * t.M12 + y * t.M22 + t.Dy;
      minX = std::min(minX, dx);
      maxX = std::max(maxX, dx);
      minY = std::min(minY, dy);
      maxY = std::max(maxY, dy);
    }
  // lround rounds halves away from zero.
  return {static_cast<int>(std::lround(minX)), static_cast<int>(std::lround(minY)),
          static_cast<int>(std::lround(maxX)), static_cast<int>(std::lround(maxY))};
}

TPenStyle PenStyleOf(uint32_t code) {
  // Only the low four bits choose the style; 0 and 7 to 15 give psSolid.
  switch (code & 0xF) {
    case 1: return psDash;
    case 2: return psDot;
    case 3: return psDashDot;
    case 4: return psDashDotDot;
    case 5: return psClear;
    case 6: return psInsideFrame;
    default: return psSolid;
  }
}

}  // namespace

// Each malformed sequence costs one byte and yields one U+FFFD, and decoding resumes at the next
// byte, so bad input never stops the conversion.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c < 0xF5) {
      len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (i + len <= text.size()) {
        // The lead byte keeps 5, 4 or 3 payload bits; for two bytes the mask is 0x3F >> 1 = 0x1F.
        // Example: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        char32_t v = c & (0x3F >> (len - 1));
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          const auto t = static_cast<unsigned char>(text[i + k]);
          ok = ok && (t & 0xC0) == 0x80;
          v = v << 6 | (t & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values past U+10FFFF and surrogate code points. On rejection
        // only the lead byte is consumed.
        if (ok && v >= least[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) cp = v;
        else len = 1;
      } else {
        len = 1;
      }
    }
    i += len;
    // Above U+FFFF a surrogate pair is written. For U+1F600, 0xF600 >> 10 = 0x3D gives 0xD83D, and
    // 0xF600 & 0x3FF = 0x200 gives 0xDE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one combines into one code point and consumes both units:
    // 0xD83D 0xDE00 gives U+1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Checks the header fields first, then walks every record for bounds, minimum size and contents,
// so nothing is stored for playing unless the whole file passes.
TEmfFile::TEmfFile(std::span<const uint8_t> data) {
  if (data.size() < kHeaderMin) Fault("shorter than its header");
  if (U32(data, 0) != EMR_HEADER) Fault("does not begin with a header");
  const uint32_t headerSize = U32(data, 4);
  if (U32(data, 40) != kEmfSignature) Fault("no EMF signature");
  const uint32_t bytes = U32(data, 48);
  const uint32_t records = U32(data, 52);
  Handles = U16(data, 56);
  // Bytes past the header's stated length are ignored, and that length must cover at least the
  // header itself.
  if (bytes > data.size() || bytes < headerSize) Fault("its length does not fit the file");
  if (headerSize < kHeaderMin || headerSize % 4 != 0) Fault("bad header size");
  // A file needs at least a header and an end record; since each record is at least 8 bytes, bytes
  // / 8 bounds the count.
  if (records < 2 || records > bytes / 8) Fault("bad record count");
  if (Handles == 0) Fault("no handle table");
  Frame = Rect(data, 24);
  Width = I32(data, 72);
  Height = I32(data, 76);
  if (Width <= 0 || Height <= 0) Fault("no page size");
  // From here on, every bound is checked against the stated length, not the buffer.
  const std::span<const uint8_t> file = data.first(bytes);
  size_t at = 0;
  // The loop runs at least once because bytes >= headerSize >= 88, so Records is never empty at
  // the end check.
  while (at < file.size()) {
    if (file.size() - at < 8) Fault("a record is cut short");
    const uint32_t type = U32(file, at);
    const uint32_t size = U32(file, at + 4);
    // Comparing against file.size() - at avoids overflow in at + size.
    if (size < 8 || size % 4 != 0 || size > file.size() - at) Fault("a record's size is out of bounds");
    // The fixed-offset reads in CheckRecord and in the player depend on this check running first.
    if (size < MinimumSize(type)) Fault("record " + std::to_string(type) + " is too short");
    if (type == EMR_HEADER && at != 0) Fault("a second header");
    const std::span<const uint8_t> bytesOf = file.subspan(at, size);
    CheckRecord(type, bytesOf, Handles);
    Records.push_back({type, bytesOf});
    // Stops as soon as the header's count is exceeded.
    if (Records.size() > records) Fault("more records than the header counts");
    at += size;
    // Anything after the end record makes at differ from file.size(), which faults below.
    if (type == EMR_EOF) break;
  }
  if (Records.back().Type != EMR_EOF) Fault("no end record");
  if (at != file.size() || Records.size() != records) Fault("the header's counts disagree with the records");
}

// Replays a file that TEmfFile has accepted, so handles and offsets are read here without checks.
// base is applied after each world transform the file sets. Only the canvas's transform and clip
// are restored at the end; pen, brush and font stay as the file left them.
void PlayEnhMetaFile(TCanvas& canvas, const TEmfFile& file, const TXForm& base) {
  enum TKind { kNone, kPen, kBrush, kFont };
  struct TObject {
    TKind Kind = kNone;
    TCanvasPen Pen;
    uint32_t Brush = 0;
    TCanvasFont Font;
  };
  // Indexed by handle. Entries start as kNone, so selecting a never-created handle does nothing.
  std::vector<TObject> table(file.Handles);
  const TXForm savedTransform = canvas.GetWorldTransform();
  const TClipRegion* savedRegion = canvas.GetClipRegion();
  // Copied so that it can be reselected by a reset record and at the end.
  const std::optional<TClipRegion> saved = savedRegion ? std::optional<TClipRegion>(*savedRegion) : std::nullopt;
  TCanvasFont font = canvas.GetFont();
  uint32_t textColor = 0;
  bool opaque = true;
  uint32_t bkColor = 0xFFFFFF;
  // A device context starts with the white brush.
  bool brushNull = false;
  uint32_t brushColor = 0xFFFFFF;
  TXForm world;
  canvas.SetWorldTransform(base);
  // Selecting a brush only updates brushNull and brushColor. The brush is applied just before a
  // fill, because text output below overwrites the canvas brush for its background.
  auto useBrush = [&](bool null, uint32_t color) {
    if (null)
      canvas.SetBrushStyle(bsClear);
    else
      canvas.SetBrushColor(color);
  };
  for (const TEmfRecord& record : file.Records) {
    const std::span<const uint8_t> b = record.Bytes;
    switch (record.Type) {
      case EMR_SETWORLDTRANSFORM:
      case EMR_MODIFYWORLDTRANSFORM: {
        // Six floats from offset 8, in M11, M12, M21, M22, Dx, Dy order.
        const TXForm t{F32(b, 8), F32(b, 12), F32(b, 16), F32(b, 20), F32(b, 24), F32(b, 28)};
        if (record.Type == EMR_SETWORLDTRANSFORM) {
          world = t;
        } else {
          // 1 resets to identity, 2 applies t before the current transform, 3 applies it after,
          // and 4 replaces it; other values leave it unchanged.
          switch (U32(b, 32)) {
            case 1: world = TXForm{}; break;
            case 2: world = Compose(t, world); break;
            case 3: world = Compose(world, t); break;
            case 4: world = t; break;
            default: break;
          }
        }
        // base goes last, so file coordinates are mapped by world first and then into the caller's
        // space.
        canvas.SetWorldTransform(Compose(world, base));
        break;
      }
      case EMR_CREATEPEN:
        // A width below 1 becomes 1, so a zero-width pen still draws.
        table[U32(b, 8)] = {kPen, TCanvasPen{U32(b, 24), std::max(I32(b, 16), 1), PenStyleOf(U32(b, 12))}, 0, {}};
        break;
      case EMR_EXTCREATEPEN:
        table[U32(b, 8)] = {kPen, TCanvasPen{U32(b, 40), std::max(I32(b, 32), 1), PenStyleOf(U32(b, 28))}, 0, {}};
        break;
      case EMR_CREATEBRUSHINDIRECT:
        // Hatched and other brushes fill with their colour.
        table[U32(b, 8)] = {kBrush, {}, U32(b, 16), {}};
        break;
      case EMR_EXTCREATEFONTINDIRECTW: {
        TCanvasFont f;
        f.Height = I32(b, 12);
        f.Escapement = I32(b, 20);
        f.Orientation = I32(b, 24);
        // A weight of 600 or more sets bit 1; each of the next three bytes sets bit 2, 4 or 8 when
        // nonzero.
        f.Style = static_cast<uint8_t>((I32(b, 28) >= 600 ? 1 : 0) | (b[32] ? 2 : 0) | (b[33] ? 4 : 0) |
                                       (b[34] ? 8 : 0));
        f.Charset = b[35];
        f.Pitch = b[39];
        std::u16string face;
        // Reads at most 32 units and stops at the first zero.
        for (size_t i = 0; i < 32 && U16(b, 40 + i * 2) != 0; ++i) face.push_back(U16(b, 40 + i * 2));
        f.Name = Utf16ToUtf8(face);
        table[U32(b, 8)] = {kFont, {}, 0, f};
        break;
      }
      case EMR_SELECTOBJECT: {
        const uint32_t handle = U32(b, 8);
        // The null pen draws with psClear. The null brush only sets brushNull, which the next fill
        // applies.
        if (handle == kStockNullPen) {
          canvas.SetPen(TCanvasPen{0, 1, psClear});
        } else if (handle == kStockNullBrush) {
          brushNull = true;
        } else if (handle & kStockBase) {
          // Other stock objects: the black pen, the white brush, the system font.
          if (handle == kStockBlackPen) canvas.SetPen(TCanvasPen{});
          if (handle == kStockWhiteBrush) {
            brushNull = false;
            brushColor = 0xFFFFFF;
          }
        } else {
          // A deleted or never-created slot is kNone and changes nothing.
          const TObject& object = table[handle];
          if (object.Kind == kPen) canvas.SetPen(object.Pen);
          if (object.Kind == kBrush) {
            brushNull = false;
            brushColor = object.Brush;
          }
          if (object.Kind == kFont) font = object.Font;
        }
        break;
      }
      // The slot goes back to kNone; whatever is already selected on the canvas stays in effect.
      case EMR_DELETEOBJECT: table[U32(b, 8)] = {}; break;
      case EMR_SETTEXTCOLOR: textColor = U32(b, 8); break;
      // Only 2 makes text backgrounds opaque; any other value makes them transparent.
      case EMR_SETBKMODE: opaque = U32(b, 8) == 2; break;
      case EMR_SETBKCOLOR: bkColor = U32(b, 8); break;
      case EMR_SETPIXELV: canvas.SetPixel(I32(b, 8), I32(b, 12), U32(b, 16)); break;
      case EMR_MOVETOEX: canvas.MoveTo(I32(b, 8), I32(b, 12)); break;
      case EMR_LINETO: canvas.LineTo(I32(b, 8), I32(b, 12)); break;
      case EMR_RECTANGLE:
        useBrush(brushNull, brushColor);
        canvas.Rectangle(Rect(b, 8));
        break;
      case EMR_FILLRGN: {
        const uint32_t handle = U32(b, 28);
        uint32_t fill = 0xFFFFFF;
        // The short-circuit keeps stock handles out of the table index. Only a table brush or the
        // white stock brush fills.
        if (!(handle & kStockBase) && table[handle].Kind == kBrush)
          fill = table[handle].Brush;
        else if (handle != kStockWhiteBrush)
          break;  // the null brush, or no brush at all
        useBrush(false, fill);
        // Fill rectangles go through the current world transform, unlike the clip rectangles
        // below.
        for (const TPixelRect& r : RegionData(b, 32, U32(b, 24))) canvas.FillRect(r);
        break;
      }
      case EMR_EXTSELECTCLIPRGN: {
        const uint32_t data = U32(b, 8);
        // A reset restores the clip the canvas had before playing began, or none.
        if (data == 0) {
          if (saved)
            canvas.SelectClipRegion(&*saved);
          else
            canvas.SelectClipRegion(nullptr);
          break;
        }
        TClipRegion region;
        // Clip rectangles are mapped through base alone, not the file's world transform, and a
        // rotated rectangle becomes its bounding box.
        for (const TPixelRect& r : RegionData(b, 16, data)) region.push_back(MapRect(r, base));
        canvas.SelectClipRegion(&region);
        break;
      }
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYLINE16: {
        const uint32_t polys = U32(b, 24);
        const uint32_t count = U32(b, 28);
        std::vector<int> counts;
        for (uint32_t i = 0; i < polys; ++i) counts.push_back(static_cast<int>(U32(b, 32 + i * 4)));
        std::vector<TPixelPoint> points;
        const size_t at = 32 + polys * 4;
        for (uint32_t i = 0; i < count; ++i) {
          // 16-bit coordinates are sign-extended through int16_t, so 0xFFFF becomes -1.
          if (record.Type == EMR_POLYPOLYLINE16)
            points.push_back({static_cast<int16_t>(U16(b, at + i * 4)), static_cast<int16_t>(U16(b, at + i * 4 + 2))});
          else
            points.push_back({I32(b, at + i * 8), I32(b, at + i * 8 + 4)});
        }
        canvas.PolyPolyline(points, counts);
        break;
      }
      case EMR_EXTTEXTOUTW: {
        const uint32_t chars = U32(b, 44);
        const uint32_t offString = U32(b, 48);
        std::u16string units;
        // The text is UTF-16 in the file and is converted to UTF-8 for the canvas; unpaired
        // surrogates come out as U+FFFD.
        for (uint32_t i = 0; i < chars; ++i) units.push_back(U16(b, offString + i * 2));
        TCanvasFont f = font;
        // The text colour travels in the font, so each text record sets the font again.
        f.Color = textColor;
        canvas.SetFont(f);
        // This overwrites the canvas brush, which is why fills reapply theirs through useBrush.
        if (opaque)
          canvas.SetBrushColor(bkColor);
        else
          canvas.SetBrushStyle(bsClear);
        const TPixelRect clip = Rect(b, 56);
        // The clip rectangle is passed only when the options word has kEtoClipped set.
        canvas.TextOut(I32(b, 36), I32(b, 40), Utf16ToUtf8(units), U32(b, 52) & kEtoClipped ? &clip : nullptr);
        break;
      }
      default: break;
    }
  }
  canvas.SetWorldTransform(savedTransform);
  canvas.SelectClipRegion(saved ? &*saved : nullptr);
}

}  // namespace tarq
