// The area of a cell range (TARange): a range that also holds the grid, the
// style and the outline levels for itself and for every plain range that
// shares it. Styles are copied on write: an area uses a shared item of the
// grid's style list until it is changed, then a private copy, and after
// every change of that copy it looks the look up in the grid's list again
// (AddUniqueStyle), so equal looks are stored once.
//
// Ownership: a private style (Shared clear) belongs to its area and is freed
// with it; shared styles belong to the grid's list. An area lives as long as
// any range refers to it: when the grid frees the cell of an area that still
// has sharers, the area's look, levels and sharers pass to a detached
// TARange that no row lists, which frees itself when its last sharer goes.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/areastyle.h"
#include "grid/range.h"

namespace tarq {

class TARange : public TFastRange {
 public:
  // Joins the rows of rect in grid, with the grid's default style.
  TARange(IFastRangeHost& grid, const TRect& rect);
  // Frees a private style; hands the area to a detached successor while
  // sharers remain (unless the grid is being destroyed).
  ~TARange() override;

  TFastStyle* GetOwnStyle() override;
  // Hands the area to a detached successor while sharers remain (unless the
  // grid is being destroyed), then frees it.
  void Remove() override;
  void AddRef() override;
  // A detached area frees itself when its count reaches 0; one that is
  // still a cell of the grid stays.
  void Release() override;
  IFastRangeHost* GetGrid() const override;
  int GetLevel() const override;
  TFastStyle* GetStyleRef() const override;
  void SetGrid(IFastRangeHost* grid) override;
  void SetLevel(int level) override;
  // Takes style as the style in use, and a shared one as the base too; a
  // private style replaced here is freed, a private one passed in is owned
  // from now on.
  void SetStyle(TFastStyle* style) override;
  int GetViewLevel() const override;
  void SetViewLevel(int level) override;
  // The value, then the source's look: its shared style itself (as style in
  // use and base), or a private copy of a private one; then both levels.
  void Assign(const TFastRange& source) override;
  TFastStyle& GetStyle() override;

  // The number of other ranges sharing this area.
  int32_t RefCount = 0;
  int16_t ViewLevel = 0;
  int16_t Level = 0;
  IFastRangeHost* Grid;
  // The style in use (a shared item of the grid's list or a private style)
  // and the shared item it was last found equal to.
  TAreaStyle Look;

 // Every plain range sharing this area.
  const std::vector<TFastRange*>& Sharers() const { return sharers_; }

 protected:
  // The detached area that takes over from this one when it is removed
  // while ranges still share it, made over rect (which no row lists): a
  // TARange here. A derived area makes one of its own class and gives it
  // its own fields; look, levels and sharers are passed on by the caller.
  virtual TARange* CreateSuccessor(const TRect& rect);

 private:
  friend class TFastRange;

  // OnChange of the private style: logs the look before the change, finds
  // the new look in the grid's list and repaints.
  void StyleChanged();
  // Passes look, levels and sharers on to a new detached area.
  void HandOver();

  // Every plain range sharing this area.
  std::vector<TFastRange*> sharers_;
  // No longer a cell of the grid: only sharers keep it.
  bool detached_ = false;
};

}  // namespace tarq
