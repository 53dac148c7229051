// The recorder: one call of the canvas becomes the records a device context
// would write into an enhanced metafile for it.
#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"
#include "printing/emf.h"

namespace tarq {

namespace {

// Object slots of the recording: the handle table has these and slot 0.
constexpr uint32_t kPenSlot = 1;
constexpr uint32_t kBrushSlot = 2;
constexpr uint32_t kFontSlot = 3;
// The handle count written into the header: slot 0 plus the three object slots. Close also deletes
// the slots below it.
constexpr uint32_t kHandles = 4;


// Format values written by the records below, under the names the format gives them.
constexpr uint32_t kGmAdvanced = 2;
constexpr uint32_t kMmText = 1;
constexpr uint32_t kTransparent = 1;
constexpr uint32_t kOpaque = 2;
constexpr uint32_t kPsGeometric = 0x10000;
constexpr uint32_t kRgnCopy = 5;

// Maps a canvas pen style to the format's pen style code. A value outside the switch falls back to
// 0, the code for psSolid.
uint32_t PenStyleCode(TPenStyle style) {
  switch (style) {
    case psSolid: return 0;
    case psDash: return 1;
    case psDot: return 2;
    case psDashDot: return 3;
    case psDashDotDot: return 4;
    case psClear: return 5;
    case psInsideFrame: return 6;
  }
  return 0;
}

}  // namespace

// The bytes of one record, its size filled in when it is appended.
class TEmfCanvas::TRecord {
 public:
  // Every record starts with its type and a size placeholder at bytes 4 to 7, which Finish fills
  // in.
  explicit TRecord(uint32_t type) {
    U32(type);
    U32(0);
  }
  // Little-endian: 0x11223344 is written as 44 33 22 11.
  TRecord& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  TRecord& I32(int v) { return U32(static_cast<uint32_t>(v)); }
  TRecord& U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  TRecord& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // The format stores single-precision floats, so a double loses precision here.
  TRecord& F32(double v) {
    const float f = static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  TRecord& Rect(const TPixelRect& r) { return I32(r.Left).I32(r.Top).I32(r.Right).I32(r.Bottom); }
  // Aligns the data inside the record when more fields follow, as the dx array does after the
  // string in TextOut.
  TRecord& Pad() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    return *this;
  }
  size_t Size() const { return bytes_.size(); }
  // Works on a copy, pads it to a multiple of four and writes the size. For example, 10 bytes
  // become 12, with 12 written at offset 4.
  std::vector<uint8_t> Finish() const {
    std::vector<uint8_t> out = bytes_;
    while (out.size() % 4 != 0) out.push_back(0);
    const uint32_t size = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
};

TEmfCanvas::TEmfCanvas(int width, int height, const TPixelRect& frame, TCanvas& measure)
    : width_(width), height_(height), frame_(frame), measure_(measure) {
  // The header is written again with its counts when the recording closes.
  TRecord header(EMR_HEADER);
  // The bounds are inclusive: a width of 800 gives a right edge of 799.
  header.Rect({0, 0, width - 1, height - 1}).Rect(frame);
  // The total size and record count go in at offsets 48 and 52 as zero; Close patches them.
  header.U32(kEmfSignature).U32(0x10000).U32(0).U32(0).U16(kHandles).U16(0);
  header.U32(0).U32(0).U32(0);
  header.I32(width).I32(height);
  // Converts the frame from 0.01 mm to millimetres: a frame 21000 wide gives 210.
  header.I32(frame.Width() / 100).I32(frame.Height() / 100);
  header.U32(0).U32(0).U32(0);
  // Converts the frame to micrometres: 21000 becomes 210000.
  header.I32(frame.Width() * 10).I32(frame.Height() * 10);
  Append(header);
  Append(TRecord(EMR_SETGRAPHICSMODE).U32(kGmAdvanced));
  Append(TRecord(EMR_SETMAPMODE).U32(kMmText));
  Append(TRecord(EMR_SETTEXTALIGN).U32(0));
  // bkMode_ and bkColor_ record what the file has already set, so TextOut writes only changes.
  Append(TRecord(EMR_SETBKMODE).U32(kOpaque));
  bkMode_ = kOpaque;
  Append(TRecord(EMR_SETBKCOLOR).U32(0xFFFFFF));
  bkColor_ = 0xFFFFFF;
}

TEmfCanvas::~TEmfCanvas() = default;

void TEmfCanvas::Append(const TRecord& record) {
  // Once Close has run, any further drawing raises here.
  if (closed_) throw Exception("The metafile is closed");
  const std::vector<uint8_t> bytes = record.Finish();
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  // Counts every record, the header included; Close writes this count into the header.
  ++records_;
}

std::vector<uint8_t> TEmfCanvas::Close() {
  if (!closed_) {
    // Objects are let go before the end, as a device context leaves them.
    Append(TRecord(EMR_SELECTOBJECT).U32(kStockBlackPen));
    Append(TRecord(EMR_SELECTOBJECT).U32(kStockWhiteBrush));
    Append(TRecord(EMR_SELECTOBJECT).U32(kStockSystemFont));
    for (uint32_t slot = 1; slot < kHandles; ++slot) Append(TRecord(EMR_DELETEOBJECT).U32(slot));
    // The EOF record carries no palette entries; its palette offset is 16 and its size is 20,
    // which is also the record's length.
    Append(TRecord(EMR_EOF).U32(0).U32(16).U32(20));
    closed_ = true;
    // The patch happens once. A second Close skips it and returns the same bytes.
    const uint32_t size = static_cast<uint32_t>(data_.size());
    for (int i = 0; i < 4; ++i) {
      data_[48 + i] = static_cast<uint8_t>(size >> (8 * i));
      data_[52 + i] = static_cast<uint8_t>(records_ >> (8 * i));
    }
  }
  // Returns a copy; the recorder keeps its own data.
  return data_;
}

// Writes a pen only when SetPen has changed it. The stock pen is selected and the old slot deleted
// before the new pen is made in the same slot.
void TEmfCanvas::SelectPen() {
  if (!penDirty_) return;
  penDirty_ = false;
  Append(TRecord(EMR_SELECTOBJECT).U32(kStockBlackPen));
  Append(TRecord(EMR_DELETEOBJECT).U32(kPenSlot));
  // A clear pen uses the stock null pen and leaves kPenSlot empty.
  if (pen_.Style == psClear) {
    Append(TRecord(EMR_SELECTOBJECT).U32(kStockNullPen));
    return;
  }
  const uint32_t color = ColorToRGB(pen_.Color);
  // A width of 1 or less uses a plain pen. A wider pen uses the extended record with the geometric
  // flag, so its dashes survive.
  if (pen_.Width <= 1) {
    Append(TRecord(EMR_CREATEPEN).U32(kPenSlot).U32(PenStyleCode(pen_.Style)).I32(pen_.Width).I32(0).U32(color));
  } else {
    // A wide pen keeps its dashes only as a geometric pen.
    TRecord r(EMR_EXTCREATEPEN);
    // No bitmap data; the zeros after the width are a solid brush style, no hatch and no custom
    // dash entries.
    r.U32(kPenSlot).U32(0).U32(0).U32(0).U32(0);
    r.U32(kPsGeometric | PenStyleCode(pen_.Style)).I32(pen_.Width).U32(0).U32(color).U32(0).U32(0);
    Append(r);
  }
  Append(TRecord(EMR_SELECTOBJECT).U32(kPenSlot));
}

// Works like SelectPen, with the stock white brush standing in while the slot is remade.
void TEmfCanvas::SelectBrush() {
  if (!brushDirty_) return;
  brushDirty_ = false;
  Append(TRecord(EMR_SELECTOBJECT).U32(kStockWhiteBrush));
  Append(TRecord(EMR_DELETEOBJECT).U32(kBrushSlot));
  if (brushStyle_ == bsClear) {
    Append(TRecord(EMR_SELECTOBJECT).U32(kStockNullBrush));
    return;
  }
  // Solid style with no hatch, in the current brush colour.
  Append(TRecord(EMR_CREATEBRUSHINDIRECT).U32(kBrushSlot).U32(0).U32(ColorToRGB(brushColor_)).U32(0));
  Append(TRecord(EMR_SELECTOBJECT).U32(kBrushSlot));
}

void TEmfCanvas::SelectFont() {
  if (!fontDirty_) return;
  fontDirty_ = false;
  Append(TRecord(EMR_SELECTOBJECT).U32(kStockSystemFont));
  Append(TRecord(EMR_DELETEOBJECT).U32(kFontSlot));
  TRecord r(EMR_EXTCREATEFONTINDIRECTW);
  r.U32(kFontSlot);
  // Bit 1 of Style sets the weight (700 or 400), and bits 2, 4 and 8 set the three flag bytes that
  // follow.
  r.I32(font_.Height).I32(0).I32(font_.Escapement).I32(font_.Orientation).I32(font_.Style & 1 ? 700 : 400);
  r.U8(font_.Style & 2 ? 1 : 0).U8(font_.Style & 4 ? 1 : 0).U8(font_.Style & 8 ? 1 : 0).U8(font_.Charset);
  // Zero precision and quality bytes, then the pitch byte.
  r.U8(0).U8(0).U8(0).U8(font_.Pitch);
  std::u16string face = Utf8ToUtf16(font_.Name);
  // The face is cut to 31 units and padded to 32, so it always ends with a null and fills exactly
  // 64 bytes.
  face.resize(std::min<size_t>(face.size(), 31));
  face.resize(32, u'\0');
  for (char16_t c : face) r.U16(c);
  Append(r);
  Append(TRecord(EMR_SELECTOBJECT).U32(kFontSlot));
}

// An unchanged font writes nothing. A new font also goes to measure_, so measured widths match the
// recorded text.
void TEmfCanvas::SetFont(const TCanvasFont& font) {
  if (font == font_) return;
  font_ = font;
  fontDirty_ = true;
  measure_.SetFont(font);
}

// Setting a colour also makes the brush solid again.
void TEmfCanvas::SetBrushColor(uint32_t color) {
  brushColor_ = color;
  brushStyle_ = bsSolid;
  brushDirty_ = true;
}

void TEmfCanvas::SetBrushStyle(TBrushStyle style) {
  brushStyle_ = style;
  brushDirty_ = true;
}

void TEmfCanvas::FillRect(const TPixelRect& rect) {
  // A clear brush or an empty rectangle writes no record.
  if (brushStyle_ == bsClear || rect.IsEmpty()) return;
  SelectBrush();
  TRecord r(EMR_FILLRGN);
  // Inclusive bounds, then 48 bytes of region data (a 32-byte header plus one 16-byte rectangle)
  // and the brush slot.
  r.Rect({rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1}).U32(48).U32(kBrushSlot);
  r.U32(32).U32(1).U32(1).U32(16).Rect(rect).Rect(rect);
  Append(r);
}

void TEmfCanvas::SetPixel(int x, int y, uint32_t color) {
  Append(TRecord(EMR_SETPIXELV).I32(x).I32(y).U32(ColorToRGB(color)));
}

// A const method, yet it resets the font of measure_, which is reached through a reference.
int TEmfCanvas::TextWidth(std::string_view text) const {
  measure_.SetFont(font_);
  return measure_.TextWidth(text);
}

int TEmfCanvas::TextHeight(std::string_view text) const {
  measure_.SetFont(font_);
  return measure_.TextHeight(text);
}

void TEmfCanvas::TextOut(int x, int y, std::string_view text, const TPixelRect* clip) {
  SelectFont();
  const uint32_t color = ColorToRGB(font_.Color);
  // textColor_ starts at a value no colour can have, so the first text always writes its colour.
  if (color != textColor_) {
    Append(TRecord(EMR_SETTEXTCOLOR).U32(color));
    textColor_ = color;
  }
  // A clear brush draws text on a transparent background; otherwise the background is opaque and
  // uses the brush colour.
  const uint32_t mode = brushStyle_ == bsClear ? kTransparent : kOpaque;
  if (mode != static_cast<uint32_t>(bkMode_)) {
    Append(TRecord(EMR_SETBKMODE).U32(mode));
    bkMode_ = static_cast<int>(mode);
  }
  if (mode == kOpaque && ColorToRGB(brushColor_) != bkColor_) {
    bkColor_ = ColorToRGB(brushColor_);
    Append(TRecord(EMR_SETBKCOLOR).U32(bkColor_));
  }
  const std::u16string units = Utf8ToUtf16(text);
  // The advance of each unit, as the platform's recorder writes it: the
  // width of the text up to the end of its character less what went before.
  std::vector<int> dx(units.size(), 0);
  // Example: if "a" measures 7 and "ab" measures 15, dx is 7 then 8, and before ends at 15, the
  // width of the whole text.
  int before = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    // The lead unit of a surrogate pair takes the whole pair's advance and its trailing unit keeps
    // 0. A lead unit at the very end is measured alone.
    const bool lead = units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size();
    const size_t end = lead ? i + 2 : i + 1;
    const int width = TextWidth(Utf16ToUtf8(std::u16string_view(units).substr(0, end)));
    dx[i] = width - before;
    before = width;
    if (lead) ++i;
  }
  // 76 is 8 bytes of record header, 16 of bounds, 4 of graphics mode, 8 of scales and 40 for the
  // text block.
  constexpr uint32_t kStringOffset = 76;
  // The string's bytes are rounded up to a multiple of four: 3 units take 6 bytes, stored in 8.
  const uint32_t stringBytes = static_cast<uint32_t>((units.size() * 2 + 3) / 4 * 4);
  TRecord r(EMR_EXTTEXTOUTW);
  r.Rect({x, y, x + before, y + TextHeight(text)}).U32(kGmAdvanced).F32(0).F32(0);
  r.I32(x).I32(y).U32(static_cast<uint32_t>(units.size())).U32(kStringOffset);
  // Without a clip, the options are 0 and the rectangle is written as zeros.
  r.U32(clip ? kEtoClipped : 0).Rect(clip ? *clip : TPixelRect{});
  r.U32(kStringOffset + stringBytes);
  for (char16_t c : units) r.U16(c);
  r.Pad();
  for (int d : dx) r.I32(d);
  Append(r);
}

void TEmfCanvas::SetPen(const TCanvasPen& pen) {
  // An unchanged pen is not marked dirty again, unless it already waits to be written.
  if (pen == pen_ && !penDirty_) return;
  pen_ = pen;
  penDirty_ = true;
}

// Moving draws nothing, so no pen is selected first.
void TEmfCanvas::MoveTo(int x, int y) { Append(TRecord(EMR_MOVETOEX).I32(x).I32(y)); }

void TEmfCanvas::LineTo(int x, int y) {
  SelectPen();
  Append(TRecord(EMR_LINETO).I32(x).I32(y));
}

void TEmfCanvas::Rectangle(const TPixelRect& rect) {
  SelectPen();
  SelectBrush();
  Append(TRecord(EMR_RECTANGLE).Rect(rect));
}

void TEmfCanvas::PolyPolyline(std::span<const TPixelPoint> points, std::span<const int> counts) {
  size_t total = 0;
  for (int n : counts) total += static_cast<size_t>(std::max(n, 0));
  // The counts must add up to the number of points; otherwise this raises before any record is
  // written.
  if (counts.empty() || total != points.size()) throw Exception("Polyline counts do not match the points");
  SelectPen();
  // The bounds start at the first point and grow to enclose all the others.
  TPixelRect bounds{points.empty() ? 0 : points[0].X, points.empty() ? 0 : points[0].Y, 0, 0};
  bounds.Right = bounds.Left;
  bounds.Bottom = bounds.Top;
  bool small = true;
  for (const TPixelPoint& p : points) {
    bounds.Left = std::min(bounds.Left, p.X);
    bounds.Top = std::min(bounds.Top, p.Y);
    bounds.Right = std::max(bounds.Right, p.X);
    bounds.Bottom = std::max(bounds.Bottom, p.Y);
    // The 16-bit record is used only when every coordinate fits in 16 bits; a single x of 40000
    // forces the 32-bit record.
    small = small && p.X >= -32768 && p.X <= 32767 && p.Y >= -32768 && p.Y <= 32767;
  }
  TRecord r(small ? EMR_POLYPOLYLINE16 : EMR_POLYPOLYLINE);
  r.Rect(bounds).U32(static_cast<uint32_t>(counts.size())).U32(static_cast<uint32_t>(points.size()));
  for (int n : counts) r.U32(static_cast<uint32_t>(n));
  for (const TPixelPoint& p : points) {
    if (small)
      r.U16(static_cast<uint16_t>(p.X)).U16(static_cast<uint16_t>(p.Y));
    else
      r.I32(p.X).I32(p.Y);
  }
  Append(r);
}

void TEmfCanvas::SetWorldTransform(const TXForm& t) {
  transform_ = t;
  // Each call records the transform as six floats, even when it is unchanged.
  Append(TRecord(EMR_SETWORLDTRANSFORM).F32(t.M11).F32(t.M12).F32(t.M21).F32(t.M22).F32(t.Dx).F32(t.Dy));
}

// A null region clears the clip by writing no region data. Otherwise the region data is a 32-byte
// header plus 16 bytes per rectangle, so two rectangles give 64.
void TEmfCanvas::SelectClipRegion(const TClipRegion* region) {
  hasRegion_ = region != nullptr;
  region_ = region ? *region : TClipRegion{};
  TRecord r(EMR_EXTSELECTCLIPRGN);
  if (!region) {
    r.U32(0).U32(kRgnCopy);
  } else {
    TPixelRect bound{};
    for (size_t i = 0; i < region->size(); ++i) {
      const TPixelRect& q = (*region)[i];
      // The bound is the union of all the rectangles; an empty region leaves it all zero.
      bound = i == 0 ? q
                     : TPixelRect{std::min(bound.Left, q.Left), std::min(bound.Top, q.Top),
                                  std::max(bound.Right, q.Right), std::max(bound.Bottom, q.Bottom)};
    }
    const uint32_t rects = static_cast<uint32_t>(region->size());
    r.U32(32 + rects * 16).U32(kRgnCopy);
    r.U32(32).U32(1).U32(rects).U32(rects * 16).Rect(bound);
    for (const TPixelRect& q : *region) r.Rect(q);
  }
  Append(r);
}

}  // namespace tarq
