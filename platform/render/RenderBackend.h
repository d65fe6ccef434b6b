#pragma once

namespace engine {

class Engine;

// Draws the world once a frame, after the after-frame steps. The null backend is no backend at all.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual void draw(Engine& engine) = 0;
};

}  // namespace engine
