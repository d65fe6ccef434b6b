/*
 * Turns a run's header and frames into one little-endian byte stream and back. serialiseHeader and
 * serialiseFrame append fields in a fixed order, and parseInto and readFrame take them out in the
 * same order through Reader, so a change on one side needs the same change on the other. The
 * stream holds no frame count and no marks between frames: after the header, frames follow until
 * the bytes end. ReplayWriter appends serialised frames to an open file as the run goes on, and
 * ReplayInput later hands the parsed frames out one per poll.
 */
#include "platform/playback/Replay.h"

#include "platform/core/BoundedRead.h"
#include "platform/core/DiskSpace.h"
#include "platform/core/Log.h"
#include "platform/scene/Assets.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <sstream>

namespace engine {
namespace {

constexpr char kMagic[4] = {'T', 'D', 'R', 'P'};
// Sanity limits: a damaged count must not make us allocate gigabytes.
constexpr uint32_t kMaxNames = 4096;
// Also bounds the header's scene string, not just axis and button names.
constexpr uint32_t kMaxNameLength = 1024;
constexpr uint32_t kMaxTouches = 64;
// For the store, its log and the scene text. A file read by readReplay is already held to
// kMaxReplayBytes, so there the bytes left in the file are the tighter limit.
constexpr uint32_t kMaxBlob = 256u << 20;
constexpr uint32_t kMaxOptions = 64;
constexpr uint32_t kMaxOptionLength = 4096;

// Numbers are copied with memcpy in the machine's own byte order, with no swapping on either side.
static_assert(std::endian::native == std::endian::little, "replay files are little-endian");

void putU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
void putU32(std::string& out, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}
void putU64(std::string& out, uint64_t v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}
// Stores the bit pattern, so a played-back float equals the recorded one exactly and steps the run
// the same way.
void putF32(std::string& out, float v) { putU32(out, std::bit_cast<uint32_t>(v)); }
// A 32-bit length, then the raw bytes with no terminator: "abc" takes 7 bytes. Zero bytes inside
// are kept, which the store's binary contents need.
void putStr(std::string& out, const std::string& s) {
  putU32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

// A cursor over bytes it does not own; the string must outlive it. Each read checks the room first
// and returns false without moving past the end, so callers can chain reads with || and stop at
// the first failure.
class Reader {
 public:
  Reader(const std::string& bytes) : m_bytes(bytes) {}
  size_t offset() const { return m_pos; }
  bool atEnd() const { return m_pos >= m_bytes.size(); }
  const char* failure() const { return m_failure; }

  bool u8(uint8_t& v) {
    if (!need(1)) return false;
    v = static_cast<uint8_t>(m_bytes[m_pos++]);
    return true;
  }
  bool u32(uint32_t& v) {
    if (!need(4)) return false;
    std::memcpy(&v, m_bytes.data() + m_pos, 4);
    m_pos += 4;
    return true;
  }
  bool u64(uint64_t& v) {
    if (!need(8)) return false;
    std::memcpy(&v, m_bytes.data() + m_pos, 8);
    m_pos += 8;
    return true;
  }
  bool f32(float& v) {
    uint32_t u;
    if (!u32(u)) return false;
    v = std::bit_cast<float>(u);
    return true;
  }
  // The limit is tested before the room, so a damaged length is reported as such and nothing is
  // allocated for it. After either failure the offset stands just past the 4-byte length.
  bool str(std::string& s, uint32_t maxLength) {
    uint32_t n;
    if (!u32(n)) return false;
    if (n > maxLength) return fail("length out of range");
    if (!need(n)) return false;
    s.assign(m_bytes.data() + m_pos, n);
    m_pos += n;
    return true;
  }
  bool count(uint32_t& n, uint32_t max) {
    if (!u32(n)) return false;
    if (n > max) return fail("count out of range");
    return true;
  }
  // Keeps the first reason and ignores later ones. It stores only the pointer, so pass string
  // literals. Returning false lets a caller write "return r.fail(...)".
  bool fail(const char* why) {
    if (!m_failure) m_failure = why;
    return false;
  }

 private:
  // Subtracting avoids the overflow that m_pos + n could have. It cannot wrap, because m_pos moves
  // only after this check and so stays within the size. With 10 bytes and m_pos 8, asking for 4
  // fails since 2 < 4.
  bool need(size_t n) {
    if (m_bytes.size() - m_pos < n) return fail("file ends early");
    return true;
  }
  const std::string& m_bytes;
  size_t m_pos = 0;
  const char* m_failure = nullptr;
};

// Mirrors serialiseFrame field by field. Expects a fresh frame, since keys and touches are added
// to what is there; on failure the frame is half filled and the caller drops it.
bool readFrame(Reader& r, ReplayFrame& f) {
  InputState& s = f.input;
  uint32_t n;
  if (!r.f32(f.dt)) return false;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. Zero is
  // allowed.
  if (!(f.dt >= 0 && f.dt < 3600)) return r.fail("frame time out of range");
  uint32_t w, h;
  uint8_t flags;
  if (!r.u32(w) || !r.u32(h) || !r.f32(f.dpi) || !r.u8(flags)) return false;
  // A negative size was written as a huge unsigned number (-1 as 4294967295), so the upper bound
  // refuses it as well. The bounds also make the casts to int below exact.
  if (w < 1 || h < 1 || w > 65536 || h > 65536) return r.fail("screen size out of range");
  // Only bit 0, the lost focus, has a meaning; any other bit fails the frame.
  if (flags > 1) return r.fail("unknown frame flags");
  f.screenWidth = static_cast<int>(w);
  f.screenHeight = static_cast<int>(h);
  f.focusLost = flags & 1;
  if (!r.count(n, kMaxNames)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    std::string name;
    float v;
    if (!r.str(name, kMaxNameLength) || !r.f32(v)) return false;
    // A name that occurs twice keeps its last value.
    s.axes[name] = v;
  }
  if (!r.count(n, kMaxNames)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    std::string name;
    uint8_t v;
    if (!r.str(name, kMaxNameLength) || !r.u8(v)) return false;
    s.buttons[name] = v != 0;
  }
  if (!r.count(n, kMaxNames)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t k;
    if (!r.u8(k)) return false;
    // Checked before the cast, so a damaged byte never becomes a Key.
    if (k >= 64) return r.fail("unknown key");
    s.keys.insert(static_cast<Key>(k));
  }
  if (!r.f32(s.pointer.x) || !r.f32(s.pointer.y)) return false;
  // No count is stored: both sides loop over the same member of InputState, so changing its length
  // changes the file format.
  for (bool& b : s.pointerButtons) {
    uint8_t v;
    if (!r.u8(v)) return false;
    b = v != 0;
  }
  if (!r.f32(s.pointerDelta.x) || !r.f32(s.pointerDelta.y) || !r.f32(s.scroll)) return false;
  if (!r.count(n, kMaxTouches)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    Touch t;
    uint32_t id;
    if (!r.u32(id) || !r.f32(t.position.x) || !r.f32(t.position.y)) return false;
    // Undoes the writer's cast to unsigned, so a negative id comes back unchanged.
    t.id = static_cast<int>(id);
    s.touches.push_back(t);
  }
  return true;
}

}  // namespace

// "index:7" gives 7, while "index:", "index:-1" and "index:7x" give -1.
int ReplayHeader::sceneIndex() const {
  constexpr std::string_view kPrefix = "index:";
  if (scene.rfind(kPrefix, 0) != 0) return -1;
  const char* begin = scene.data() + kPrefix.size();
  const char* end = scene.data() + scene.size();
  int index = -1;
  // Digits only: from_chars alone would take a sign.
  if (begin == end || *begin < '0' || *begin > '9') return -1;
  auto [p, ec] = std::from_chars(begin, end, index);
  // The whole rest must be used up, which refuses trailing text, and ec catches a number too large
  // for an int.
  return ec == std::errc() && p == end ? index : -1;
}

// Writes the layout of h.version, not of the newest version: a version 1 header leaves out
// sceneText and options even if they are set. parseInto tests the same thresholds.
std::string serialiseHeader(const ReplayHeader& h) {
  std::string out(kMagic, 4);
  putU32(out, h.version);
  putU64(out, h.seed);
  putStr(out, h.scene);
  putF32(out, h.frameTime);
  putStr(out, h.store);
  putStr(out, h.storeWal);
  if (h.version >= 2) putStr(out, h.sceneText);
  if (h.version >= 3) {
    putU32(out, static_cast<uint32_t>(h.options.size()));
    for (const std::string& option : h.options) putStr(out, option);
  }
  return out;
}

// Each list is preceded by its count. The frame's own length is not stored, so a frame can be
// found only by reading those before it.
std::string serialiseFrame(const ReplayFrame& f) {
  std::string out;
  const InputState& s = f.input;
  putF32(out, f.dt);
  putU32(out, static_cast<uint32_t>(f.screenWidth));
  putU32(out, static_cast<uint32_t>(f.screenHeight));
  putF32(out, f.dpi);
  putU8(out, f.focusLost ? 1 : 0);
  putU32(out, static_cast<uint32_t>(s.axes.size()));
  for (const auto& [name, v] : s.axes) {
    putStr(out, name);
    putF32(out, v);
  }
  putU32(out, static_cast<uint32_t>(s.buttons.size()));
  for (const auto& [name, v] : s.buttons) {
    putStr(out, name);
    putU8(out, v ? 1 : 0);
  }
  putU32(out, static_cast<uint32_t>(s.keys.size()));
  for (Key k : s.keys) putU8(out, static_cast<uint8_t>(k));
  putF32(out, s.pointer.x);
  putF32(out, s.pointer.y);
  for (bool b : s.pointerButtons) putU8(out, b ? 1 : 0);
  putF32(out, s.pointerDelta.x);
  putF32(out, s.pointerDelta.y);
  putF32(out, s.scroll);
  putU32(out, static_cast<uint32_t>(s.touches.size()));
  for (const Touch& t : s.touches) {
    putU32(out, static_cast<uint32_t>(t.id));
    putF32(out, t.position.x);
    putF32(out, t.position.y);
  }
  return out;
}

bool ReplayWriter::open(const std::filesystem::path& file, const ReplayHeader& header,
                        std::string* error) {
  std::string h = serialiseHeader(header);
  if (h.size() > kMaxReplayBytes) {
    if (error) *error = file.string() + ": the run's start is too large to record";
    return false;
  }
  // Asked before anything is created, so a refusal here touches no file.
  if (freeBytes(file) < kStoreReserveBytes + h.size()) {
    if (error) {
      *error = file.string() + ": not recorded: the disk has less than " +
               std::to_string(kStoreReserveBytes >> 20) +
               " MiB free, kept for the progress store; the file is left as it was";
    }
    return false;
  }
  // The start is written beside the file and only then takes its name, so a disk without room for
  // it keeps the previous replay instead of leaving an empty one.
  std::filesystem::path part = file;
  part += ".part";
  // Truncating discards a part file that an earlier run may have left.
  m_out.open(part, std::ios::binary | std::ios::trunc);
  if (!m_out) {
    if (error) *error = file.string() + ": cannot create the replay file";
    return false;
  }
  m_out.write(h.data(), static_cast<std::streamsize>(h.size()));
  // A write may only fill the stream's buffer; the flush brings out a full disk before the file
  // takes its final name.
  m_out.flush();
  std::error_code ec;
  // The stream stays open across the rename, so add goes on writing to the same file under its new
  // name.
  if (m_out) std::filesystem::rename(part, file, ec);
  if (!m_out || ec) {
    m_out.close();
    std::filesystem::remove(part, ec);
    if (error) {
      *error = file.string() + ": cannot write the start of the replay (" +
               (ec ? ec.message() : std::string("the disk may be full")) +
               "); the file is left as it was";
    }
    return false;
  }
  m_file = file;
  // From here on m_bytes is the file's length up to the last whole piece; close relies on it when
  // it cuts off a torn frame.
  m_bytes = h.size();
  m_frames = 0;
  m_full = false;
  m_failed = false;
  m_nextRoomCheck = m_bytes + kRoomCheckBytes;
  return true;
}

// Does nothing when no file is open or the recording has ended. m_full and m_failed also make sure
// that the reason is logged once and not again for each later frame.
void ReplayWriter::add(const ReplayFrame& frame) {
  if (!m_out.is_open() || m_full || m_failed) return;
  std::string f = serialiseFrame(frame);
  // A longer recording could not be played back; keep the part that can.
  if (m_bytes + f.size() > kMaxReplayBytes) {
    m_full = true;
    Log::warning(m_file.string() + ": the replay reached " + std::to_string(kMaxReplayBytes >> 20) +
                 " MiB after " + std::to_string(m_frames) +
                 " frames; the rest of the run is not recorded");
    return;
  }
  // On a small disk the store's writes come first: the recording ends while room is left for it.
  if (m_bytes >= m_nextRoomCheck) {
    // Counted from the present size, so free space is asked for about once per 64 KiB and not for
    // each frame: a check at 70000 bytes sets the next one at 135536.
    m_nextRoomCheck = m_bytes + kRoomCheckBytes;
    // The extra kRoomCheckBytes covers what may be written before the next look.
    if (freeBytes(m_file) < kStoreReserveBytes + kRoomCheckBytes) {
      m_full = true;
      Log::warning(m_file.string() + ": the disk is nearly full; the replay stops after " +
                   std::to_string(m_frames) + " frames to leave room for the progress store");
      return;
    }
  }
  // Each frame reaches the file whole (a crash keeps every frame before it), or the recording
  // stops at the last whole frame: a full disk fails every later write too.
  m_out.write(f.data(), static_cast<std::streamsize>(f.size()));
  m_out.flush();
  if (!m_out) {
    // m_bytes is not advanced, so it still marks the end of the last whole frame.
    m_failed = true;
    Log::warning(m_file.string() +
                 ": cannot write the replay (the disk may be full); it keeps the " +
                 std::to_string(m_frames) + " frames before");
    return;
  }
  m_bytes += f.size();
  ++m_frames;
}

// Closing a writer that is not open counts as success.
bool ReplayWriter::close() {
  if (!m_out.is_open()) return true;
  m_out.flush();
  bool ok = static_cast<bool>(m_out) || m_failed;  // a failed frame has been logged
  m_out.close();
  if (m_failed) {
    // What a failed write left of its frame is cut off, so the file plays back.
    std::error_code ec;
    // Done after the stream is closed, so no buffered bytes can land behind the cut. A recording
    // that ended as full needs no cut: the frame that did not fit was never written.
    std::filesystem::resize_file(m_file, m_bytes, ec);
  }
  return ok;
}

namespace {

// Checks the magic, reads the header in the layout of its version, checks the scene and then reads
// frames to the end. A failure anywhere clears the frames, so a damaged replay is never played in
// part.
bool parseInto(const std::string& bytes, const std::string& label, Replay& out,
               std::string* error) {
  out = Replay{};
  Reader r(bytes);
  // For problems found in values that were read without trouble. The message looks like "label:
  // byte 120: frame 3: file ends early", with the offset where reading stopped.
  auto failWith = [&](const std::string& where, const std::string& problem) {
    if (error) {
      std::ostringstream m;
      m << label << ": byte " << r.offset() << ": " << where << ": " << problem;
      *error = m.str();
    }
    out.frames.clear();
    return false;
  };
  // Takes the problem from the reader, which knows why its read failed.
  auto fail = [&](const std::string& where) {
    return failWith(where, r.failure() ? r.failure() : "unreadable");
  };
  // The size is tested first so that memcmp does not read past a short input.
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
    r.fail("not a replay file");
    return fail("header");
  }
  uint8_t skip;
  // Moves the reader past the magic; it cannot fail, since at least 4 bytes are there.
  for (int i = 0; i < 4; ++i) r.u8(skip);
  ReplayHeader& h = out.header;
  if (!r.u32(h.version)) return fail("header");
  // Must come before the other fields, because the version decides which of them exist.
  if (h.version < 1 || h.version > ReplayHeader::kVersion) {
    r.fail("unsupported version");
    return fail("header");
  }
  // The || chain reads in file order and stops at the first failure. In a version 1 file sceneText
  // is not read and stays empty, so its scene name is checked below.
  if (!r.u64(h.seed) || !r.str(h.scene, kMaxNameLength) || !r.f32(h.frameTime) ||
      !r.str(h.store, kMaxBlob) || !r.str(h.storeWal, kMaxBlob) ||
      (h.version >= 2 && !r.str(h.sceneText, kMaxBlob))) {
    return fail("header");
  }
  if (h.version >= 3) {
    uint32_t n = 0;
    if (!r.count(n, kMaxOptions)) return fail("header");
    h.options.resize(n);
    for (std::string& option : h.options) {
      if (!r.str(option, kMaxOptionLength)) return fail("header");
    }
  }
  // The file chooses what the game opens: only what a scene file may name.
  if (h.sceneText.empty()) {
    // The prefix is tested apart from the number, so "index:x" gets its own message and is not
    // taken for a file name.
    if (h.scene.rfind("index:", 0) == 0) {
      if (h.sceneIndex() < 0) {
        return failWith("header",
                        "scene \"" + h.scene + "\": the build-list index is not a number");
      }
    } else if (Result<std::string> normalised = Assets::normalise(h.scene); !normalised) {
      return failWith("header", "scene \"" + h.scene +
                                    "\" is neither a build-list index nor a file under the "
                                    "content folder (" +
                                    normalised.error() + ")");
    }
  }
  // A replay without frames is valid. One with a torn last frame fails as a whole, which is why
  // ReplayWriter::close cuts such a frame off.
  while (!r.atEnd()) {
    ReplayFrame f;
    if (!readFrame(r, f)) return fail("frame " + std::to_string(out.frames.size()));
    out.frames.push_back(std::move(f));
  }
  return true;
}

bool readInto(const std::filesystem::path& file, Replay& out, std::string* error) {
  out = Replay{};
  // A fifo or a device is refused before it is read, and at most one byte past the cap is read.
  Result<std::string> bytes = readBoundedFile(file, kMaxReplayBytes);
  if (!bytes) {
    if (error) {
      std::error_code ec;
      // Looks at the file again only to choose the message. file_size returns the largest possible
      // value on an error, so without !ec a failed lookup would pass for a file that is too large.
      const bool tooLarge = std::filesystem::is_regular_file(file, ec) &&
                            std::filesystem::file_size(file, ec) > kMaxReplayBytes && !ec;
      *error = tooLarge ? file.string() + ": byte " + std::to_string(kMaxReplayBytes) +
                              ": file: larger than the " + std::to_string(kMaxReplayBytes >> 20) +
                              " MiB a replay may hold"
                        : file.string() + ": cannot open the replay file: " + bytes.error();
    }
    return false;
  }
  return parseInto(*bytes, file.string(), out, error);
}

}  // namespace

Result<Replay> readReplay(const std::filesystem::path& file) {
  Replay out;
  std::string error;
  if (!readInto(file, out, &error)) return Result<Replay>::failure(std::move(error));
  return out;
}

Result<Replay> parseReplay(const std::string& bytes, const std::string& label) {
  Replay out;
  std::string error;
  if (!parseInto(bytes, label, out, &error)) return Result<Replay>::failure(std::move(error));
  return out;
}

// Replaces the whole state, so nothing held in one frame leaks into the next.
void ReplayInput::poll(InputState& state) {
  if (finished()) {
    state = InputState{};
    return;
  }
  // Moves on to the following frame, so nextDt has to be read before the poll to get the time of
  // the frame delivered here.
  state = m_replay.frames[m_next++].input;
}

}  // namespace engine
