// The screen resolution in pixels per inch: one process-wide setting that
// grid sizes and fonts are converted with. 96 until the display layer sets
// the screen's logical resolution; tests keep 96. Beside it the width of
// the scroll bars, which report grids size their headers by.
#pragma once

namespace tarq {

int ScreenPixelsPerInch();
// Values below 1 are ignored.
void SetScreenPixelsPerInch(int ppi);

// Width of a vertical scroll bar (and height of a horizontal one) in
// pixels: 17 until the display layer sets its style's.
int ScrollBarWidth();
// Values below 1 are ignored.
void SetScrollBarWidth(int pixels);

// A pixel size stored at filePpi, at the screen's resolution (MulDiv
// rounding). A file resolution below 1 leaves the size as it is.
int RescaleFromFile(int value, int filePpi);

}  // namespace tarq
