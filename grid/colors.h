// Colours as the grid keeps them: Windows colour values. 0x00BBGGRR is a
// plain colour; 0x80000000 | n is the system colour with index n (resolved
// only where something is drawn); a few values are markers.
#pragma once

#include <cstdint>

namespace tarq {

using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// A cell background of this value means the cell has none of its own.
constexpr TColor clNoBackground = 0x20000000;
// The font colour that leaves the colour to whoever draws.
constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor clSystemColor = 0x80000000;
constexpr TColor SystemColor(int index) { return clSystemColor | static_cast<TColor>(index); }
constexpr bool IsSystemColor(TColor color) { return (color & 0xFF000000) == clSystemColor; }

constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);

}  // namespace tarq
