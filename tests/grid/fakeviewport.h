// A window of fixed size for grids in tests: it reports a shown client area,
// records repaint requests and what the grid sets on its scroll bars, and
// keeps timers, focus and the mouse position as plain fields.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/editbuffer.h"
#include "grid/gridviewport.h"

namespace tarq {

class TFakeViewport : public IFastViewport {
 public:
  TFakeViewport(int width = 800, int height = 600) : width(width), height(height) {}

  int ClientWidth() const override { return width; }
  int ClientHeight() const override { return height; }
  bool IsShowing() const override { return showing; }
  void InvalidateRect(const TPixelRect& rect, bool erase) override {
    repaints.push_back(std::to_string(rect.Left) + "," + std::to_string(rect.Top) + "," +
                       std::to_string(rect.Right) + "," + std::to_string(rect.Bottom) +
                       (erase ? " erase" : ""));
  }
  void InvalidateAll() override { repaints.push_back("all"); }
  void SetScrollBars(TScrollStyle style) override { scrollBars = style; }
  void SetBorderStyle(TBorderStyle style) override { border = style; }
  void SetScrollRange(TScrollBarKind bar, int min, int max) override { ranges[bar] = {min, max}; }
  void SetScrollPosition(TScrollBarKind bar, int position) override {
    positions[bar] = position;
    tracks[bar] = position;
  }
  int GetScrollTrackPosition(TScrollBarKind bar) const override {
    const auto found = tracks.find(bar);
    return found != tracks.end() ? found->second : 0;
  }
  void StartTimer(int id, int milliseconds) override { timers[id] = milliseconds; }
  void StopTimer(int id) override { timers.erase(id); }
  TPoint CursorPos() const override { return cursor; }
  void SetFocus() override { ++focused; }
  void PostKey(uint16_t key, TShiftState shift) override { posted.emplace_back(key, shift); }
  // A text buffer; the last one made stays reachable while its editor lives.
  std::unique_ptr<IFastEditControl> CreateEditControl(TEditControlKind kind) override {
    std::unique_ptr<IFastEditControl> control = CreateEditBuffer(kind);
    lastControl = static_cast<TFastEditBuffer*>(control.get());
    controlKinds.push_back(kind);
    return control;
  }

  // The repaints requested since the last look.
  std::vector<std::string> TakeRepaints() { return std::exchange(repaints, {}); }

  int width;
  int height;
  bool showing = true;
  std::vector<std::string> repaints;
  TScrollStyle scrollBars = ssNone;
  TBorderStyle border = bsNone;
  std::map<TScrollBarKind, std::pair<int, int>> ranges;
  std::map<TScrollBarKind, int> positions;
  // What the thumb shows; a test sets it to drag the thumb.
  std::map<TScrollBarKind, int> tracks;
  std::map<int, int> timers;
  TPoint cursor;
  int focused = 0;
  std::vector<std::pair<uint16_t, TShiftState>> posted;
  TFastEditBuffer* lastControl = nullptr;
  std::vector<TEditControlKind> controlKinds;
};

}  // namespace tarq
