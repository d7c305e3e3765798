#pragma once
// The two digits written under the waveform of the bit recognition view, one
// per bit, as small pixel glyphs so the view needs no font.

#include <array>

#include "core/Image.h"

namespace tavlin {

inline constexpr int kDigitGlyphWidth = 5;
inline constexpr int kDigitGlyphHeight = 9;
// The glyph stands this far below the top of its text position, as a font's
// ascent would place it.
inline constexpr int kDigitGlyphTop = 2;

using DigitGlyph = std::array<const char*, kDigitGlyphHeight>;

inline constexpr std::array<DigitGlyph, 2> kDigitGlyphs = {{
    {".###.",  //
     "#...#",  //
     "#...#",  //
     "#...#",  //
     "#...#",  //
     "#...#",  //
     "#...#",  //
     "#...#",  //
     ".###."},
    {"..#..",  //
     ".##..",  //
     "#.#..",  //
     "..#..",  //
     "..#..",  //
     "..#..",  //
     "..#..",  //
     "..#..",  //
     "#####"},
}};

// Writes digit 0 or 1 with its text position at (x, y), on a transparent
// background: only the glyph's own pixels change.
template <int W, int H>
void DrawDigit(FixedImage<W, H>& image, int x, int y, int digit, Rgb colour) {
  const DigitGlyph& glyph = kDigitGlyphs[digit != 0 ? 1 : 0];
  for (int row = 0; row < kDigitGlyphHeight; ++row) {
    for (int column = 0; column < kDigitGlyphWidth; ++column) {
      if (glyph[row][column] == '#') image.Point(x + column, y + kDigitGlyphTop + row, colour);
    }
  }
}

}  // namespace tavlin
