#pragma once

#include "platform/input/Input.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine {

// What a run started from: enough to start the same run again.
struct ReplayHeader {
  static constexpr uint32_t kVersion = 1;
  uint32_t version = kVersion;
  uint64_t seed = 0;
  std::string scene;     // "index:N" for a build-list scene, else the scene file path
  float frameTime = 0;   // the fixed frame time of a headless run; 0 for wall-clock frames
  std::string store;     // bytes of the progress store file at the start (empty: fresh store)
  std::string storeWal;  // bytes of its write-ahead log, if one was present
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
  // False with `error` set when the file cannot be created.
  bool open(const std::filesystem::path& file, const ReplayHeader& header, std::string* error);
  void add(const ReplayFrame& frame);
  bool isOpen() const { return m_out.is_open(); }
  int frames() const { return m_frames; }
  // Flushes and closes; false when writing failed along the way.
  bool close();

 private:
  std::ofstream m_out;
  int m_frames = 0;
};

// Reads a whole replay. A damaged or truncated file gives false and an error naming the byte offset
// and the frame where reading stopped; it never throws.
bool readReplay(const std::filesystem::path& file, Replay& out, std::string* error);
bool parseReplay(const std::string& bytes, const std::string& label, Replay& out,
                 std::string* error);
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
