// Colours of report cells: backgrounds by work mode and content, and the
// marks drawn in their corners. Given as red, green and blue; the grid keeps
// Windows colour values (0x00BBGGRR).
#pragma once

#include "grid/colors.h"

namespace tarq {

constexpr TColor RGBColor(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

constexpr TColor kYellow = RGBColor(0xFF, 0xFF, 0x00);
constexpr TColor kOlive = RGBColor(0x80, 0x80, 0x00);
constexpr TColor kRed = RGBColor(0xFF, 0x00, 0x00);
constexpr TColor kLightGrey = RGBColor(0xF0, 0xF0, 0xF0);
constexpr TColor kPink = RGBColor(0xFF, 0xC0, 0xCB);
constexpr TColor kLightYellow = RGBColor(0xFF, 0xFF, 0x99);
constexpr TColor kPeach = RGBColor(0xFF, 0xE4, 0xB5);
constexpr TColor kOrange = RGBColor(0xFF, 0x8C, 0x00);
constexpr TColor kGreen = RGBColor(0x00, 0x80, 0x00);
constexpr TColor kHotPink = RGBColor(0xFF, 0x69, 0xB4);
constexpr TColor kBlue = RGBColor(0x00, 0x00, 0xFF);
constexpr TColor kViolet = RGBColor(0x94, 0x00, 0xD3);

}  // namespace tarq
