#include "platform/backend/GlUiPainter.h"

#include "platform/backend/Gl.h"
#include "platform/backend/GlShaders.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine::gl {
namespace {

Color mul(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

bool hasCanvasAbove(const GameObject& object) {
  for (const Transform* t = object.transform().parent(); t; t = t->parent()) {
    if (t->gameObject().getComponent<Canvas>()) return true;
  }
  return false;
}

// Where a ray from the centre at `degrees` clockwise from straight up leaves the square [-1, 1]^2.
Vec2 squareEdge(float degrees) {
  float a = degrees * math::kDeg2Rad;
  Vec2 d(std::sin(a), std::cos(a));
  return d / std::max(std::abs(d.x), std::abs(d.y));
}

}  // namespace

UiPainter::UiPainter(TextureCache& textures, TextCache& text) : m_textures(textures), m_text(text) {
  m_program = buildProgram(uiShader());
  if (m_program) m_screenLoc = glGetUniformLocation(m_program, "uScreen");
  glGenVertexArrays(1, &m_vao);
  glGenBuffers(1, &m_vbo);
  glBindVertexArray(m_vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);
  m_vertices.reserve(4096);
  // Pictures lie flat on the screen at one scale, so one mipmap level per picture looks the same
  // as blending two and costs half the texture reads; and that level is picked per rectangle, as
  // the sampler would, not per pixel.
  glGenSamplers(kLevels, m_levelSamplers);
  for (int level = 0; level < kLevels; ++level) {
    GLuint s = m_levelSamplers[level];
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(level));
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, static_cast<float>(level));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Text is drawn at its own size on whole pixels: each pixel is one texel.
  glGenSamplers(1, &m_exactSampler);
  glSamplerParameteri(m_exactSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(m_exactSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(m_exactSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_exactSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

int UiPainter::levelFor(const Texture& tex, const Rect& r) {
  // Texels per pixel, the larger of the two directions: the sampler's scale factor.
  float rho = std::max(static_cast<float>(tex.width) / std::max(r.width, 1e-6f),
                       static_cast<float>(tex.height) / std::max(r.height, 1e-6f));
  float lod = std::log2(std::max(rho, 1e-6f));
  // Magnified, or minified by up to half a level: the full size. Else the nearest level.
  int level = lod <= 0.5f ? 0 : static_cast<int>(std::ceil(lod + 0.5f)) - 1;
  return std::clamp(level, 0, std::min(tex.levels, kLevels) - 1);
}

UiPainter::~UiPainter() {
  if (m_program) glDeleteProgram(m_program);
  glDeleteBuffers(1, &m_vbo);
  glDeleteVertexArrays(1, &m_vao);
  glDeleteSamplers(kLevels, m_levelSamplers);
  glDeleteSamplers(1, &m_exactSampler);
}

int UiPainter::draw(Engine& engine, int width, int height) {
  m_calls = 0;
  if (!m_program) return 0;
  engine.ui().layout();

  m_roots.clear();
  for (const auto& o : engine.objects()) {
    if (o->isDestroyPending() || !o->activeInHierarchy()) continue;
    Canvas* canvas = o->getComponent<Canvas>();
    if (canvas && canvas->enabled() && !hasCanvasAbove(*o)) m_roots.push_back(o.get());
  }
  if (m_roots.empty()) return 0;
  std::stable_sort(m_roots.begin(), m_roots.end(), [](GameObject* a, GameObject* b) {
    return a->getComponent<Canvas>()->sortingOrder < b->getComponent<Canvas>()->sortingOrder;
  });

  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(m_program);
  glUniform2f(m_screenLoc, static_cast<float>(width), static_cast<float>(height));
  glActiveTexture(GL_TEXTURE0);
  m_texture = 0;
  m_level = 0;
  m_batches.clear();

  Vec2 screen(static_cast<float>(width), static_cast<float>(height));
  for (GameObject* root : m_roots) {
    float scale = root->getComponent<Canvas>()->scaleFactor(screen);
    walk(*root, Rect{0, 0, screen.x, screen.y}, scale);
  }
  use(0);
  // One upload into a fresh store: rewriting a buffer that queued draws still read makes the
  // driver finish them first.
  glBindVertexArray(m_vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
  size_t bytes = m_vertices.size() * sizeof(Vertex);
  if (bytes > 0) {
    m_vboCapacity = std::max(bytes, m_vboCapacity);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vboCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_vertices.data());
  }
  for (const Batch& b : m_batches) {
    // The missing-picture squares keep their own sharp sampling.
    glBindSampler(0, b.texture == m_textures.placeholder().id ? 0
                     : b.level == kExact                      ? m_exactSampler
                                                              : m_levelSamplers[b.level]);
    glBindTexture(GL_TEXTURE_2D, b.texture);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++m_calls;
  }
  glBindSampler(0, 0);
  m_vertices.clear();
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  return m_calls;
}

void UiPainter::walk(GameObject& object, Rect rect, float scale) {
  if (const Dialog* d = object.getComponent<Dialog>(); d && d->enabled() && d->covered()) return;
  if (const RectTransform* rt = object.getComponent<RectTransform>()) {
    rect = rt->screenRect();
    scale = rt->layoutScale();
  }
  for (const auto& c : object.components()) {
    if (!c->enabled()) continue;
    if (auto* image = dynamic_cast<const Image*>(c.get())) {
      drawImage(*image, rect);
    } else if (auto* text = dynamic_cast<const Text*>(c.get())) {
      drawText(*text, rect, scale);
    }
  }
  for (Transform* child : object.transform().children()) {
    GameObject& go = child->gameObject();
    if (go.isDestroyPending() || !go.activeInHierarchy()) continue;
    walk(go, rect, scale);
  }
}

void UiPainter::drawImage(const Image& image, Rect r) {
  Color color = image.color;
  if (const Button* b = image.gameObject().getComponent<Button>(); b && b->enabled()) {
    color = mul(color, !b->interactable ? b->disabledColor
                       : b->pressed()   ? b->pressedColor
                                        : b->normalColor);
  }
  if (color.a <= 0 || r.width <= 0 || r.height <= 0) return;
  const Texture& tex = !image.sprite           ? m_textures.white()
                       : image.sprite->missing ? m_textures.placeholder()  // logged at load
                                               : m_textures.get(*image.sprite);
  if (image.preserveAspect && image.sprite && tex.width > 0 && tex.height > 0) {
    float aspect = static_cast<float>(tex.width) / static_cast<float>(tex.height);
    if (r.width / r.height > aspect) {
      float w = r.height * aspect;
      r.x += (r.width - w) * 0.5f;
      r.width = w;
    } else {
      float h = r.width / aspect;
      r.y += (r.height - h) * 0.5f;
      r.height = h;
    }
  }
  use(tex.id, levelFor(tex, r));
  // Pictures are stored top row first: v = 0 is the top edge of the rectangle.
  Vec2 uv0(0, 1), uv1(1, 0);
  float fill = math::clamp01(image.fillAmount);
  switch (image.fillMethod) {
    case Image::FillMethod::Simple:
      quad(r, uv0, uv1, color);
      break;
    case Image::FillMethod::Horizontal: {
      if (fill <= 0) return;
      Rect part{r.x, r.y, r.width * fill, r.height};
      quad(part, uv0, Vec2(fill, uv1.y), color);
      break;
    }
    case Image::FillMethod::Vertical: {
      if (fill <= 0) return;
      Rect part{r.x, r.y, r.width, r.height * fill};
      quad(part, uv0, Vec2(uv1.x, 1 - fill), color);
      break;
    }
    case Image::FillMethod::Radial360: {
      if (fill <= 0) return;
      // Clockwise from the top, as a sweep in the unit square mapped onto the rectangle; samples
      // at every corner keep the edges straight.
      Vec2 centre(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
      Vec2 half(r.width * 0.5f, r.height * 0.5f);
      float end = fill * 360.0f;
      float a = 0;
      Vec2 prev = centre + squareEdge(0) * half;
      while (a < end) {
        float next = std::min(end, (std::floor(a / 45.0f + 1e-4f) + 1) * 45.0f);
        Vec2 p = centre + squareEdge(next) * half;
        triangle(centre, prev, p, r, uv0, uv1, color);
        prev = p;
        a = next;
      }
      break;
    }
  }
}

void UiPainter::drawText(const Text& text, Rect r, float scale) {
  if (text.text.empty() || text.color.a <= 0) return;
  const TextFit& fit = text.fitted(Vec2(r.width, r.height), scale);
  int align = text.alignment == Text::Alignment::Left    ? 0
              : text.alignment == Text::Alignment::Right ? 2
                                                         : 1;
  const Texture* t = m_text.get(fit.lines, fit.pixelSize, text.color, align);
  if (!t) return;
  float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
  float x = align == 0 ? r.x : align == 2 ? r.x + r.width - w : r.x + (r.width - w) * 0.5f;
  float y = r.y + (r.height - h) * 0.5f;
  // Whole pixels keep glyphs crisp.
  Rect dst{std::round(x), std::round(y), w, h};
  use(t->id, kExact);
  quad(dst, Vec2(0, 1), Vec2(1, 0), Color{1, 1, 1, text.color.a});
}

void UiPainter::use(uint32_t texture, int level) {
  if (texture == m_texture && level == m_level) return;
  size_t first = m_batches.empty() ? 0 : m_batches.back().first + m_batches.back().count;
  if (m_vertices.size() > first) {
    m_batches.push_back({m_texture, m_level, first, m_vertices.size() - first});
  }
  m_texture = texture;
  m_level = level;
}

void UiPainter::quad(Rect r, Vec2 uv0, Vec2 uv1, Color c) {
  Vertex a{{r.x, r.y}, {uv0.x, uv0.y}, c};
  Vertex b{{r.x + r.width, r.y}, {uv1.x, uv0.y}, c};
  Vertex d{{r.x + r.width, r.y + r.height}, {uv1.x, uv1.y}, c};
  Vertex e{{r.x, r.y + r.height}, {uv0.x, uv1.y}, c};
  m_vertices.insert(m_vertices.end(), {a, b, d, a, d, e});
}

void UiPainter::triangle(Vec2 a, Vec2 b, Vec2 c, Rect r, Vec2 uv0, Vec2 uv1, Color color) {
  auto uvOf = [&](Vec2 p) {
    Vec2 t((p.x - r.x) / r.width, (p.y - r.y) / r.height);
    return uv0 + (uv1 - uv0) * t;
  };
  m_vertices.push_back({a, uvOf(a), color});
  m_vertices.push_back({b, uvOf(b), color});
  m_vertices.push_back({c, uvOf(c), color});
}

}  // namespace engine::gl
