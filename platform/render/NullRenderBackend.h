#pragma once

#include "platform/render/RenderBackend.h"

namespace engine {

// The backend of a run without a window: draws nothing, so it has no picture to save.
class NullRenderBackend final : public RenderBackend {
 public:
  void draw(Engine&) override {}
  bool canScreenshot(std::string& why) const override {
    why = "a headless run draws nothing";
    return false;
  }
  bool screenshot(const std::filesystem::path&) override { return false; }
};

}  // namespace engine
