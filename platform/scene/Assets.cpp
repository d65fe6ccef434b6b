/*
 * Turns a content path and an asset kind into a shared asset object. A request is first normalised
 * to one spelling, then looked up in the cache under a mutex. On a miss the loader for that kind
 * reads the file with the lock released, and what it returns is stored for later requests.
 * Failures are returned but not stored, so the next request tries the disk again. Placeholders for
 * missing pictures and sounds are stored like real assets, so a file that turns up later is not
 * noticed until the cache is cleared.
 */
#include "platform/scene/Assets.h"

#include "platform/scene/JsonValues.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

// 16 MiB, compared with the file size before the text is read into memory; a file of exactly this
// size still passes.
constexpr std::uintmax_t kMaxJsonAssetBytes = 16u << 20;
// 1,048,576 points. The bound also guarantees that a vertex index fits the 32-bit index list.
constexpr size_t kMaxMeshVertices = 1u << 20;
// Counts single indices, not triangles: 3,145,728 indices make 1,048,576 triangles.
constexpr size_t kMaxMeshIndices = 3u << 20;

// Guards g_cache and is held just for map operations, not while a file is read.
std::mutex g_mutex;
std::map<std::string, std::shared_ptr<Asset>, std::less<>> g_cache;

// Gives the file name without folders and without its last extension: "audio/hit.loud.wav" becomes
// "hit.loud". A name whose only dot comes first, such as ".hidden", is kept whole, because cutting
// there would leave nothing.
std::string stemOf(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot));
}

// The length test must come first: with a suffix longer than s the unsigned subtraction would wrap
// around and substr would throw. The comparison is case-sensitive, so "x.PNG" does not end with
// ".png".
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Reads at most `limit` bytes; false when the file cannot be opened.
bool readPrefix(const std::filesystem::path& file, size_t limit, std::vector<unsigned char>& out) {
  // Binary mode keeps the bytes as they are on disk; newline translation would shift the header
  // offsets the callers index by.
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.resize(limit);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(limit));
  // A file shorter than the limit leaves gcount() below it, so the buffer shrinks to what was
  // really read. Callers must check the size before they index into it.
  out.resize(static_cast<size_t>(in.gcount()));
  return true;
}

// The error_code overload makes a missing or unreachable path count as false instead of throwing.
bool isRegularFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Each byte is widened to uint32_t before the shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit. The bytes 00 00 02 00 give 512.
uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// The same for little-endian numbers, as WAV stores them: 44 AC 00 00 gives 0xAC44, which is
// 44100. The caller must make sure four bytes are there.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Loads a whole JSON file whose top level must be an object. The name in `shown` is used for
// messages, while `file` is the path opened. On false, `error` is set and `out` must not be used.
bool readJson(const std::filesystem::path& file, const std::string& shown, json& out,
              std::string& error) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || !isRegularFile(file)) {
    error = "asset '" + shown + "' not found";
    return false;
  }
  if (size > kMaxJsonAssetBytes) {
    error = "asset '" + shown + "' is too large";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // test turns into a message. An empty file ends up there too.
  out = json::parse(text, nullptr, false);
  if (out.is_discarded() || !out.is_object()) {
    error = "asset '" + shown + "' is not a JSON object";
    return false;
  }
  return true;
}

using json_values::readColor;
using json_values::readFloat;

// A list of points, flat [x,y,z, x,y,z, ...] or nested [[x,y,z], ...].
bool readPoints(const json& v, std::vector<Vec3>& out) {
  if (!v.is_array()) return false;
  // The first entry decides the layout for the whole list, so mixing the two forms fails at the
  // first entry that does not fit. An empty list falls through to the flat branch and succeeds
  // with no points; callers that need points must check for that.
  if (!v.empty() && v[0].is_array()) {
    if (v.size() > kMaxMeshVertices) return false;
    for (const json& p : v) {
      Vec3 x;
      if (!p.is_array() || p.size() != 3 || !readFloat(p[0], x.x) || !readFloat(p[1], x.y) ||
          !readFloat(p[2], x.z))
        return false;
      out.push_back(x);
    }
    return true;
  }
  // Three numbers make one point, so 6 numbers give 2 points and 7 are refused. This also keeps
  // v[i + 1] and v[i + 2] inside the array below.
  if (v.size() % 3 != 0 || v.size() / 3 > kMaxMeshVertices) return false;
  for (size_t i = 0; i < v.size(); i += 3) {
    Vec3 x;
    if (!readFloat(v[i], x.x) || !readFloat(v[i + 1], x.y) || !readFloat(v[i + 2], x.z))
      return false;
    out.push_back(x);
  }
  return true;
}

Result<Assets::Loaded> failed(std::string message) {
  return Result<Assets::Loaded>::failure(std::move(message));
}

// Reads a material file strictly: an unknown key or a bad value fails the load, while a key that
// is left out keeps the default of Material. The ".json" extension is optional in the path and is
// added just for finding the file.
Result<Assets::Loaded> loadMaterial(const std::filesystem::path& dir, const std::string& path) {
  std::string file = endsWith(path, ".json") ? path : path + ".json";
  json j;
  std::string error, warning;
  if (!readJson(dir / file, file, j, error)) return failed(error);
  auto m = std::make_shared<Material>();
  // Each branch clears `ok` when the value does not fit, and the single test at the end of the
  // loop body names the key in the message.
  for (auto& [key, v] : j.items()) {
    bool ok = true;
    if (key == "color") {
      ok = readColor(v, m->color);
    } else if (key == "colorBottom") {
      ok = readColor(v, m->colorBottom);
    } else if (key == "smoothness") {
      ok = readFloat(v, m->smoothness);
    } else if (key == "shader") {
      ok = v.is_string() && (v == "lit" || v == "unlit" || v == "water" || v == "skybox");
      if (ok) m->shader = v.get<std::string>();
    } else if (key == "texture") {
      // The picture path is relative to the content folder, not to the material's own folder, and
      // passes through the same normalisation as a requested asset path.
      std::string tex;
      if (v.is_string()) {
        Result<std::string> normalised = Assets::normalise(v.get<std::string>());
        ok = normalised.ok();
        if (ok) tex = *normalised;
      } else {
        ok = false;
      }
      // A missing picture is a warning, not a failure: the material still loads and keeps the
      // texture path.
      if (ok && !isRegularFile(dir / tex)) {
        warning = "picture '" + (dir / tex).string() + "' of " + file +
                  " not found; drawing a placeholder";
      }
      if (ok) m->texture = tex;
    } else {
      return failed(file + ": unknown key '" + key + "'");
    }
    if (!ok) return failed(file + ": bad value for '" + key + "'");
  }
  m->path = path;
  m->name = stemOf(path);
  return Assets::Loaded{m, warning};
}

// Takes the pixel size from the picture's first bytes. A wrong extension is an error, whereas a
// missing, malformed or oversized picture gives a 32x32 placeholder with a warning.
Result<Assets::Loaded> loadSprite(const std::filesystem::path& dir, const std::string& path) {
  if (!endsWith(path, ".png")) return failed("sprite '" + path + "' must be a .png picture");
  auto s = std::make_shared<Sprite>();
  s->path = path;
  s->name = stemOf(path);
  s->texture = path;
  auto placeholder = [&](const std::string& why) {
    s->missing = true;
    s->width = s->height = 32;
    return Assets::Loaded{
        s, "picture '" + (dir / path).string() + "' " + why + "; drawing a placeholder"};
  };
  std::vector<unsigned char> h;
  // 24 bytes reach exactly to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
  // type, 4 of width and 4 of height. The regular-file test is needed as well, because on some
  // platforms a folder can be opened as a stream.
  if (!readPrefix(dir / path, 24, h) || !isRegularFile(dir / path)) return placeholder("not found");
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
  if (h.size() < 24 || !std::equal(kSignature, kSignature + 8, h.begin()) ||
      std::string_view(reinterpret_cast<const char*>(h.data() + 12), 4) != "IHDR")
    return placeholder("is not a PNG picture");
  // Width starts at 8 + 4 + 4 = 16 and height follows at 20. Both are range-checked while still
  // unsigned, so the later casts to int cannot go negative.
  const uint32_t w = be32(h.data() + 16), ht = be32(h.data() + 20);
  const uint32_t most = Assets::kMaxPictureSide;
  if (w == 0 || ht == 0 || w > most || ht > most)
    return placeholder("declares an unusable size " + std::to_string(w) + "x" + std::to_string(ht) +
                       " (at most " + std::to_string(most) + "x" + std::to_string(most) + ")");
  s->width = static_cast<int>(w);
  s->height = static_cast<int>(ht);
  return Assets::Loaded{s, {}};
}

// Works out a sound's length by walking the chunks in the file's first 4096 bytes until "data"
// turns up. The samples are not read: the length is the declared data size divided by the byte
// rate from the "fmt " chunk.
Result<Assets::Loaded> loadAudio(const std::filesystem::path& dir, const std::string& path) {
  if (!endsWith(path, ".wav")) return failed("sound '" + path + "' must be a .wav file");
  auto clip = std::make_shared<AudioClip>();
  clip->path = path;
  clip->name = stemOf(path);
  clip->file = path;
  auto silence = [&](const std::string& why) {
    clip->missing = true;
    return Assets::Loaded{clip,
                          "sound '" + (dir / path).string() + "' " + why + "; playing silence"};
  };
  std::vector<unsigned char> h;
  // The chunks before "data" are small; 4 KiB covers every file our tools write.
  if (!readPrefix(dir / path, 4096, h) || !isRegularFile(dir / path)) return silence("not found");
  auto bad = [&] { return silence("is not a WAV file"); };
  if (h.size() < 12 || std::string_view(reinterpret_cast<const char*>(h.data()), 4) != "RIFF" ||
      std::string_view(reinterpret_cast<const char*>(h.data() + 8), 4) != "WAVE")
    return bad();
  uint32_t byteRate = 0;
  // The chunks begin after "RIFF", a 4-byte size and "WAVE". Each has an 8-byte head (id and size)
  // and then its body, so every step moves forward by at least 8 bytes and the loop ends.
  size_t at = 12;
  while (at + 8 <= h.size()) {
    std::string_view id(reinterpret_cast<const char*>(h.data() + at), 4);
    uint32_t size = le32(h.data() + at + 4);
    size_t body = at + 8;
    if (id == "fmt ") {
      // The fields read below lie in the first 16 bytes of the body, so both the declared size and
      // the bytes at hand must cover them.
      if (size < 16 || body + 16 > h.size()) return bad();
      uint16_t channels = le16(h.data() + body + 2);
      uint32_t rate = le32(h.data() + body + 4);
      byteRate = le32(h.data() + body + 8);
      if (channels == 0 || rate == 0 || byteRate == 0) return bad();
    } else if (id == "data") {
      // "fmt " has to come before "data"; without it there is no byte rate to divide by.
      if (byteRate == 0) return bad();
      // With 176400 bytes of data at 88200 bytes per second the clip lasts 2 seconds.
      clip->lengthSeconds = static_cast<float>(double(size) / double(byteRate));
      return Assets::Loaded{clip, {}};
    }
    // Chunks are padded to an even size.
    uint64_t next = uint64_t(body) + size + (size & 1u);
    // The sum is made in 64 bits because a declared size near 4 GiB would wrap a 32-bit offset
    // back into the buffer. A chunk that reaches past the prefix ends the search, and the file
    // counts as unreadable.
    if (next > h.size()) break;
    at = static_cast<size_t>(next);
  }
  return bad();
}

Result<Assets::Loaded> loadMesh(const std::filesystem::path& dir, const std::string& path) {
  static const std::pair<const char*, Mesh::Shape> kBuiltIn[] = {
      {"sphere", Mesh::Shape::Sphere},
      {"box", Mesh::Shape::Box},
      {"cylinder", Mesh::Shape::Cylinder},
      {"plane", Mesh::Shape::Plane}};
  auto mesh = std::make_shared<Mesh>();
  mesh->path = path;
  mesh->name = stemOf(path);
  // Built-in names are compared with the whole path before the extension is looked at, so these
  // shapes need no file.
  for (auto& [name, shape] : kBuiltIn) {
    if (path == name) {
      mesh->shape = shape;
      return Assets::Loaded{mesh, {}};
    }
  }
  if (!endsWith(path, ".json"))
    return failed("mesh '" + path +
                  "' is neither a built-in shape (sphere, box, cylinder, plane) nor a .json model");
  json j;
  std::string error;
  if (!readJson(dir / path, path, j, error)) return failed(error);
  mesh->shape = Mesh::Shape::Triangles;
  // The vertices must be read first, since the checks on normals and indices depend on how many
  // there are.
  if (!j.contains("vertices") || !readPoints(j["vertices"], mesh->vertices) ||
      mesh->vertices.empty())
    return failed(path + ": 'vertices' must be a non-empty list of [x, y, z]");
  if (j.contains("normals") &&
      (!readPoints(j["normals"], mesh->normals) || mesh->normals.size() != mesh->vertices.size()))
    return failed(path + ": 'normals' must give one [x, y, z] per vertex");
  const json* idx = j.contains("indices") ? &j["indices"] : nullptr;
  if (!idx || !idx->is_array() || idx->empty() || idx->size() % 3 != 0 ||
      idx->size() > kMaxMeshIndices)
    return failed(path + ": 'indices' must be a list of triangles (a multiple of 3)");
  for (const json& i : *idx) {
    // The JSON library stores non-negative whole numbers as unsigned, so this turns away negative
    // and fractional values as well as indices past the end. With 4 vertices the largest valid
    // index is 3.
    if (!i.is_number_unsigned() || i.get<uint64_t>() >= mesh->vertices.size())
      return failed(path + ": 'indices' holds an index outside the vertex list");
    mesh->indices.push_back(static_cast<uint32_t>(i.get<uint64_t>()));
  }
  for (const auto& [key, v] : j.items()) {
    if (key != "vertices" && key != "indices" && key != "normals")
      return failed(path + ": unknown key '" + key + "'");
  }
  return Assets::Loaded{mesh, {}};
}

}  // namespace

// Builds the one spelling used for cache keys and file access, by splitting at '/' and joining the
// parts that count. Backslashes, colons and NUL characters are refused anywhere in the path, which
// covers Windows separators and drive letters.
Result<std::string> Assets::normalise(std::string_view path) {
  using Failure = Result<std::string>;
  std::string out;
  if (path.empty()) {
    return Failure::failure("empty asset path");
  }
  if (path.front() == '/' || path.front() == '\\' || path.find(':') != std::string_view::npos ||
      path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
    return Failure::failure("asset path '" + std::string(path) +
                            "' must be relative to the content folder");
  }
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // Refused wherever it stands, even when the path would stay inside: "a/../b" fails too.
    if (part == "..") {
      return Failure::failure("asset path must not leave the content folder ('..')");
    }
    if (!out.empty()) out += '/';
    out += part;
  }
  // Reached by paths made up of dots and slashes alone, such as "./.".
  if (out.empty()) {
    return Failure::failure("empty asset path");
  }
  return out;
}

Result<Assets::Loaded> Assets::load(const std::filesystem::path& contentDir, std::string_view path,
                                    AssetKind kind) {
  Result<std::string> normalised = normalise(path);
  if (!normalised) return failed(normalised.error());
  const std::string& norm = *normalised;
  // The kind is part of the key, so one path asked for as two kinds gives two entries and a cached
  // asset of another type is never handed out.
  std::string key =
      contentDir.string() + '\n' + std::to_string(static_cast<int>(kind)) + '\n' + norm;
  {
    std::lock_guard lock(g_mutex);
    if (auto it = g_cache.find(key); it != g_cache.end()) return Loaded{it->second, {}};
  }
  Result<Loaded> r = failed({});
  try {
    switch (kind) {
      case AssetKind::Material:
        r = loadMaterial(contentDir, norm);
        break;
      case AssetKind::Sprite:
        r = loadSprite(contentDir, norm);
        break;
      case AssetKind::AudioClip:
        r = loadAudio(contentDir, norm);
        break;
      case AssetKind::Mesh:
        r = loadMesh(contentDir, norm);
        break;
    }
  } catch (const std::exception& e) {
    r = failed("asset '" + norm + "' could not be read: " + e.what());
  }
  if (!r) return r;
  std::lock_guard lock(g_mutex);
  // Two threads can miss at the same time and both read the file. emplace keeps the first asset,
  // so the second thread drops its own, returns the shared one and leaves the warning to the
  // first.
  auto [it, inserted] = g_cache.emplace(key, r->asset);
  return Loaded{it->second, inserted ? r->warning : std::string()};
}

// A load on another thread that is already past its lookup can still store its asset after this
// returns.
void Assets::clear() {
  std::lock_guard lock(g_mutex);
  g_cache.clear();
}

}  // namespace engine
