// Every test program starts here: the game's types are registered before any scene loads.
#include "gameplay/GameplayTypes.h"
#include "platform/PlatformTypes.h"
#include "platform/core/Log.h"
#include "progression/ProgressionTypes.h"
#include "services/ServicesTypes.h"
#include "shell/ShellTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace {

// Keeps the log off the terminal for the whole run; LogCapture still sees every line.
// TIDERUN_TEST_LOG=1 shows it again, for reading along with a failing test.
class QuietLog : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* show = std::getenv("TIDERUN_TEST_LOG");
    engine::Log::setEcho(show && *show && std::string_view(show) != "0");
  }
};

}  // namespace

int main(int argc, char** argv) {
  engine::registerPlatformTypes();
  registerGameplayTypes();
  registerServicesTypes();
  registerProgressionTypes();
  registerShellTypes();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new QuietLog);  // GoogleTest owns it
  return RUN_ALL_TESTS();
}
