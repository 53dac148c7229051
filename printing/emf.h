// Page files are Enhanced Metafiles: TEmfCanvas records the drawing of a
// page as genuine EMF records, and PlayEnhMetaFile replays such a file onto
// any canvas. Only the records the recorder writes are played; others are
// passed over. A file read back may come from anywhere, so every record's
// size, count and offset is checked before anything is drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace tarq {

// Record types of the format.
enum : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYPOLYLINE = 7,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_RECTANGLE = 43,
  EMR_LINETO = 54,
  EMR_SETGRAPHICSMODE = 67,
  EMR_FILLRGN = 71,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYPOLYLINE16 = 90,
  EMR_EXTCREATEPEN = 95,
};

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"

// Stock objects a record may select without making them.
constexpr uint32_t kStockBase = 0x80000000;
constexpr uint32_t kStockWhiteBrush = 0x80000000;
constexpr uint32_t kStockNullBrush = 0x80000005;
constexpr uint32_t kStockBlackPen = 0x80000007;
constexpr uint32_t kStockNullPen = 0x80000008;
constexpr uint32_t kStockSystemFont = 0x8000000D;

// ExtTextOut's option: the text is clipped to its rectangle.
constexpr uint32_t kEtoClipped = 4;

// One record of a checked file: its type and its bytes (type and size
// included).
struct TEmfRecord {
  uint32_t Type = 0;
  std::span<const uint8_t> Bytes;
};

// A metafile whose structure has been checked: the header's counts agree
// with the records, every record lies inside the file and ends with EOF.
// Bytes after the header's length (a page file's trailer) are not part of
// it. Raises Exception on any fault.
struct TEmfFile {
  explicit TEmfFile(std::span<const uint8_t> data);

  // Bounds of the picture in logical units (the recorder's page size).
  int Width = 0;
  int Height = 0;
  // The paper, in 0.01 mm.
  TPixelRect Frame;
  uint32_t Handles = 0;
  std::vector<TEmfRecord> Records;
};

// Records drawing as EMF. Text is measured on measure, the reference device
// whose font follows this canvas's font. width and height are the page in
// logical units; frame is the paper in 0.01 mm.
class TEmfCanvas : public TCanvas {
 public:
  TEmfCanvas(int width, int height, const TPixelRect& frame, TCanvas& measure);
  ~TEmfCanvas() override;

  // Closes the recording with EOF and gives the file; drawing afterwards
  // raises.
  std::vector<uint8_t> Close();

  void SetFont(const TCanvasFont& font) override;
  const TCanvasFont& GetFont() const override { return font_; }
  void SetBrushColor(uint32_t color) override;
  void SetBrushStyle(TBrushStyle style) override;
  void FillRect(const TPixelRect& rect) override;
  void SetPixel(int x, int y, uint32_t color) override;
  int TextWidth(std::string_view text) const override;
  int TextHeight(std::string_view text) const override;
  void TextOut(int x, int y, std::string_view text, const TPixelRect* clip) override;
  void SetPen(const TCanvasPen& pen) override;
  const TCanvasPen& GetPen() const override { return pen_; }
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Rectangle(const TPixelRect& rect) override;
  void PolyPolyline(std::span<const TPixelPoint> points, std::span<const int> counts) override;
  void SetWorldTransform(const TXForm& transform) override;
  const TXForm& GetWorldTransform() const override { return transform_; }
  void SelectClipRegion(const TClipRegion* region) override;
  const TClipRegion* GetClipRegion() const override { return hasRegion_ ? &region_ : nullptr; }

 private:
  class TRecord;
  void Append(const TRecord& record);
  void SelectPen();
  void SelectBrush();
  void SelectFont();

  int width_;
  int height_;
  TPixelRect frame_;
  TCanvas& measure_;
  std::vector<uint8_t> data_;
  uint32_t records_ = 0;
  bool closed_ = false;

  TCanvasFont font_;
  TCanvasPen pen_;
  uint32_t brushColor_ = 0xFFFFFF;
  TBrushStyle brushStyle_ = bsSolid;
  TXForm transform_;
  TClipRegion region_;
  bool hasRegion_ = false;
  // What the recorded device context holds, so changes alone are written.
  bool penDirty_ = true;
  bool brushDirty_ = true;
  bool fontDirty_ = true;
  // No colour value has the top byte set: the first text writes its colour.
  uint32_t textColor_ = 0xFFFFFFFF;
  int bkMode_ = 0;
  uint32_t bkColor_ = 0;
};

// Replays the checked file onto canvas with base put after the file's own
// transforms (as the platform's metafile playback does); the clip regions
// of the file are put through base. The canvas's transform and clip region
// are restored afterwards.
void PlayEnhMetaFile(TCanvas& canvas, const TEmfFile& file, const TXForm& base);

// UTF-8 to UTF-16 and back; a broken sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace tarq
