#pragma once

#include "platform/backend/GlText.h"
#include "platform/backend/GlTextures.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <vector>

namespace engine {
class Engine;
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace engine::gl {

// Draws every canvas on top of the world: images (sprites or plain colour, with fills), labels and
// button tints, batched by texture. Needs a current GL context.
class UiPainter {
 public:
  UiPainter(TextureCache& textures, TextCache& text);
  ~UiPainter();
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  bool ready() const { return m_program != 0; }
  // Lays out the interface, then draws canvases by sorting order, each in child order. Returns the
  // draw calls issued.
  int draw(Engine& engine, int width, int height);
  // The mipmap level a sampler picks for `tex` drawn over `r` (nearest level, magnification on
  // the full size), picked once for the whole rectangle: its scale is the same all over it.
  static int levelFor(const Texture& tex, const Rect& r);

 private:
  struct Vertex {
    Vec2 pos;
    Vec2 uv;
    Color color;
  };
  // A run of vertices drawn with one texture and one of its levels (kExact: pixel for pixel).
  struct Batch {
    uint32_t texture;
    int level;
    size_t first, count;
  };
  static constexpr int kExact = -1, kLevels = 16;

  void walk(GameObject& object, Rect rect, float scale);
  void drawImage(const Image& image, Rect rect);
  void drawText(const Text& text, Rect rect, float scale);
  void use(uint32_t texture, int level = 0);

  void quad(Rect r, Vec2 uv0, Vec2 uv1, Color c);
  void triangle(Vec2 a, Vec2 b, Vec2 c, Rect r, Vec2 uv0, Vec2 uv1, Color color);

  TextureCache& m_textures;
  TextCache& m_text;
  uint32_t m_program = 0;
  int m_screenLoc = -1;
  uint32_t m_vao = 0, m_vbo = 0;
  uint32_t m_levelSamplers[kLevels] = {};  // each held to its level: no level to work out per pixel
  uint32_t m_exactSampler = 0;
  size_t m_vboCapacity = 0;
  uint32_t m_texture = 0;
  int m_level = 0;
  int m_calls = 0;
  std::vector<Vertex> m_vertices;
  std::vector<Batch> m_batches;
  std::vector<GameObject*> m_roots;
};

}  // namespace engine::gl
