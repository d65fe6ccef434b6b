#pragma once

#include "platform/core/Asset.h"

#include <memory>

namespace engine {

// Scene-wide look: sky box, fog and ambient light. Each scene file sets its own.
struct RenderSettings {
  std::shared_ptr<Material> skybox;
  bool fog = false;
  Color fogColor{0.7f, 0.8f, 0.9f, 1};
  float fogStart = 40;
  float fogEnd = 200;
  Color ambient{0.4f, 0.4f, 0.45f, 1};
};

}  // namespace engine
