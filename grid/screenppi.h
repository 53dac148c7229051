// The screen resolution in pixels per inch: one process-wide setting that
// grid sizes and fonts are converted with. 96 until the display layer sets
// the screen's logical resolution; tests keep 96.
#pragma once

namespace tarq {

int ScreenPixelsPerInch();
// Values below 1 are ignored.
void SetScreenPixelsPerInch(int ppi);

// A pixel size stored at filePpi, at the screen's resolution (MulDiv
// rounding). A file resolution below 1 leaves the size as it is.
int RescaleFromFile(int value, int filePpi);

}  // namespace tarq
