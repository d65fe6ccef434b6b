#pragma once

#include "platform/core/Math.h"

#include <string>
#include <string_view>

namespace engine {

// How big text comes out in the one face the interface draws with, so layout can fit text to its
// box before anything is drawn (also without a window). Game thread only.
class FontMetrics {
 public:
  static constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

  // Pixel width of one line of text at `pixelSize`. Without the font file (logged once) an
  // estimate that errs wide.
  static float lineWidth(std::string_view text, int pixelSize);
  // Pixels from one line's top to the next's at `pixelSize`.
  static float lineHeight(int pixelSize);
};

// Text laid out into a box: the size it is drawn at and its lines joined by '\n'.
struct TextFit {
  int pixelSize = 0;
  std::string lines;
  Vec2 size;          // pixels the laid-out text takes
  bool fits = false;  // false when even the smallest size overflows the box
};

// Keeps `pixelSize` when the text fits the box on its lines as written; otherwise breaks lines
// between words to the box's width and, where that is not enough, shrinks the size step by step
// down to a floor of half the size (and never under 10 pixels).
TextFit fitText(const std::string& text, int pixelSize, Vec2 box);

}  // namespace engine
