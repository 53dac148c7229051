/*
 * Plays page files, parsed as enhanced metafiles in 1/1200-inch units, onto Qt surfaces scaled by
 * dpi / 1200. It makes an image for one page, or draws every page through one painter on a
 * printer.
 */
#include "printing/qt/pageoutput.h"

#include <QPainter>
#include <QPrinter>

#include "platform/exceptions.h"
#include "platform/qt/qtcanvas.h"
#include "printing/emf.h"
#include "printing/fastpages.h"

namespace tarq {

namespace {

// Page units per inch.
constexpr double kPageUnits = 1200.0;

}  // namespace

QImage RenderPageFile(const std::string& path, int dpi) {
  const std::vector<uint8_t> data = ReadWholeFile(path);
  const TEmfFile file(data);
  const double scale = dpi / kPageUnits;
  // At 96 dpi the scale is 0.08, so a page 9921 units wide becomes 794 pixels after rounding.
  TQtImageCanvas canvas(static_cast<int>(file.Width * scale + 0.5), static_cast<int>(file.Height * scale + 0.5));
  PlayEnhMetaFile(canvas, file, TXForm::Scale(scale, scale));
  return canvas.Image();
}

void PrintPageFiles(const std::vector<std::string>& paths, QPrinter& printer) {
  // Every file is checked before the printer is started.
  std::vector<std::vector<uint8_t>> pages;
  for (const std::string& path : paths) {
    pages.push_back(ReadWholeFile(path));
    TEmfFile check(pages.back());
  }
  QPainter painter;
  for (size_t i = 0; i < pages.size(); ++i) {
    const TEmfFile file(pages[i]);
    // Orientation is set before begin or newPage, so it applies to the page about to start.
    printer.setPageOrientation(file.Width > file.Height ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (i == 0) {
      if (!painter.begin(&printer)) throw Exception("The printer cannot be started");
    } else {
      printer.newPage();
    }
    const double scale = printer.resolution() / kPageUnits;
    // The paper's top left is the page's, whatever the printer cannot reach.
    const QRectF paper = printer.pageLayout().fullRectPixels(printer.resolution());
    const QRectF printable = printer.pageLayout().paintRectPixels(printer.resolution());
    TQtCanvas canvas(painter);
    // The painter's origin is the printable corner; an offset of paper minus printable, -100 for a
    // 100-pixel edge, moves the page origin to the paper's corner.
    PlayEnhMetaFile(canvas, file,
                    TXForm{scale, 0, 0, scale, paper.left() - printable.left(), paper.top() - printable.top()});
  }
  // With no paths the painter was never begun.
  if (painter.isActive()) painter.end();
}

}  // namespace tarq
