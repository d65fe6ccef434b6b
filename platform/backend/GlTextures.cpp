/*
 * Reads, writes and compares pictures, uploads them as GL textures with mipmaps and shape data,
 * and caches the uploads. TextureCache looks a sprite up by its runtime texture or by its path,
 * and on a miss sends the pixels through uploadTexture(), which calls shapeOf() for each level of
 * a picture small enough. Failed loads give a shared checker texture and an empty path gives a
 * shared white one, so callers get a reference in every case. Uploading and releasing both need a
 * current GL context.
 */
#include "platform/backend/GlTextures.h"

#include "platform/backend/Gl.h"

// Debian also ships a prebuilt libstb, but compiling the writer here as file-local
// functions needs no extra link and cannot clash with another copy.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include "platform/core/Asset.h"
#include "platform/core/Log.h"
#include "platform/render/PictureCodec.h"
#include "platform/render/Texture2D.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace engine::gl {

Result<Picture> readPicture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Result<Picture>::failure("cannot open");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.size() > (1u << 30)) {
    return Result<Picture>::failure("empty or too large");
  }
  Result<DecodedPicture> decoded = decodePicture(bytes);
  if (!decoded) return Result<Picture>::failure(decoded.error());
  Picture out;
  out.width = decoded->width;
  out.height = decoded->height;
  // Only the size and base pixels are passed on; get() by path hands over no levels, so
  // uploadTexture() makes them.
  out.rgba = std::move(decoded->rgba);
  return out;
}

bool writePng(const std::filesystem::path& file, const Picture& picture, std::string& error) {
  // The byte count must match the size exactly, because the PNG writer reads width * 4 bytes for
  // each row without knowing where the buffer ends.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
    error = "no pixels";
    return false;
  }
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, the write below fails and
  // reports it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (!stbi_write_png(file.string().c_str(), picture.width, picture.height, 4, picture.rgba.data(),
                      picture.width * 4)) {
    error = "cannot write";
    return false;
  }
  return true;
}

// The mean is taken over channels, the share over texels. With two texels where one differs by 10
// in red alone and a threshold of 5, meanAbsolute is 10 / 8 = 1.25 and shareOff is 1 / 2. Pictures
// of different size, or empty ones, return early, which also keeps the divisions from dividing by
// zero. Byte counts must be multiples of four.
PictureDiff comparePictures(const Picture& a, const Picture& b, int threshold) {
  PictureDiff d;
  d.sameSize = a.width == b.width && a.height == b.height && a.rgba.size() == b.rgba.size() &&
               !a.rgba.empty();
  if (!d.sameSize) return d;
  uint64_t sum = 0, off = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    int worst = 0;
    for (size_t c = 0; c < 4; ++c) {
      int diff = std::abs(int{a.rgba[i + c]} - int{b.rgba[i + c]});
      sum += static_cast<uint64_t>(diff);
      worst = std::max(worst, diff);
    }
    if (worst > threshold) ++off;
  }
  d.meanAbsolute = static_cast<double>(sum) / static_cast<double>(a.rgba.size());
  d.shareOff = static_cast<double>(off) / static_cast<double>(a.rgba.size() / 4);
  return d;
}

namespace {
// Pictures up to this size have their shapes worked out at upload: a few milliseconds at most.
constexpr long kShapedTexels = 1024 * 1024;

// Levels below a `width`x`height` picture down to one pixel, each half the one before.
bool fitLevels(int width, int height, const std::vector<std::vector<uint8_t>>& levels) {
  // A 5x3 picture needs exactly two levels, 2x1 and 1x1; a 1x1 picture needs none. One level too
  // many fails as well as one too few.
  size_t n = 0;
  for (int w = width, h = height; w > 1 || h > 1; ++n) {
    w = std::max(1, w / 2), h = std::max(1, h / 2);
    if (n >= levels.size() || levels[n].size() != static_cast<size_t>(w) * h * 4) return false;
  }
  return n == levels.size();
}
}  // namespace

// The first pass collects the visible extents, where any alpha above zero counts as visible; the
// second grows the uniform box around the middle. Ends of ranges are exclusive throughout, and
// rowPixels may exceed width when the rows are padded.
LevelShape shapeOf(const uint8_t* rgba, int width, int height, int rowPixels) {
  LevelShape s;
  if (width <= 0 || height <= 0) return s;
  auto texel = [&](int x, int y) {
    uint32_t v;
    // Copied as four bytes, so the pixels need no alignment and a comparison covers alpha as well
    // as colour.
    std::memcpy(&v, rgba + (static_cast<size_t>(y) * rowPixels + x) * 4, 4);
    return v;
  };
  TexelBox& box = s.visible;
  // Starts inside out, so the first visible row sets every side through min and max.
  box = {width, height, 0, 0};
  s.rows.assign(static_cast<size_t>(height), {0, 0});
  s.columns.assign(static_cast<size_t>(width), {0, 0});
  bool inLine = false;
  for (int y = 0; y < height; ++y) {
    int first = width, last = -1;
    for (int x = 0; x < width; ++x) {
      if (rgba[(static_cast<size_t>(y) * rowPixels + x) * 4 + 3] != 0) {
        first = std::min(first, x);
        last = x;
        auto& column = s.columns[static_cast<size_t>(x)];
        // The first hit sets the start and later ones move only the end: hits at rows 2 and 5 give
        // {2, 3}, then {2, 6}, gaps included.
        column = {column[1] > column[0] ? column[0] : y, y + 1};
      }
    }
    if (last >= 0) s.rows[static_cast<size_t>(y)] = {first, last + 1};
    if (last < 0) {
      inLine = false;
      continue;
    }
    box = {std::min(box.x0, first), std::min(box.y0, y), std::max(box.x1, last + 1), y + 1};
    // Neighbouring visible rows share one line box, and an empty row ends it. Rows 0, 1 and 3
    // filled give two lines, 0 to 2 and 3 to 4.
    if (!inLine) s.lines.push_back({first, y, last + 1, y + 1});
    TexelBox& line = s.lines.back();
    line = {std::min(line.x0, first), line.y0, std::max(line.x1, last + 1), y + 1};
    inLine = true;
  }
  if (box.empty()) box = {};

  // The largest box of the middle texel's colour holding that texel, inside the visible box (what
  // lies outside is not drawn at all): each row's run through the middle column, then the best
  // stack of rows around the middle one.
  const int mx = width / 2, my = height / 2;
  const uint32_t middle = texel(mx, my);
  std::memcpy(s.colour.data(), &middle, 4);
  // With the middle outside the visible box, uniform keeps its default, though colour is already
  // set.
  if (mx < box.x0 || mx >= box.x1 || my < box.y0 || my >= box.y1) return s;
  std::vector<std::array<int, 2>> run(static_cast<size_t>(height));
  int top = my, bottom = my;  // rows whose middle-column texel is of the colour
  auto measure = [&](int y) {
    int l = mx, r = mx + 1;
    while (l > box.x0 && texel(l - 1, y) == middle) --l;
    while (r < box.x1 && texel(r, y) == middle) ++r;
    run[static_cast<size_t>(y)] = {l, r};
  };
  // Rows are measured outward from the middle and stop at the first whose middle-column texel
  // differs, so only top to bottom of run is filled.
  measure(my);
  while (top > box.y0 && texel(mx, top - 1) == middle) measure(--top);
  while (bottom + 1 < box.y1 && texel(mx, bottom + 1) == middle) measure(++bottom);
  long best = 0;
  int l0 = box.x0, r0 = box.x1;
  // Tries each top row at or above the middle with each bottom row at or below it, keeping the
  // columns common to all rows between. If the middle row runs 2 to 8 and the one above 4 to 6,
  // the single row covers 6 texels and the pair 2 * 2 = 4, so the single row stays. On a tie the
  // box found first wins.
  for (int ya = my; ya >= top; --ya) {
    l0 = std::max(l0, run[static_cast<size_t>(ya)][0]);
    r0 = std::min(r0, run[static_cast<size_t>(ya)][1]);
    int l = l0, r = r0;
    for (int yb = my; yb <= bottom; ++yb) {
      l = std::max(l, run[static_cast<size_t>(yb)][0]);
      r = std::min(r, run[static_cast<size_t>(yb)][1]);
      if (static_cast<long>(r - l) * (yb + 1 - ya) > best) {
        best = static_cast<long>(r - l) * (yb + 1 - ya);
        s.uniform = {l, ya, r, yb + 1};
      }
    }
  }
  return s;
}

Picture halved(const Picture& p) {
  Picture out;
  // Halves round down but never reach zero: 5x1 becomes 2x1.
  out.width = std::max(1, p.width / 2);
  out.height = std::max(1, p.height / 2);
  out.rgba = halvedPixels(p.width, p.height, p.rgba);
  return out;
}

// Leaves the new texture bound, which the TextureCache constructor relies on. Levels that are
// absent or do not fit the size are replaced by ones made here.
Texture uploadTexture(const uint8_t* rgba, int width, int height, int rowPixels, bool mipmaps,
                      bool repeat, const std::vector<std::vector<uint8_t>>* levels) {
  Texture t;
  t.width = width;
  t.height = height;
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Back to tightly packed rows; otherwise the smaller levels below would be read with the stride
  // of the base picture.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Worked out once here, where the pixels are at hand, for the interface to draw around.
  const bool shaped = static_cast<long>(width) * height <= kShapedTexels;
  if (shaped) t.shapes.push_back(shapeOf(rgba, width, height, rowPixels));
  GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (mipmaps) {
    // Made here when they did not come with the picture, rather than by glGenerateMipmap: a
    // software driver builds and compiles a drawing pipeline for that, tens of milliseconds of
    // start-up for a few small pictures.
    DecodedPicture made;
    if (levels == nullptr || !fitLevels(width, height, *levels)) {
      made.width = width;
      made.height = height;
      made.rgba.resize(static_cast<size_t>(width) * height * 4);
      for (int y = 0; y < height; ++y) {
        // Copies row by row to drop any padding, since the mipmaps are made from packed pixels.
        std::copy_n(rgba + static_cast<size_t>(y) * rowPixels * 4, static_cast<size_t>(width) * 4,
                    made.rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
      }
      makeMipmaps(made);
      // Points into made, which is declared outside this block so that it lives through the upload
      // loop.
      levels = &made.mipmaps;
    }
    int n = 0, w = width, h = height;
    for (const std::vector<uint8_t>& level : *levels) {
      w = std::max(1, w / 2), h = std::max(1, h / 2);
      glTexImage2D(GL_TEXTURE_2D, ++n, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
      // Shapes are added base first and then level by level, so shapes[i] belongs to mipmap level
      // i; larger pictures have none.
      if (shaped) t.shapes.push_back(shapeOf(level.data(), w, h, w));
    }
    // The last level uploaded is the highest one sampled. An 8x2 picture adds 4x1, 2x1 and 1x1, so
    // n is 3 and levels is 4.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, n);
    t.levels = n + 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Complete under a sampler that asks for mipmaps too.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  return t;
}

void releaseTexture(Texture& t) {
  if (t.id) glDeleteTextures(1, &t.id);
  // Clearing the id makes a second release harmless.
  t = Texture{};
}

TextureCache::TextureCache(std::filesystem::path contentDir) : m_contentDir(std::move(contentDir)) {
  const uint8_t white[4] = {255, 255, 255, 255};
  m_white = uploadTexture(white, 1, 1, 1, false, true);
  // Magenta and black squares: a broken picture is plain to see, never mistaken for artwork.
  constexpr int kSide = 8;
  std::vector<uint8_t> checker(kSide * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Squares are two texels wide: at y 0, x 0 and 1 are lit and x 2 and 3 are black.
      bool lit = ((x / 2) + (y / 2)) % 2 == 0;
      uint8_t* p = &checker[static_cast<size_t>((y * kSide + x) * 4)];
      p[0] = lit ? 255 : 0;
      p[1] = 0;
      p[2] = lit ? 255 : 0;
      p[3] = 255;
    }
  }
  m_missing = uploadTexture(checker.data(), kSide, kSide, kSide, false, true);
  // Works on m_missing because the upload above left it bound; nearest filtering keeps the squares
  // sharp.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

TextureCache::~TextureCache() {
  releaseTexture(m_white);
  releaseTexture(m_missing);
  for (auto& [path, t] : m_textures) releaseTexture(t);
  for (auto& [texture, made] : m_made) releaseTexture(made.texture);
}

const Texture& TextureCache::get(const Sprite& sprite) {
  const Texture2D* made = sprite.runtimeTexture.get();
  // An empty path wins over a runtime texture and ends up as the white one.
  if (!made || sprite.texture.empty() || made->width() <= 0 || made->height() <= 0) {
    return get(sprite.texture);
  }
  auto it = m_made.find(made);
  // The key is a bare address, which a new object may reuse after the old one is gone. The expired
  // owner reveals that, and a differing version forces a new upload for the same object.
  if (it != m_made.end() && !it->second.owner.expired() && it->second.version == made->version()) {
    return it->second.texture.id ? it->second.texture : m_missing;
  }
  // Something new is uploaded: the uploads of textures gone since go now.
  for (auto at = m_made.begin(); at != m_made.end();) {
    // The entry for this same texture goes too; overwriting it below without a release would leak
    // its GL texture.
    if (at->first == made || at->second.owner.expired()) {
      releaseTexture(at->second.texture);
      at = m_made.erase(at);
    } else {
      ++at;
    }
  }
  const std::vector<uint8_t>& rgba = made->getPixels();
  const std::vector<std::vector<uint8_t>> levels = sprite.runtimeTexture->takeMipmaps();
  Made& slot = m_made[made] = Made{sprite.runtimeTexture, made->version(),
                                   uploadTexture(rgba.data(), made->width(), made->height(),
                                                 made->width(), true, true, &levels)};
  return slot.texture.id ? slot.texture : m_missing;
}

const Texture& TextureCache::get(const std::string& path) {
  if (path.empty()) return m_white;
  auto it = m_textures.find(path);
  if (it != m_textures.end()) return it->second.id ? it->second : m_missing;
  Texture t;
  if (Result<Picture> pic = readPicture(m_contentDir / path)) {
    t = uploadTexture(pic->rgba.data(), pic->width, pic->height, pic->width, true, true);
  } else {
    Log::warning("render: " + (m_contentDir / path).string() + ": texture: " + pic.error());
  }
  // Failures are stored with id 0, so a broken file is read and logged once and shows the checker
  // from then on.
  auto& slot = m_textures[path] = t;
  return slot.id ? slot : m_missing;
}

}  // namespace engine::gl
