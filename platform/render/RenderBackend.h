#pragma once

#include <filesystem>
#include <string>

namespace engine {

class Engine;

// Draws the world once a frame, after the after-frame steps, and saves pictures of what it drew.
// NullRenderBackend draws nothing for headless runs and tests.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual void draw(Engine& engine) = 0;
  // Whether screenshot() can work at all; false with the reason, for a log line, when it cannot.
  virtual bool canScreenshot(std::string& why) const = 0;
  // Saves the frame the last draw() left (before the buffers swap) as a PNG. False, logged, when
  // nothing was drawn yet or the file cannot be written.
  virtual bool screenshot(const std::filesystem::path& png) = 0;
};

}  // namespace engine
