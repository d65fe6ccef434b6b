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
#include <limits>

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

// Whole pixels [first, last] along one axis of a picture.
struct Pixels {
  int first = 0, last = -1;
  bool empty() const { return last < first; }
};

// One axis of a picture drawn over [start, end] on screen, its texture coordinate running from c0
// at start to c1 at end over a level `size` texels long.
struct Axis {
  float start, end, c0, c1;
  int size;

  // Where pixel p's filtered sample lies, in texels: its two taps are the texels either side.
  float sample(int p) const {
    return (c0 + (c1 - c0) * ((static_cast<float>(p) + 0.5f - start) / (end - start))) *
               static_cast<float>(size) -
           0.5f;
  }
  // The pixels whose centres lie inside the picture.
  Pixels covered() const {
    return {static_cast<int>(std::ceil(start - 0.5f)), static_cast<int>(std::ceil(end - 0.5f)) - 1};
  }
  // The covered pixels whose sample lies in [lo, hi].
  Pixels sampling(float lo, float hi) const {
    Pixels all = covered();
    if (all.empty()) return all;
    if (c1 == c0) return lo <= sample(all.first) && sample(all.first) <= hi ? all : Pixels{};
    auto pixelAt = [&](float s) {
      float p =
          start - 0.5f + ((s + 0.5f) / static_cast<float>(size) - c0) / (c1 - c0) * (end - start);
      return std::clamp(p, static_cast<float>(all.first), static_cast<float>(all.last));
    };
    float a = pixelAt(lo), b = pixelAt(hi);
    Pixels out{static_cast<int>(std::ceil(std::min(a, b))),
               static_cast<int>(std::floor(std::max(a, b)))};
    // The inverse is rounded: settle each end on the pixels' own samples.
    auto in = [&](int p) { return lo <= sample(p) && sample(p) <= hi; };
    while (out.first <= out.last && !in(out.first)) ++out.first;
    while (out.last >= out.first && !in(out.last)) --out.last;
    while (out.first > all.first && in(out.first - 1)) --out.first;
    while (out.last < all.last && in(out.last + 1)) ++out.last;
    return out;
  }
  // Pixels that may read a texel of [t0, t1): the rest sample transparent texels only. A texel's
  // worth of margin each side covers the rounding of the sample's position.
  Pixels reading(int t0, int t1) const {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    return sampling(t0 == 0 ? -kInf : static_cast<float>(t0) - 1.01f,
                    t1 == size ? kInf : static_cast<float>(t1) + 0.01f);
  }
  // Pixels of `within` that read texels of [t0, t1) only, past the edges clamped onto them, a
  // hundredth of a texel clear of the next, then shrunk to whole blocks of the rasteriser counted
  // from `origin`: a block cut by the edge would be shaded by both programs.
  Pixels readingOnly(int t0, int t1, Pixels within, int origin) const {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Pixels p = sampling(t0 == 0 ? -kInf : static_cast<float>(t0) + 0.01f,
                        t1 == size ? kInf : static_cast<float>(t1 - 1) - 0.01f);
    Pixels all = covered();
    // Pixels whose centres lie on the picture's edge are left to its rim.
    if (p.first == all.first && static_cast<float>(p.first) + 0.5f - start < 1e-3f) ++p.first;
    if (p.last == all.last && end - (static_cast<float>(p.last) + 0.5f) < 1e-3f) --p.last;
    p = {std::max(p.first, within.first), std::min(p.last, within.last)};
    if (p.empty()) return p;
    auto down = [&](int v) {
      int d = v - origin;
      return origin + (d >= 0 ? d / kBlock : -((kBlock - 1 - d) / kBlock)) * kBlock;
    };
    return {down(p.first + kBlock - 1), down(p.last + 1) - 1};
  }
  static constexpr int kBlock = 4;
};

}  // namespace

UiPainter::UiPainter(TextureCache& textures, TextCache& text) : m_textures(textures), m_text(text) {
  m_program = buildProgram(uiShader());
  if (m_program) m_screenLoc = glGetUniformLocation(m_program, "uScreen");
  m_flatProgram = buildProgram(uiFlatShader());
  if (m_flatProgram) m_flatScreenLoc = glGetUniformLocation(m_flatProgram, "uScreen");
  if (!m_flatProgram && m_program) {
    glDeleteProgram(m_program);
    m_program = 0;
  }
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
  // the sampler would, not per pixel. It is made the texture's base level for the draw: a sampler
  // without mipmaps has no level to work out at all.
  glGenSamplers(1, &m_levelSampler);
  glSamplerParameteri(m_levelSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(m_levelSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(m_levelSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_levelSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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
  if (m_flatProgram) glDeleteProgram(m_flatProgram);
  glDeleteBuffers(1, &m_vbo);
  glDeleteVertexArrays(1, &m_vao);
  glDeleteSamplers(1, &m_levelSampler);
  glDeleteSamplers(1, &m_exactSampler);
}

int UiPainter::draw(Engine& engine, int width, int height) {
  m_calls = 0;
  if (!m_program) return 0;
  engine.ui().layout();

  // The canvases are looked for again only when the world's objects have changed: the walk over
  // all of them costs more in cache misses than in instructions.
  if (engine.structureVersion() != m_rootsVersion) {
    m_rootsVersion = engine.structureVersion();
    m_canvases.clear();
    for (const auto& o : engine.objects()) {
      if (o->isDestroyPending() || !o->activeInHierarchy()) continue;
      Canvas* canvas = o->getComponent<Canvas>();
      if (canvas && canvas->enabled() && !hasCanvasAbove(*o)) m_canvases.push_back(o.get());
    }
  }
  if (m_canvases.empty()) return 0;
  m_roots.assign(m_canvases.begin(), m_canvases.end());
  std::stable_sort(m_roots.begin(), m_roots.end(), [](GameObject* a, GameObject* b) {
    return a->getComponent<Canvas>()->sortingOrder < b->getComponent<Canvas>()->sortingOrder;
  });

  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(m_flatProgram);
  glUniform2f(m_flatScreenLoc, static_cast<float>(width), static_cast<float>(height));
  glUseProgram(m_program);
  glUniform2f(m_screenLoc, static_cast<float>(width), static_cast<float>(height));
  // The window's rows are stored top first: the rasteriser's blocks are counted from its top.
  m_blockTop = height;
  glActiveTexture(GL_TEXTURE0);
  m_texture = 0;
  m_level = 0;
  m_batchCount = 0;

  Vec2 screen(static_cast<float>(width), static_cast<float>(height));
  for (GameObject* root : m_roots) {
    float scale = root->getComponent<Canvas>()->scaleFactor(screen);
    walk(*root, Rect{0, 0, screen.x, screen.y}, scale);
  }
  m_vertices.clear();
  for (size_t i = 0; i < m_batchCount; ++i) {
    Batch& b = m_batches[i];
    b.first = m_vertices.size();
    m_vertices.insert(m_vertices.end(), b.vertices.begin(), b.vertices.end());
  }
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
  uint32_t program = m_program;
  for (size_t i = 0; i < m_batchCount; ++i) {
    const Batch& b = m_batches[i];
    const auto count = static_cast<GLsizei>(b.vertices.size());
    uint32_t wanted = b.level == kFlat ? m_flatProgram : m_program;
    if (wanted != program) glUseProgram(program = wanted);
    if (b.level == kFlat) {
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), count);
      ++m_calls;
      continue;
    }
    // The missing-picture squares keep their own sharp sampling.
    glBindSampler(0, b.texture == m_textures.placeholder().id ? 0
                     : b.level == kExact                      ? m_exactSampler
                                                              : m_levelSampler);
    glBindTexture(GL_TEXTURE_2D, b.texture);
    if (b.level > 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, b.level);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), count);
    // Back for whoever else samples the texture (a sprite may also be a material's).
    if (b.level > 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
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
    if (auto* image = componentAs<Image>(*c)) {
      drawImage(*image, rect);
    } else if (auto* text = componentAs<Text>(*c)) {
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
  const int level = levelFor(tex, r);
  // Pictures are stored top row first: v = 0 is the top edge of the rectangle.
  Vec2 uv0(0, 1), uv1(1, 0);
  float fill = math::clamp01(image.fillAmount);
  switch (image.fillMethod) {
    case Image::FillMethod::Simple:
      picture(tex, level, r, uv0, uv1, color);
      break;
    case Image::FillMethod::Horizontal: {
      if (fill <= 0) return;
      Rect part{r.x, r.y, r.width * fill, r.height};
      picture(tex, level, part, uv0, Vec2(fill, uv1.y), color);
      break;
    }
    case Image::FillMethod::Vertical: {
      if (fill <= 0) return;
      Rect part{r.x, r.y, r.width, r.height * fill};
      picture(tex, level, part, uv0, Vec2(uv1.x, 1 - fill), color);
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
      use(tex.id, level);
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
  Color c{1, 1, 1, text.color.a};
  if (t->shapes.empty() || !s_shortcuts) {
    quad(dst, Vec2(0, 1), Vec2(1, 0), c);
    return;
  }
  // Only the boxes of its lines: around and between them the block is transparent.
  for (const TexelBox& line : t->shapes[0].lines) {
    float x0 = static_cast<float>(line.x0), x1 = static_cast<float>(line.x1);
    float y0 = static_cast<float>(line.y0), y1 = static_cast<float>(line.y1);
    quad({dst.x + x0, dst.y + h - y1, x1 - x0, y1 - y0}, Vec2(x0 / w, y1 / h), Vec2(x1 / w, y0 / h),
         c);
  }
}

void UiPainter::picture(const Texture& tex, int level, Rect r, Vec2 uv0, Vec2 uv1, Color c) {
  const LevelShape* shape =
      tex.id != m_textures.placeholder().id && level < static_cast<int>(tex.shapes.size())
          ? &tex.shapes[static_cast<size_t>(level)]
          : nullptr;
  if (!shape || !s_shortcuts) {
    use(tex.id, level);
    quad(r, uv0, uv1, c);
    return;
  }
  if (shape->visible.empty()) return;
  // Pictures are stored top row first and v = 0 is their top: texel rows run along v.
  Axis ax{r.x, r.x + r.width, uv0.x, uv1.x, std::max(1, tex.width >> level)};
  Axis ay{r.y, r.y + r.height, uv0.y, uv1.y, std::max(1, tex.height >> level)};
  // Leave out what samples transparent texels only: blending it changes nothing.
  Pixels px = ax.reading(shape->visible.x0, shape->visible.x1);
  Pixels py = ay.reading(shape->visible.y0, shape->visible.y1);
  if (px.empty() || py.empty()) return;
  Pixels cx = ax.covered(), cy = ay.covered();
  Rect kept{px.first > cx.first ? static_cast<float>(px.first) : r.x,
            py.first > cy.first ? static_cast<float>(py.first) : r.y, 0, 0};
  kept.width = (px.last < cx.last ? static_cast<float>(px.last + 1) : r.x + r.width) - kept.x;
  kept.height = (py.last < cy.last ? static_cast<float>(py.last + 1) : r.y + r.height) - kept.y;
  // Each part shrunk further to the pixels whose samples may read a visible texel of the rows
  // and columns it samples: the see-through corners of a round picture's rim.
  auto texelsOf = [](const Axis& axis, Pixels q) {
    float s0 = axis.sample(q.first), s1 = axis.sample(q.last);
    return std::array<int, 2>{
        std::max(0, static_cast<int>(std::floor(std::min(s0, s1) - 0.01f))),
        std::min(axis.size - 1, static_cast<int>(std::floor(std::max(s0, s1) + 0.01f)) + 1)};
  };
  auto spanOf = [](const std::vector<std::array<int, 2>>& spans, std::array<int, 2> t) {
    std::array<int, 2> out{std::numeric_limits<int>::max(), 0};
    for (int i = t[0]; i <= t[1]; ++i) {
      const auto& v = spans[static_cast<size_t>(i)];
      if (v[1] > v[0]) out = {std::min(out[0], v[0]), std::max(out[1], v[1])};
    }
    return out;
  };
  auto part = [&](Rect p) {
    if (p.width <= 0 || p.height <= 0) return;
    Pixels qx = Axis{p.x, p.x + p.width, 0, 1, 1}.covered();
    Pixels qy = Axis{p.y, p.y + p.height, 0, 1, 1}.covered();
    if (qx.empty() || qy.empty()) return;
    std::array<int, 2> across = spanOf(shape->rows, texelsOf(ay, qy));
    std::array<int, 2> down = spanOf(shape->columns, texelsOf(ax, qx));
    if (across[0] >= across[1] || down[0] >= down[1]) return;
    Pixels nx = ax.reading(across[0], across[1]), ny = ay.reading(down[0], down[1]);
    nx = {std::max(nx.first, qx.first), std::min(nx.last, qx.last)};
    ny = {std::max(ny.first, qy.first), std::min(ny.last, qy.last)};
    if (nx.empty() || ny.empty()) return;
    float x0 = nx.first > qx.first ? static_cast<float>(nx.first) : p.x;
    float y0 = ny.first > qy.first ? static_cast<float>(ny.first) : p.y;
    float x1 = nx.last < qx.last ? static_cast<float>(nx.last + 1) : p.x + p.width;
    float y1 = ny.last < qy.last ? static_cast<float>(ny.last + 1) : p.y + p.height;
    p = {x0, y0, x1 - x0, y1 - y0};
    auto uvAt = [&](float x, float y) {
      return Vec2(uv0.x + (uv1.x - uv0.x) * ((x - r.x) / r.width),
                  uv0.y + (uv1.y - uv0.y) * ((y - r.y) / r.height));
    };
    quad(p, uvAt(p.x, p.y), uvAt(p.x + p.width, p.y + p.height), c);
  };
  // What samples the uniform middle only is that colour: drawn without the texture.
  const TexelBox& u = shape->uniform;
  auto unit = [](uint8_t v) { return static_cast<float>(v) / 255.0f; };
  const Color flat{c.r * unit(shape->colour[0]), c.g * unit(shape->colour[1]),
                   c.b * unit(shape->colour[2]), c.a * unit(shape->colour[3])};
  if (u == TexelBox{0, 0, ax.size, ay.size}) {  // one colour all over: no rim to fit
    use(0, kFlat);
    quad(r, Vec2(0), Vec2(0), flat);
    return;
  }
  Pixels fx = ax.readingOnly(u.x0, u.x1, px, 0);
  Pixels fy = ay.readingOnly(u.y0, u.y1, py, m_blockTop);
  float x0 = static_cast<float>(fx.first), x1 = static_cast<float>(fx.last + 1);
  float y0 = static_cast<float>(fy.first), y1 = static_cast<float>(fy.last + 1);
  float right = kept.x + kept.width, top = kept.y + kept.height;
  const Rect rim[] = {{kept.x, kept.y, kept.width, y0 - kept.y},
                      {kept.x, y1, kept.width, top - y1},
                      {kept.x, y0, x0 - kept.x, y1 - y0},
                      {x1, y0, right - x1, y1 - y0}};
  bool hole = shape->colour[3] == 0;
  // Each piece more costs the rasteriser a setup and its edge blocks: worth it only for a middle
  // large enough, twice as worth for a hole, which is not drawn at all.
  int pieces = hole ? -1 : 0;
  for (const Rect& p : rim) pieces += p.width > 0 && p.height > 0 ? 1 : 0;
  bool split = !u.empty() && !fx.empty() && !fy.empty() &&
               (x1 - x0) * (y1 - y0) * (hole ? 2.0f : 1.0f) >= kPiecePixels * pieces;
  use(tex.id, level);
  if (!split) {
    if (kept.x == r.x && kept.y == r.y && kept.width == r.width && kept.height == r.height) {
      quad(r, uv0, uv1, c);
    } else {
      part(kept);
    }
    return;
  }
  // The middle first: it and the rim do not overlap, and it may then join the untextured pieces
  // drawn before.
  if (!hole) {
    use(0, kFlat);
    quad({x0, y0, x1 - x0, y1 - y0}, Vec2(0), Vec2(0), flat);
    use(tex.id, level);
  }
  for (const Rect& p : rim) part(p);
}

void UiPainter::use(uint32_t texture, int level) {
  m_texture = texture;
  m_level = level;
}

std::vector<UiPainter::Vertex>& UiPainter::into(Rect bounds) {
  auto overlap = [](const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
  };
  // Back into the latest batch of the same texture and level, past batches it does not overlap:
  // every pixel still sees its draws in the order given.
  for (size_t i = m_batchCount; i-- > 0;) {
    Batch& b = m_batches[i];
    if (b.texture == m_texture && b.level == m_level) {
      float x1 = std::max(b.bounds.x + b.bounds.width, bounds.x + bounds.width);
      float y1 = std::max(b.bounds.y + b.bounds.height, bounds.y + bounds.height);
      b.bounds.x = std::min(b.bounds.x, bounds.x);
      b.bounds.y = std::min(b.bounds.y, bounds.y);
      b.bounds.width = x1 - b.bounds.x;
      b.bounds.height = y1 - b.bounds.y;
      b.pieces.push_back(bounds);
      return b.vertices;
    }
    if (!s_shortcuts) break;
    if (overlap(b.bounds, bounds) &&
        std::any_of(b.pieces.begin(), b.pieces.end(),
                    [&](const Rect& p) { return overlap(p, bounds); })) {
      break;
    }
  }
  if (m_batchCount == m_batches.size()) m_batches.emplace_back();
  Batch& b = m_batches[m_batchCount++];
  b.texture = m_texture;
  b.level = m_level;
  b.bounds = bounds;
  b.pieces.assign(1, bounds);
  b.vertices.clear();
  return b.vertices;
}

void UiPainter::quad(Rect r, Vec2 uv0, Vec2 uv1, Color c) {
  Vertex a{{r.x, r.y}, {uv0.x, uv0.y}, c};
  Vertex b{{r.x + r.width, r.y}, {uv1.x, uv0.y}, c};
  Vertex d{{r.x + r.width, r.y + r.height}, {uv1.x, uv1.y}, c};
  Vertex e{{r.x, r.y + r.height}, {uv0.x, uv1.y}, c};
  std::vector<Vertex>& to = into(r);
  to.insert(to.end(), {a, b, d, a, d, e});
}

void UiPainter::triangle(Vec2 a, Vec2 b, Vec2 c, Rect r, Vec2 uv0, Vec2 uv1, Color color) {
  auto uvOf = [&](Vec2 p) {
    Vec2 t((p.x - r.x) / r.width, (p.y - r.y) / r.height);
    return uv0 + (uv1 - uv0) * t;
  };
  std::vector<Vertex>& to = into(r);
  to.push_back({a, uvOf(a), color});
  to.push_back({b, uvOf(b), color});
  to.push_back({c, uvOf(c), color});
}

}  // namespace engine::gl
