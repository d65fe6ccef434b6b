#pragma once

#include "platform/backend/GlTextures.h"
#include "platform/core/Math.h"
#include "platform/ui/FontMetrics.h"

#include <cstdint>
#include <string>
#include <unordered_map>

typedef struct _TTF_Font TTF_Font;

namespace engine::gl {

// Strings rendered with the bold DejaVu face into textures, cached by text, pixel size and colour.
// Entries unused for a while are dropped, so a ticking timer does not pile up textures. Needs a
// current GL context; game thread only.
class TextCache {
 public:
  static constexpr const char* kFontFile = FontMetrics::kFontFile;

  TextCache();
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The texture of `text` at `pixelSize` in `color` (alpha applied when drawing), or nullptr when
  // the text is empty or the font is missing. Lines break at '\n', aligned as `align` (0 left, 1
  // centre, 2 right).
  const Texture* get(const std::string& text, int pixelSize, Color color, int align);

  // Call once a frame after drawing: forgets strings not drawn for `kKeepFrames` frames.
  void endFrame();
  size_t size() const { return m_entries.size(); }

 private:
  static constexpr uint64_t kKeepFrames = 90;
  struct Entry {
    Texture texture;
    uint64_t lastUsed = 0;
  };
  TTF_Font* font(int pixelSize);

  bool m_ready = false;
  bool m_reportedMissing = false;
  uint64_t m_frame = 0;
  std::unordered_map<int, TTF_Font*> m_fonts;
  std::unordered_map<std::string, Entry> m_entries;
  std::string m_key;  // reused to build lookup keys without allocating each time
};

}  // namespace engine::gl
