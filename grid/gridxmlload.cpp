// Loading grid XML documents into a grid.
#include "grid/gridxmlload.h"

#include <memory>

#include "grid/gridxmlhost.h"
#include "grid/gridxmlparser.h"
#include "grid/loadparts.h"

namespace tarq {

namespace {

void LoadWholeGrid(IFastGridXMLHost& grid, TGridXMLParser& parser, TRect& rect) {
  // Checked before the grid is emptied, against the empty grid it reads into.
  parser.CheckDocument(TPoint{0, 0});
  grid.BeginUpdate();
  grid.SuspendUndo();
  try {
    grid.RemoveRanges(TRect{1, 1, grid.GetMaxCol(), grid.GetMaxRow()});
    // Not even one column and row are kept: a kept one would keep its width,
    // visibility and levels wherever the document leaves them at their
    // defaults, and its width would not follow the document's default. The
    // root sets the size (a document that gives no ends takes what its
    // elements reach, and at least one column and one row).
    grid.SetSize(TPoint{0, 0});
    parser.GetLoadedRect(rect);
    grid.UpdateView();
    grid.UpdatePageBreaks(0);
    grid.AfterLoad(rect);
  } catch (...) {
    grid.ResumeUndo();
    grid.EndUpdate();
    throw;
  }
  grid.ResumeUndo();
  // Repaints the whole grid.
  grid.EndUpdate();
}

}  // namespace

void LoadGridFragment(IFastGridXMLHost& grid, TStream& stream, TPoint cell, TRect& rect,
                      int parts) {
  std::unique_ptr<TGridXMLParser> parser = grid.CreateXMLParser(parts, cell);
  parser->SetStream(&stream);
  grid.SetLoading(true);
  try {
    parser->GetLoadedRect(rect);
  } catch (...) {
    grid.SetLoading(false);
    throw;
  }
  grid.SetLoading(false);
  if (parts == 0) return;
  grid.UpdateView();
  grid.UpdatePageBreaks(0);
  grid.AfterLoad(rect);
  grid.InvalidateLoaded(rect);
}

void LoadGridFromXMLText(IFastGridXMLHost& grid, std::string_view text, TRect& rect) {
  std::unique_ptr<TGridXMLParser> parser = grid.CreateXMLParser(gpAll, TPoint{0, 0});
  // The bytes SaveFragment writes, as a file would hold them.
  parser->SetXMLBytes(text);
  LoadWholeGrid(grid, *parser, rect);
}

void LoadGridFromXMLFile(IFastGridXMLHost& grid, const std::string& fileName, TRect& rect) {
  std::unique_ptr<TGridXMLParser> parser = grid.CreateXMLParser(gpAll, TPoint{0, 0});
  parser->SetFileName(fileName);
  LoadWholeGrid(grid, *parser, rect);
}

}  // namespace tarq
