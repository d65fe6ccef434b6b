/*
 * Turns strings into GL textures through SDL_ttf and keeps them for reuse. On a miss, get() takes
 * a font from font(), renders the text to a surface, converts that to RGBA and uploads it.
 * endFrame() advances the frame count that get() stamps on entries and drops stale ones, so a
 * pointer from get() must not be kept across it.
 */
#include "platform/backend/GlText.h"

#include "platform/core/Log.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstdio>

namespace engine::gl {

TextCache::TextCache() {
  if (TTF_Init() != 0) {  // reference counted, so each cache holds one
    Log::error(std::string("render: text: cannot start SDL_ttf: ") + TTF_GetError());
    return;
  }
  m_ready = true;
}

TextCache::~TextCache() {
  for (auto& [key, e] : m_entries) releaseTexture(e.texture);
  for (auto& [size, f] : m_fonts) {
    if (f) TTF_CloseFont(f);
  }
  if (m_ready) TTF_Quit();
}

TTF_Font* TextCache::font(int pixelSize) {
  auto it = m_fonts.find(pixelSize);
  if (it != m_fonts.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(kFontFile, pixelSize);
  if (!f && !m_reportedMissing) {
    m_reportedMissing = true;
    Log::error(std::string("render: ") + kFontFile + ": font: " + TTF_GetError());
  }
  // A failed open is stored as null too, so the file is not tried again for that size.
  m_fonts[pixelSize] = f;
  return f;
}

const Texture* TextCache::get(const std::string& text, int pixelSize, Color color, int align) {
  if (!m_ready || text.empty()) return nullptr;
  pixelSize = std::clamp(pixelSize, 4, 400);
  auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  SDL_Color fg{byte(color.r), byte(color.g), byte(color.b), 255};
  char head[32];
  // White "Hi" at size 24, centred, gets the key 24/1/ffffff/Hi. The text comes last, so slashes
  // in it cannot blur the other fields.
  std::snprintf(head, sizeof head, "%d/%d/%02x%02x%02x/", pixelSize, align, fg.r, fg.g, fg.b);
  m_key.assign(head);
  m_key += text;
  auto it = m_entries.find(m_key);
  if (it != m_entries.end()) {
    it->second.lastUsed = m_frame;
    return it->second.texture.id ? &it->second.texture : nullptr;
  }
  Entry& e = m_entries[m_key];
  // The entry exists before rendering, so a failure stays as id 0 and gives nullptr without
  // another try until it expires.
  e.lastUsed = m_frame;
  TTF_Font* f = font(pixelSize);
  if (!f) return nullptr;
  SDL_Surface* s = nullptr;
  if (text.find('\n') != std::string::npos) {
    TTF_SetFontWrappedAlign(f, align == 0   ? TTF_WRAPPED_ALIGN_LEFT
                               : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                            : TTF_WRAPPED_ALIGN_CENTER);
    s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), fg, 0);
  } else {
    s = TTF_RenderUTF8_Blended(f, text.c_str(), fg);
  }
  if (!s) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) return nullptr;
  SDL_LockSurface(rgba);
  e.texture = uploadTexture(static_cast<const uint8_t*>(rgba->pixels), rgba->w, rgba->h,
                            rgba->pitch / 4, false, false);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return &e.texture;
}

void TextCache::endFrame() {
  ++m_frame;
  if (m_frame % 30 != 0) return;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    // An entry last used at frame 0 is kept at frame 90 and dropped by the sweep at 120.
    if (m_frame - it->second.lastUsed > kKeepFrames) {
      releaseTexture(it->second.texture);
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine::gl
