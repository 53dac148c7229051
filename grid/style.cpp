// The look of a grid cell and the grid's shared styles.
#include "grid/style.h"

#include "core/xmlattrs.h"
#include "grid/xmlescape.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// Attribute names are indexed by TStyleSide, sdLeft 0 to sdBottom 3, matching Borders,
// BorderColors and PaddingSide.
constexpr const char* kColorAttrs[4] = {"color_left", "color_top", "color_right", "color_bottom"};
constexpr const char* kBorderAttrs[4] = {"border_left", "border_top", "border_right",
                                         "border_bottom"};
constexpr const char* kPaddingAttrs[4] = {"span_left", "span_top", "span_right", "span_bottom"};
// kStyleBits and kStyleLetters pair by position: bold B, italic I, underline U, strike-out S.
constexpr TFontStyles kStyleBits[4] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
constexpr char kStyleLetters[4] = {'B', 'I', 'U', 'S'};

// Every side other than left, top and right falls to Bottom.
int& PaddingSide(TRect& padding, int side) {
  switch (side) {
    case sdLeft: return padding.Left;
    case sdTop: return padding.Top;
    case sdRight: return padding.Right;
    default: return padding.Bottom;
  }
}

int PaddingSide(const TRect& padding, int side) {
  // The const overload only reads; it casts to share the one switch.
  return PaddingSide(const_cast<TRect&>(padding), side);
}

bool ValidSide(int side) { return side >= sdLeft && side <= sdBottom; }

// Keeps a font's notifications away while a style copies or reads itself.
class TDetachedFont {
 public:
  // The constructor stores and clears FontAdapter, and the destructor restores it even when an
  // exception leaves the scope, so font setters in between do not reach Changed and raise no
  // OnChange.
  explicit TDetachedFont(TFont& font) : font_(font), adapter_(font.FontAdapter) {
    font.FontAdapter = nullptr;
  }
  ~TDetachedFont() { font_.FontAdapter = adapter_; }
  TDetachedFont(const TDetachedFont&) = delete;
  TDetachedFont& operator=(const TDetachedFont&) = delete;

 private:
  TFont& font_;
  IChangeNotifier* adapter_;
};

// Colours are written as the signed 32-bit numbers stored forms carry
// (a system colour is negative).
void AppendColor(std::string& attrs, const char* name, TColor color) {
  // Written through int32_t, so colour values with the top bit set come out as negative numbers.
  AppendXMLAttr(attrs, name, static_cast<int32_t>(color));
}

// Either sign is read: the stored forms write colours signed, other writers
// may not.
TColor ReadColor(const IXMLAttrs& attrs, const char* name, TColor current) {
  // Read as 64-bit, so both the negative signed form and a value above the int32 range parse; an
  // absent or unreadable attribute keeps current.
  int64_t value;
  return TryStrToInt64(attrs.GetValue(name, ""), value) ? static_cast<TColor>(value) : current;
}

TFontStyles WithBit(TFontStyles style, TFontStyles bit, TFontStyles from) {
  return static_cast<TFontStyles>((style & ~bit) | (from & bit));
}

}  // namespace

TFastStyle::TFastStyle() {
  Font.SetName("Times New Roman");
  Font.SetSize(10);
  // With the font's adapter pointing here, every font change arrives at Changed; the destructor
  // cuts the link first.
  Font.FontAdapter = this;
}

TFastStyle::~TFastStyle() { Font.FontAdapter = nullptr; }

void TFastStyle::Changed() {
  if (OnChange) OnChange(*this);
}

void TFastStyle::AssignDiff(const TFastStyle& source, const TFastStyle* base) {
  TDetachedFont detached(Font);
  const TFont& from = source.Font;
  // With no base, was is null and every font property is copied.
  const TFont* was = base ? &base->Font : nullptr;

  // PixelsPerInch is set before Height and Size.
  if (!was || from.PixelsPerInch() != was->PixelsPerInch())
    Font.SetPixelsPerInch(from.PixelsPerInch());
  if (!was || from.Charset() != was->Charset()) Font.SetCharset(from.Charset());
  if (!was || from.Color() != was->Color()) Font.SetColor(from.Color());
  if (!was || from.Height() != was->Height()) Font.SetHeight(from.Height());
  if (!was || from.Name() != was->Name()) Font.SetName(from.Name());
  if (!was || from.Pitch() != was->Pitch()) Font.SetPitch(from.Pitch());
  // The height just copied already gives the size; setting the size again
  // would round the height to whole points.
  if ((!was || from.Size() != was->Size()) && Font.Size() != from.Size())
    Font.SetSize(from.Size());
  // Style bits are compared and copied one at a time, so a bit source shares with base keeps this
  // style's value.
  for (TFontStyles bit : kStyleBits)
    if (!was || (from.Style() & bit) != (was->Style() & bit))
      Font.SetStyle(WithBit(Font.Style(), bit, from.Style()));

  for (int side = sdLeft; side <= sdBottom; ++side)
    if (!base || PaddingSide(source.Padding, side) != PaddingSide(base->Padding, side))
      PaddingSide(Padding, side) = PaddingSide(source.Padding, side);
  if (!base || source.BgColor != base->BgColor) BgColor = source.BgColor;
  if (!base || source.WordWrap != base->WordWrap) WordWrap = source.WordWrap;
  if (!base || source.HAlign != base->HAlign) HAlign = source.HAlign;
  if (!base || source.VAlign != base->VAlign) VAlign = source.VAlign;
  if (!base || source.Vertical != base->Vertical) Vertical = source.Vertical;
  for (int side = sdLeft; side <= sdBottom; ++side) {
    if (!base || source.Borders[side] != base->Borders[side]) Borders[side] = source.Borders[side];
    if (!base || source.BorderColors[side] != base->BorderColors[side])
      BorderColors[side] = source.BorderColors[side];
  }
}

void TFastStyle::WriteXMLAttrs(int id, const TFastStyle& defaultStyle, std::string& attrs) const {
  const TFastStyle& d = defaultStyle;
  // Clears attrs first; attributes then follow a fixed order: border colours, borders, background,
  // alignments, flags, padding, then the font.
  attrs.clear();
  AppendXMLAttr(attrs, "id", id);
  for (int side = sdLeft; side <= sdBottom; ++side)
    if (BorderColors[side] != d.BorderColors[side])
      AppendColor(attrs, kColorAttrs[side], BorderColors[side]);
  for (int side = sdLeft; side <= sdBottom; ++side)
    if (Borders[side] != d.Borders[side]) AppendXMLAttr(attrs, kBorderAttrs[side], Borders[side]);
  if (BgColor != d.BgColor) AppendColor(attrs, "bg_color", BgColor);
  if (HAlign != d.HAlign) AppendXMLAttr(attrs, "halign", HAlign);
  if (VAlign != d.VAlign) AppendXMLAttr(attrs, "valign", VAlign);
  if (WordWrap != d.WordWrap) AppendXMLAttr(attrs, "wordwrap", WordWrap ? 1 : 0);
  if (Vertical != d.Vertical) AppendXMLAttr(attrs, "vertical", Vertical ? 1 : 0);
  for (int side = sdLeft; side <= sdBottom; ++side)
    if (PaddingSide(Padding, side) != PaddingSide(d.Padding, side))
      AppendXMLAttr(attrs, kPaddingAttrs[side], PaddingSide(Padding, side));

  const TFont& f = Font;
  const TFont& df = d.Font;
  if (f.PixelsPerInch() != df.PixelsPerInch()) AppendXMLAttr(attrs, "font_ppi", f.PixelsPerInch());
  if (f.Charset() != df.Charset()) AppendXMLAttr(attrs, "font_charset", f.Charset());
  if (f.Color() != df.Color()) AppendColor(attrs, "font_color", f.Color());
  if (f.Height() != df.Height()) AppendXMLAttr(attrs, "font_height", f.Height());
  // Escaped, so that a name holding a quotation mark cannot break the tag.
  if (f.Name() != df.Name()) AppendXMLAttr(attrs, "font_name", EscapeXMLText(f.Name()));
  if (f.Pitch() != df.Pitch()) AppendXMLAttr(attrs, "font_pitch", f.Pitch());
  if (f.Size() != df.Size()) AppendXMLAttr(attrs, "font_size", f.Size());
  if (f.Style() != df.Style()) {
    std::string letters;
    for (int i = 0; i < 4; ++i)
      if (f.Style() & kStyleBits[i]) letters += kStyleLetters[i];
    AppendXMLAttr(attrs, "font_style", letters);
  }
}

// parts is not used.
void TFastStyle::ReadXMLAttrs(const IXMLAttrs& attrs, int /*parts*/) {
  TDetachedFont detached(Font);
  for (int side = sdLeft; side <= sdBottom; ++side)
    BorderColors[side] = ReadColor(attrs, kColorAttrs[side], BorderColors[side]);
  for (int side = sdLeft; side <= sdBottom; ++side)
    Borders[side] = static_cast<uint8_t>(attrs.GetInteger(kBorderAttrs[side], Borders[side]));
  BgColor = ReadColor(attrs, "bg_color", BgColor);
  // Old forms wrote the window colour for cells that have no background.
  if (BgColor == clWindow) BgColor = clNoBackground;
  HAlign = static_cast<uint8_t>(attrs.GetInteger("halign", HAlign));
  VAlign = static_cast<uint8_t>(attrs.GetInteger("valign", VAlign));
  // Only the value 1 sets these flags; an absent or other value leaves them as they were, so
  // reading never clears them.
  if (attrs.GetInteger("wordwrap", 0) == 1) WordWrap = true;
  if (attrs.GetInteger("vertical", 0) == 1) Vertical = true;
  for (int side = sdLeft; side <= sdBottom; ++side)
    PaddingSide(Padding, side) = attrs.GetInteger(kPaddingAttrs[side], PaddingSide(Padding, side));

  // Attributes that are absent are set to their current value, which leaves them unchanged.
  Font.SetPixelsPerInch(attrs.GetInteger("font_ppi", Font.PixelsPerInch()));
  Font.SetCharset(static_cast<uint8_t>(attrs.GetInteger("font_charset", Font.Charset())));
  Font.SetColor(ReadColor(attrs, "font_color", Font.Color()));
  Font.SetHeight(attrs.GetInteger("font_height", Font.Height()));
  Font.SetName(attrs.GetValue("font_name", Font.Name()));
  Font.SetPitch(static_cast<uint8_t>(attrs.GetInteger("font_pitch", Font.Pitch())));
  // Only a size that is there: re-setting the current size would round a
  // height read just before to whole points.
  int size;
  // An absent font_size gives "", which TryStrToInt rejects, so the size is not touched.
  if (TryStrToInt(attrs.GetValue("font_size", ""), size)) Font.SetSize(size);
  std::string letters = attrs.GetValue("font_style", "");
  TFontStyles style = Font.Style();
  for (int i = 0; i < 4; ++i)
    if (letters.find(kStyleLetters[i]) != std::string::npos) style |= kStyleBits[i];
  Font.SetStyle(style);
}

int TFastStyle::GetValueKind() const { return 0; }

void TFastStyle::GetFormat(std::string& text) const { text.clear(); }

void TFastStyle::MergeChanges(const TFastStyle& other, const TFastStyle& mixed) {
  // No TDetachedFont here, so each font setter below goes through Changed.
  const TFont& o = other.Font;
  const TFont& m = mixed.Font;
  if (Font.PixelsPerInch() != o.PixelsPerInch()) Font.SetPixelsPerInch(m.PixelsPerInch());
  if (Font.Charset() != o.Charset()) Font.SetCharset(m.Charset());
  if (Font.Color() != o.Color()) Font.SetColor(m.Color());
  // A differing height or size becomes 0, and a differing name becomes "Multiply", rather than
  // mixed's value.
  if (Font.Height() != o.Height()) Font.SetHeight(0);
  if (Font.Name() != o.Name()) Font.SetName("Multiply");
  if (Font.Pitch() != o.Pitch()) Font.SetPitch(m.Pitch());
  if (Font.Size() != o.Size()) Font.SetSize(0);
  for (TFontStyles bit : kStyleBits)
    if ((Font.Style() & bit) != (o.Style() & bit))
      Font.SetStyle(WithBit(Font.Style(), bit, m.Style()));

  for (int side = sdLeft; side <= sdBottom; ++side)
    if (PaddingSide(Padding, side) != PaddingSide(other.Padding, side))
      PaddingSide(Padding, side) = PaddingSide(mixed.Padding, side);
  // For HAlign 2 here, 3 in other and 0 in mixed, HAlign becomes 0; equal values stay.
  if (BgColor != other.BgColor) BgColor = mixed.BgColor;
  if (WordWrap != other.WordWrap) WordWrap = mixed.WordWrap;
  if (HAlign != other.HAlign) HAlign = mixed.HAlign;
  if (VAlign != other.VAlign) VAlign = mixed.VAlign;
  if (Vertical != other.Vertical) Vertical = mixed.Vertical;
  for (int side = sdLeft; side <= sdBottom; ++side) {
    if (Borders[side] != other.Borders[side]) Borders[side] = mixed.Borders[side];
    if (BorderColors[side] != other.BorderColors[side])
      BorderColors[side] = mixed.BorderColors[side];
  }
}

bool TFastStyle::SameAs(const TFastStyle* style, int scale) const {
  if (!style) return false;
  const TFont& f = Font;
  const TFont& g = style->Font;
  // Size is scaled before comparing: style size 10 at scale 150 matches a size of 15.
  return Padding == style->Padding && BgColor == style->BgColor && WordWrap == style->WordWrap &&
         HAlign == style->HAlign && VAlign == style->VAlign && Borders == style->Borders &&
         BorderColors == style->BorderColors && Vertical == style->Vertical &&
         f.PixelsPerInch() == g.PixelsPerInch() && f.Charset() == g.Charset() &&
         f.Color() == g.Color() && f.Name() == g.Name() && f.Pitch() == g.Pitch() &&
         f.Size() == MulDiv(g.Size(), scale, 100) && f.Style() == g.Style();
}

void TFastStyle::SetBorder(int side, uint8_t kind) {
  // A side outside sdLeft..sdBottom is ignored without a notification.
  if (!ValidSide(side) || Borders[side] == kind) return;
  Borders[side] = kind;
  Changed();
}

// Out-of-range sides read as no border and clBlack.
uint8_t TFastStyle::GetBorder(int side) const { return ValidSide(side) ? Borders[side] : 0; }

TColor TFastStyle::GetBorderColor(int side) const {
  return ValidSide(side) ? BorderColors[side] : clBlack;
}

void TFastStyle::SetHAlign(uint8_t value) {
  if (HAlign == value) return;
  HAlign = value;
  Changed();
}

void TFastStyle::SetPadding(const TRect& padding) {
  if (Padding == padding) return;
  Padding = padding;
  Changed();
}

void TFastStyle::SetVertical(bool value) {
  if (Vertical == value) return;
  Vertical = value;
  Changed();
}

void TFastStyle::SetWordWrap(bool value) {
  if (WordWrap == value) return;
  WordWrap = value;
  Changed();
}

int AddUniqueStyle(std::vector<TFastStyle*>& list, TFastStyle* style, bool freeIfFound) {
  // The search runs from the last item down, so recently added looks are found first.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    if (style->SameAs(list[i], 100)) {
      // A style that is itself the item found stays where it is.
      if (freeIfFound && list[i] != style) delete style;
      return i;
    }
  }
  list.push_back(style);
  return static_cast<int>(list.size()) - 1;
}

TFastStyleList::TFastStyleList(std::unique_ptr<TFastStyle> defaultStyle)
    : items_{defaultStyle.release()} {
  items_[0]->Shared = true;
}

TFastStyleList::~TFastStyleList() {
  // Every item, the default one included, is deleted here.
  for (TFastStyle* style : items_) delete style;
}

int TFastStyleList::AddUniqueStyle(TFastStyle* style, bool freeIfFound) {
  return tarq::AddUniqueStyle(items_, style, freeIfFound);
}

void TFastStyleList::KeepDefaultOnly() {
  // Pointers to items from 1 on held elsewhere no longer point at live styles after this.
  for (size_t i = 1; i < items_.size(); ++i) delete items_[i];
  items_.resize(1);
}

}  // namespace tarq
