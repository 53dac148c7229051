/*
 * Records one fixed page into an enhanced metafile and checks the result four ways. Playing it
 * back onto a recording canvas must repeat the direct drawing. An independent walk of its records
 * must find them well formed. Damaged copies must be refused while the file is loaded. UTF-8 text
 * must survive the trip to UTF-16 and back. DrawPage is the single source of the drawing. Drawing
 * reduces a canvas's call log to drawing calls, so that font, pen and transform calls cannot break
 * the comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/exceptions.h"
#include "printing/emf.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/printing/emfwalk.h"

namespace tarq {
namespace {

// Overwrites four bytes at offset at in the machine's byte order, pairing with Read32 from
// emfwalk.h; at + 4 must not pass the end of the buffer.
void Write32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The same drawing, to be sent to any canvas.
void DrawPage(TCanvas& c) {
  // Style 1 and colour 0x0000FF come back on playback as "font DejaVu Sans -20 style 1 color
  // 0000FF esc 0/0", as the first test expects.
  c.SetFont(TCanvasFont{"DejaVu Sans", -20, 1, 0x0000FF});
  c.SetBrushStyle(bsClear);
  c.TextOut(100, 50, "Баланс", nullptr);
  const TPixelRect clip{0, 0, 300, 80};
  // The second text carries a clip rectangle, so text records are recorded both with and without a
  // clip.
  c.TextOut(100, 70, "Итого 1 234", &clip);
  c.SetBrushColor(0xCCFFCC);
  c.FillRect({10, 100, 210, 140});
  c.SetPen(TCanvasPen{0x000000, 1, psSolid});
  c.MoveTo(10, 150);
  c.LineTo(400, 150);
  c.SetPen(TCanvasPen{0xFF0000, 3, psDash});
  c.Rectangle({20, 160, 120, 200});
  // The counts split the five points into a polyline of three points and one of two; x = 40000
  // puts a point far outside the page.
  const TPixelPoint points[] = {{0, 0}, {5, 5}, {40000, 10}, {1, 2}, {3, 4}};
  const int counts[] = {3, 2};
  c.PolyPolyline(points, counts);
  c.SetPixel(7, 8, 0x123456);
  // A clip region of two rectangles; played at scale 0.5 it comes back as "clip 0,0,25,25 +
  // 30,0,45,20".
  const TClipRegion region{{0, 0, 50, 50}, {60, 0, 90, 40}};
  c.SelectClipRegion(&region);
  // A turned font with escapement -900/-900, checked on playback as "esc -900/-900".
  c.SetFont(TCanvasFont{"DejaVu Sans", -20, 0, 0, 1, 0, -900, -900});
  c.TextOut(500, 20, "7", nullptr);
  c.SelectClipRegion(nullptr);
}

// Keeps, in their original order, only the calls that begin with a drawing prefix; state calls
// such as font, pen and transform may differ between direct and played drawing without failing the
// comparison.
std::vector<std::string> Drawing(const TRecordingCanvas& c) {
  std::vector<std::string> out;
  for (const std::string& call : c.calls)
    for (const char* prefix : {"text", "fill", "line", "rectangle", "polyline", "pixel", "clip"})
      if (call.starts_with(prefix)) out.push_back(call);
  return out;
}

// 9921 x 14031 are 210 x 297 mm at 1200 per inch, the same scale as the 148 mm to 6992 check in
// the fastprinting test. Close hands back the finished file bytes.
std::vector<uint8_t> RecordPage() {
  TRecordingCanvas measure;
  TEmfCanvas emf(9921, 14031, {0, 0, 21000, 29700}, measure);
  DrawPage(emf);
  return emf.Close();
}

TEST(EmfTest, PlayingARecordedPageRepeatsTheDrawing) {
  TRecordingCanvas direct;
  DrawPage(direct);
  const std::vector<uint8_t> data = RecordPage();
  const TEmfFile file(data);
  EXPECT_EQ(file.Width, 9921);
  EXPECT_EQ(file.Height, 14031);
  TRecordingCanvas played;
  PlayEnhMetaFile(played, file, TXForm{});
  // The played call log, filtered the same way as the direct one so the two can be compared.
  std::vector<std::string> replayed = Drawing(played);
  // Playback ends by giving the canvas its own clip region back.
  ASSERT_EQ(replayed.back(), "clip none");
  replayed.pop_back();
  EXPECT_EQ(replayed, Drawing(direct));
  // Fonts come back with their face, weight and turn.
  EXPECT_FALSE(played.Calls("font DejaVu Sans -20 style 1 color 0000FF esc 0/0").empty());
  EXPECT_FALSE(played.Calls("font DejaVu Sans -20 style 0 color 000000 esc -900/-900").empty());
  // The playback transform comes after the file's own, and is undone.
  TRecordingCanvas scaled;
  // With a 0.5 scale every coordinate of the clip region halves: 50 becomes 25, 60 becomes 30, 90
  // becomes 45 and 40 becomes 20.
  PlayEnhMetaFile(scaled, file, TXForm::Scale(0.5, 0.5));
  EXPECT_FALSE(scaled.Calls("transform 0.5 0 0 0.5 0 0").empty());
  EXPECT_EQ(scaled.Calls("clip 0,0,25,25 + 30,0,45,20").size(), 1u);
  // After playback the canvas must have its identity transform back and no clip region.
  EXPECT_TRUE(scaled.GetWorldTransform().IsIdentity());
  EXPECT_EQ(scaled.GetClipRegion(), nullptr);
}

// The structure as any reader of the format walks it, without our reader.
TEST(EmfTest, RecordsAreWellFormed) {
  std::vector<uint32_t> types;
  // WalkEmfRecords fails the test itself on a bad header, a bad record size or a missing closing
  // record. It fills types with every record type in file order.
  WalkEmfRecords(RecordPage(), types);
  for (uint32_t type : {EMR_EXTTEXTOUTW, EMR_FILLRGN, EMR_LINETO, EMR_RECTANGLE, EMR_POLYPOLYLINE, EMR_SETPIXELV,
                        EMR_EXTSELECTCLIPRGN, EMR_CREATEPEN, EMR_EXTCREATEPEN, EMR_CREATEBRUSHINDIRECT,
                        EMR_SETTEXTCOLOR, EMR_SETBKMODE})
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

// Steps from record to record using each record's size field at offset + 4. It returns the offset
// of the first record of that type, or 0, the header's offset, when there is none.
size_t OffsetOf(const std::vector<uint8_t>& data, uint32_t type) {
  for (size_t at = 0; at < data.size(); at += Read32(data, at + 4))
    if (Read32(data, at) == type) return at;
  return 0;
}

// Each case damages one field of a copy of a good file. Loading it with TEmfFile must then throw
// an Exception whose text starts "Faulty metafile". Offsets 40, 48 and 52 are the header fields
// that emfwalk.h checks as signature, file length and record count. 108 is where the first record
// after the 108-byte header starts, and 108 + 4 is that record's size field.
TEST(EmfTest, FaultyFilesAreRefusedBeforeAnythingIsDrawn) {
  const std::vector<uint8_t> good = RecordPage();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"cut short", [](auto& d) { d.resize(d.size() - 20); }},
      {"header only", [](auto& d) { d.resize(60); }},
      {"signature", [](auto& d) { Write32(d, 40, 0); }},
      {"length beyond file", [](auto& d) { Write32(d, 48, static_cast<uint32_t>(d.size() + 4)); }},
      {"record count", [](auto& d) { Write32(d, 52, Read32(d, 52) + 1); }},
      {"huge record count", [](auto& d) { Write32(d, 52, 0xFFFFFFFF); }},
      {"zero record size", [](auto& d) { Write32(d, 108 + 4, 0); }},
      {"odd record size", [](auto& d) { Write32(d, 108 + 4, 13); }},
      {"record beyond end", [](auto& d) { Write32(d, 108 + 4, 0x7FFFFFF0); }},
      {"polyline count", [](auto& d) { Write32(d, OffsetOf(d, EMR_POLYPOLYLINE) + 24, 0x40000000); }},
      {"polyline points", [](auto& d) { Write32(d, OffsetOf(d, EMR_POLYPOLYLINE) + 28, 0xFFFFFFFF); }},
      {"text length", [](auto& d) { Write32(d, OffsetOf(d, EMR_EXTTEXTOUTW) + 44, 0x7FFFFFFF); }},
      {"text offset", [](auto& d) { Write32(d, OffsetOf(d, EMR_EXTTEXTOUTW) + 48, 0xFFFFFFF0); }},
      {"region count", [](auto& d) { Write32(d, OffsetOf(d, EMR_EXTSELECTCLIPRGN) + 16 + 8, 1000); }},
      {"handle", [](auto& d) { Write32(d, OffsetOf(d, EMR_CREATEPEN) + 8, 77); }},
      {"no end", [](auto& d) { Write32(d, d.size() - 20, EMR_SETPIXELV); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = good;
    c.spoil(data);
    try {
      // Only the constructor runs here, so a damaged file must be refused before any playback.
      const TEmfFile file(data);
      // Reached only when the damaged file loaded without an exception.
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const Exception& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("Faulty metafile")) << c.what << ": " << e.what();
    }
  }
  // A page file's trailer after the metafile is no fault.
  std::vector<uint8_t> withTrailer = good;
  // Eight bytes appended after the metafile; the length field at 48 still marks where the metafile
  // ends, so the extra bytes must be accepted.
  withTrailer.insert(withTrailer.end(), 8, 1);
  EXPECT_NO_THROW(TEmfFile{withTrailer});
}

TEST(EmfTest, Utf16KeepsEveryCharacter) {
  const std::string text = "Aб€😀";
  // "A", "б" and "€" take one UTF-16 unit each and the emoji takes a surrogate pair: 1 + 1 + 1 + 2
  // = 5.
  EXPECT_EQ(Utf8ToUtf16(text).size(), 5u);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  // A lone 0xFF byte is not valid UTF-8 and turns into the replacement character U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\uFFFD");
}

}  // namespace
}  // namespace tarq
