/*
 * Measures text through SDL_ttf and lays it out into a box. Font handles are opened on first use
 * and kept in one shared cache, keyed by pixel size; both measuring functions go through it and
 * fall back to arithmetic when it yields null. Fitting tries the text as written, then wraps it at
 * shrinking sizes, measuring each candidate line through the same functions.
 */
#include "platform/ui/FontMetrics.h"

#include "platform/core/Log.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

class Faces {
 public:
  // Fonts must be closed before TTF_Quit, which shuts down the library they belong to.
  ~Faces() {
    for (auto& [size, f] : m_fonts) {
      if (f) TTF_CloseFont(f);
    }
    if (m_ready) TTF_Quit();
  }
  TTF_Font* at(int pixelSize) {
    if (!m_started) {
      // Set before the attempt, so a failed start is neither retried nor logged again.
      m_started = true;
      m_ready = TTF_Init() == 0;
      if (!m_ready)
        Log::warning(std::string("ui: text sizes: cannot start SDL_ttf: ") + TTF_GetError());
    }
    if (!m_ready) return nullptr;
    auto it = m_fonts.find(pixelSize);
    if (it != m_fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(FontMetrics::kFontFile, pixelSize);
    if (!f && !m_reported) {
      m_reported = true;
      Log::warning(std::string("ui: ") + FontMetrics::kFontFile +
                   ": font: text sizes are estimated: " + TTF_GetError());
    }
    // A null is stored too, so a size that failed to open is not tried again at each measurement.
    m_fonts[pixelSize] = f;
    return f;
  }

 private:
  bool m_started = false;
  bool m_ready = false;
  bool m_reported = false;
  std::unordered_map<int, TTF_Font*> m_fonts;
};

Faces& faces() {
  static Faces f;
  return f;
}

// Bounds the font cache as well: at most 397 sizes can be opened.
int clampSize(int pixelSize) { return std::clamp(pixelSize, 4, 400); }

// Keeps empty pieces: "a\n\nb" gives "a", "" and "b", and empty input gives one empty piece. The
// views point into `s`, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(by, start);
    out.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Lines of `text` at `px` no wider than `width`, breaking only between words; false when one word
// alone is wider.
bool wrap(const std::string& text, int px, float width, std::string& lines, float& widest,
          int& count) {
  lines.clear();
  widest = 0;
  count = 0;
  for (std::string_view paragraph : split(text, '\n')) {
    std::string line;
    auto flush = [&] {
      widest = std::max(widest, FontMetrics::lineWidth(line, px));
      if (count++ > 0) lines += '\n';
      lines += line;
      line.clear();
    };
    for (std::string_view w : split(paragraph, ' ')) {
      // Runs of spaces give empty pieces; skipping them collapses the run to a single space.
      if (w.empty()) continue;
      std::string tried = line.empty() ? std::string(w) : line + " " + std::string(w);
      if (FontMetrics::lineWidth(tried, px) <= width) {
        line = std::move(tried);
        continue;
      }
      if (line.empty()) return false;  // the word alone is too wide
      flush();
      // Only the joined line was measured so far, so the word is checked alone before it starts a
      // new line.
      if (FontMetrics::lineWidth(w, px) > width) return false;
      line = std::string(w);
    }
    // Runs for an empty paragraph too, which keeps blank lines.
    flush();
  }
  return true;
}

}  // namespace

float FontMetrics::lineWidth(std::string_view text, int pixelSize) {
  pixelSize = clampSize(pixelSize);
  if (text.empty()) return 0;
  if (TTF_Font* f = faces().at(pixelSize)) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, std::string(text).c_str(), &w, &h) == 0) return static_cast<float>(w);
  }
  // Counts bytes, not characters: 10 ASCII letters at 20 pixels give 144, and multi-byte UTF-8
  // comes out wider.
  return static_cast<float>(text.size()) * 0.72f * static_cast<float>(pixelSize);
}

float FontMetrics::lineHeight(int pixelSize) {
  pixelSize = clampSize(pixelSize);
  if (TTF_Font* f = faces().at(pixelSize)) return static_cast<float>(TTF_FontLineSkip(f));
  return 1.2f * static_cast<float>(pixelSize);
}

TextFit fitText(const std::string& text, int pixelSize, Vec2 box) {
  TextFit fit;
  pixelSize = clampSize(pixelSize);
  auto measure = [&](int px, const std::string& lines, int count, float widest) {
    fit.pixelSize = px;
    fit.lines = lines;
    fit.size = Vec2(widest, FontMetrics::lineHeight(px) * static_cast<float>(count));
    fit.fits = fit.size.x <= box.x + 0.5f && fit.size.y <= box.y + 0.5f;
  };
  // As written first.
  {
    float widest = 0;
    std::vector<std::string_view> rows = split(text, '\n');
    for (std::string_view r : rows) widest = std::max(widest, FontMetrics::lineWidth(r, pixelSize));
    measure(pixelSize, text, static_cast<int>(rows.size()), widest);
    if (fit.fits || text.empty()) return fit;
  }
  // 40 gives 20 and 16 gives 10; 8 stays 8, because the outer min keeps the floor from exceeding
  // the starting size.
  const int floor = std::min(pixelSize, std::max(10, pixelSize / 2));
  std::string lines;
  // Starts at the full size, as wrapping alone may be enough; the first size that fits is the
  // largest.
  for (int px = pixelSize; px >= floor; --px) {
    float widest = 0;
    int count = 0;
    if (!wrap(text, px, box.x, lines, widest, count)) continue;
    if (FontMetrics::lineHeight(px) * static_cast<float>(count) <= box.y + 0.5f) {
      measure(px, lines, count, widest);
      return fit;
    }
  }
  // Nothing fits: the smallest size on the lines as written, reported as overflowing.
  float widest = 0;
  std::vector<std::string_view> rows = split(text, '\n');
  for (std::string_view r : rows) widest = std::max(widest, FontMetrics::lineWidth(r, floor));
  measure(floor, text, static_cast<int>(rows.size()), widest);
  fit.fits = false;
  return fit;
}

}  // namespace engine
