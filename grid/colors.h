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

// Standard colours the grid draws with.
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clSkyBlue = 0xF0CAA6;

// Cell backgrounds the grid lays under the values, and its grid lines.
constexpr TColor clFixedCell = 0xF0F0F0;
constexpr TColor clZoneCell = 0xF3F3F3;
constexpr TColor clSelectedCell = clSkyBlue;
constexpr TColor clGridLine = clSilver;

constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);

}  // namespace tarq
