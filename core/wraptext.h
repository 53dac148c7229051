// Word wrap of cell texts with Russian hyphenation, measured through the
// display layer's text metrics.
#pragma once

#include <string>
#include <string_view>

#include "core/textmeasurer.h"

namespace tarq {

// Breaks text into lines that fit width pixels in the measurer's font:
// at line feeds, after break characters (blank ! , . / : ; ? CR LF) or at a
// syllable break, where the line gets a "-". lines receives the lines joined
// by CR LF, height the sum of their heights. A width narrower than "www"
// leaves text whole on one line. Every line holds at least one character, so
// a glyph wider than the width gets a line of its own.
void WrapText(const ITextMeasurer& canvas, std::string_view text, int width, std::string& lines,
              int& height);

}  // namespace tarq
