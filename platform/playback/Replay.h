#pragma once

#include "platform/core/Result.h"
#include "platform/input/Input.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine {

// Replays come from anywhere (a player sends one in), so a file is read only up to this size and
// a recording stops growing at it.
constexpr uint64_t kMaxReplayBytes = 64ull << 20;

// What a run started from: enough to start the same run again.
struct ReplayHeader {
  static constexpr uint32_t kVersion = 3;  // 2 added sceneText, 3 options
  uint32_t version = kVersion;
  uint64_t seed = 0;
  // "index:N" for a build-list scene, else a scene file relative to the content folder; with
  // sceneText set, only a name for messages (the path the scene was recorded from).
  std::string scene;
  float frameTime = 0;    // the fixed frame time of a headless run; 0 for wall-clock frames
  std::string store;      // bytes of the progress store file at the start (empty: fresh store)
  std::string storeWal;   // bytes of its write-ahead log, if one was present
  std::string sceneText;  // the scene itself, for a scene file from outside the content folder
  // Command-line arguments that shape the run beyond its input (ad network, offline, ...); an
  // older replay has none and plays with the defaults.
  std::vector<std::string> options;

  // N of "index:N"; -1 when the scene is not a build-list index.
  int sceneIndex() const;
};

// One frame: the seconds it was stepped with, the screen it was laid out for, what happened to the
// window before it, and the input the engine saw after its poll.
struct ReplayFrame {
  float dt = 0;
  int screenWidth = 1280;
  int screenHeight = 720;
  float dpi = 96;
  bool focusLost = false;  // the window lost focus just before this frame (the game paused)
  InputState input;
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayFrame> frames;
};

// Writes a replay frame by frame, so a crash keeps every frame written so far.
class ReplayWriter {
 public:
  // False with `error` set when the file cannot be created or its start written; an existing
  // file is then left as it was.
  bool open(const std::filesystem::path& file, const ReplayHeader& header, std::string* error);
  void add(const ReplayFrame& frame);
  bool isOpen() const { return m_out.is_open(); }
  int frames() const { return m_frames; }
  // Flushes and closes; false when the last writes failed and nothing has said so yet.
  bool close();

 private:
  std::ofstream m_out;
  std::filesystem::path m_file;
  uint64_t m_bytes = 0;
  int m_frames = 0;
  bool m_full = false;    // reached kMaxReplayBytes or the store's reserve; later frames dropped
  bool m_failed = false;  // a write failed; the file ends at the last whole frame
  // The disk's free space is looked at whenever this many more bytes have been written.
  static constexpr uint64_t kRoomCheckBytes = 64u << 10;
  uint64_t m_nextRoomCheck = 0;
};

// Reads a whole replay. A damaged or truncated file, one larger than kMaxReplayBytes or a header
// naming a scene that is neither a build-list index nor a file under the content folder fails with
// a message naming the byte offset and the frame where reading stopped; it never throws.
Result<Replay> readReplay(const std::filesystem::path& file);
// The same for bytes in memory; `label` stands for the file in the message.
Result<Replay> parseReplay(const std::string& bytes, const std::string& label);
std::string serialiseHeader(const ReplayHeader& header);
std::string serialiseFrame(const ReplayFrame& frame);

// Feeds recorded frames to the engine's input, one per poll. Past the end it repeats nothing: the
// device state goes idle.
class ReplayInput : public InputSource {
 public:
  explicit ReplayInput(const Replay& replay) : m_replay(replay) {}
  void poll(InputState& state) override;
  // The frame the next poll will deliver.
  size_t position() const { return m_next; }
  bool finished() const { return m_next >= m_replay.frames.size(); }
  // The dt to step the next frame with (0 once finished).
  float nextDt() const { return finished() ? 0.0f : m_replay.frames[m_next].dt; }

 private:
  const Replay& m_replay;
  size_t m_next = 0;
};

}  // namespace engine
