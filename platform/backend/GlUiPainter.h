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
  // Off: every picture and text drawn whole and textured, batches only as they come, the plain
  // way the cheaper drawing is held to. For tests.
  static void setShortcuts(bool on) { s_shortcuts = on; }

 private:
  struct Vertex {
    Vec2 pos;
    Vec2 uv;
    Color color;
  };
  // Vertices drawn with one texture and one of its levels (kExact: pixel for pixel).
  struct Batch {
    uint32_t texture = 0;
    int level = 0;
    Rect bounds;               // around all its pieces
    std::vector<Rect> pieces;  // each drawn piece's rectangle
    std::vector<Vertex> vertices;
    size_t first = 0;  // in the upload
  };
  // kFlat: untextured, one colour per vertex.
  static constexpr int kExact = -1, kFlat = -2, kLevels = 16;
  static constexpr float kPiecePixels = 1024;  // a uniform middle's area that pays for a piece

  void walk(GameObject& object, Rect rect, float scale);
  void drawImage(const Image& image, Rect rect);
  void drawText(const Text& text, Rect rect, float scale);
  // A picture over `r` at `level`, textured from uv0 to uv1 (Simple fill and the straight fills).
  void picture(const Texture& tex, int level, Rect r, Vec2 uv0, Vec2 uv1, Color c);
  void use(uint32_t texture, int level = 0);
  // Where a piece within `bounds` drawn as use() set goes.
  std::vector<Vertex>& into(Rect bounds);

  void quad(Rect r, Vec2 uv0, Vec2 uv1, Color c);
  void triangle(Vec2 a, Vec2 b, Vec2 c, Rect r, Vec2 uv0, Vec2 uv1, Color color);

  static inline bool s_shortcuts = true;
  TextureCache& m_textures;
  TextCache& m_text;
  uint32_t m_program = 0;
  int m_screenLoc = -1;
  uint32_t m_flatProgram = 0;
  int m_flatScreenLoc = -1;
  int m_blockTop = 0;
  uint32_t m_vao = 0, m_vbo = 0;
  uint32_t m_levelSampler = 0;  // linear, no mipmaps: the level is the texture's base level
  uint32_t m_exactSampler = 0;
  size_t m_vboCapacity = 0;
  uint32_t m_texture = 0;
  int m_level = 0;
  int m_calls = 0;
  std::vector<Vertex> m_vertices;
  std::vector<Batch> m_batches;  // kept with their storage; the first m_batchCount in use
  size_t m_batchCount = 0;
  std::vector<GameObject*> m_canvases;  // the top canvases in the world's order, as of:
  uint64_t m_rootsVersion = 0;          // the world's structure version
  std::vector<GameObject*> m_roots;     // by sorting order
};

}  // namespace engine::gl
