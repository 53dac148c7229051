// The look of a grid cell (TFastStyle) and the grid's list of shared styles,
// in which equal looks are stored once.
//
// Ownership: a style belongs to exactly one owner (the grid's shared list,
// a range's area for a private copy, an outline group, or an HTML style
// list), which frees it. Its font's notifier link and every other pointer to
// it are plain references: nothing but the owner ever frees a style.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/colors.h"
#include "grid/font.h"
#include "grid/rect.h"

namespace tarq {

class IXMLAttrs;

// Sides of Borders, BorderColors and Padding.
enum TStyleSide { sdLeft = 0, sdTop = 1, sdRight = 2, sdBottom = 3 };

class TFastStyle : public IChangeNotifier {
 public:
  // Times New Roman 10, no borders, no background of its own, padding 2.
  TFastStyle();
  virtual ~TFastStyle();
  TFastStyle(const TFastStyle&) = delete;
  TFastStyle& operator=(const TFastStyle&) = delete;

  // Raises OnChange. The font's change notification arrives here too.
  void Changed() override;
  // Copies every property in which source differs from base (all of them
  // without a base): the font first, then padding, background, word wrap,
  // alignments, vertical text, borders. Raises nothing.
  virtual void AssignDiff(const TFastStyle& source, const TFastStyle* base);
  // The XML attributes of this style relative to defaultStyle: always the
  // id, otherwise only what differs; each as ` name="value"`.
  virtual void WriteXMLAttrs(int id, const TFastStyle& defaultStyle, std::string& attrs) const;
  // Reads the attributes that WriteXMLAttrs writes; an absent one keeps the
  // current value. Raises nothing.
  virtual void ReadXMLAttrs(const IXMLAttrs& attrs, int parts);
  // Kind of value formatting; 0 here (derived styles give their input type).
  virtual int GetValueKind() const;
  // Number format text; empty here.
  virtual void GetFormat(std::string& text) const;
  // Where this style differs from other it takes mixed's value, except that
  // a differing font height or size becomes 0 and a differing font name
  // "Multiply"; font style bits go bit by bit. Each font change raises
  // Changed.
  virtual void MergeChanges(const TFastStyle& other, const TFastStyle& mixed);
  // Every property equal, this font size compared with style's size scaled
  // by scale percent (MulDiv); the font height is not compared, the font
  // name is compared case-sensitively. False for nullptr.
  virtual bool SameAs(const TFastStyle* style, int scale) const;

  // Setters raise Changed only when the value differs.
  void SetBorder(int side, uint8_t kind);
  uint8_t GetBorder(int side) const;
  TColor GetBorderColor(int side) const;
  void SetHAlign(uint8_t value);
  void SetPadding(const TRect& padding);
  void SetVertical(bool value);
  void SetWordWrap(bool value);

  // An item of a grid's shared list; ranges never free a shared style.
  bool Shared = false;
  // Line kind per side: 0 none, 1 to 13 line kinds.
  std::array<uint8_t, 4> Borders{};
  std::array<TColor, 4> BorderColors{};
  TColor BgColor = clNoBackground;
  TFont Font;
  // 0 and 1 left, 2 right, 3 centre.
  uint8_t HAlign = 0;
  // 0 and 1 top, 2 bottom, 3 middle.
  uint8_t VAlign = 0;
  // Inner margins in pixels; Left, Top, Right, Bottom are the sides.
  TRect Padding{2, 2, 2, 2};
  bool WordWrap = false;
  // Drawn turned by 90 degrees, on one line.
  bool Vertical = false;
  std::function<void(TFastStyle& sender)> OnChange;
};

// The index in list of a style equal to style (style->SameAs(item, 100)),
// searching from the last item down to item 0; when one is found and
// freeIfFound is set, style is deleted. When none is found, style is
// appended and its index returned. Shared is left to the caller.
int AddUniqueStyle(std::vector<TFastStyle*>& list, TFastStyle* style, bool freeIfFound);

// The grid's list of shared styles. Item 0 is the default style, marked
// Shared here; the callers that add items mark them. The list owns them. Items stay until the list is cut back to
// its default style, so new looks land at the end, where searches start.
class TFastStyleList {
 public:
  // Takes defaultStyle (made by the grid's CreateStyle) as item 0.
  explicit TFastStyleList(std::unique_ptr<TFastStyle> defaultStyle);
  ~TFastStyleList();
  TFastStyleList(const TFastStyleList&) = delete;
  TFastStyleList& operator=(const TFastStyleList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TFastStyle* operator[](int index) const { return items_[index]; }
  TFastStyle& Default() const { return *items_[0]; }
  const std::vector<TFastStyle*>& Items() const { return items_; }

  // AddUniqueStyle on this list; an appended style is owned by the list from
  // then on, one found equal stays with the caller unless freed here.
  int AddUniqueStyle(TFastStyle* style, bool freeIfFound);
  // Frees every style but the default one.
  void KeepDefaultOnly();

 private:
  std::vector<TFastStyle*> items_;
};

}  // namespace tarq
