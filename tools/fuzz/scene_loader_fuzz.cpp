// Feeds arbitrary bytes to the scene loader with every game component registered. The loader must
// answer with a scene or one message, never crash, hang or leak.
#include "gameplay/GameplayTypes.h"
#include "platform/PlatformTypes.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/scene/SceneLoader.h"
#include "progression/ProgressionTypes.h"
#include "services/ServicesTypes.h"
#include "shell/ShellTypes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    engine::Log::setEcho(false);
    engine::registerPlatformTypes();
    registerGameplayTypes();
    registerServicesTypes();
    registerProgressionTypes();
    registerShellTypes();
    return true;
  }();
  (void)quiet;
  // Components may ask for the running engine while they are built.
  static engine::Engine world(engine::EngineOptions{TIDERUN_FUZZ_CONTENT_DIR});

  engine::SceneLoader loader(TIDERUN_FUZZ_CONTENT_DIR);
  engine::SceneLoadResult result =
      loader.loadText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
  // Exactly one of a scene and a message.
  if (result.ok() == !result.error().empty() || (result.ok() && !*result)) __builtin_trap();
  return 0;
}
