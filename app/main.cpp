/*
 * Registers the types of each part of the program, parses the command line, and then answers help
 * or version itself or hands the options to runGame, whose result becomes the exit status.
 */
#include "app/Game.h"
#include "app/Options.h"
#include "gameplay/GameplayTypes.h"
#include "platform/PlatformTypes.h"
#include "platform/core/Log.h"
#include "progression/ProgressionTypes.h"
#include "services/ServicesTypes.h"
#include "shell/ShellTypes.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  engine::registerPlatformTypes();
  registerGameplayTypes();
  registerServicesTypes();
  registerProgressionTypes();
  registerShellTypes();
  // Leaves out argv[0], the program's name, which parseOptions would refuse as an unknown option.
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parseOptions(args, options, error)) {
    std::fprintf(stderr, "tiderun: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (options.verbose) engine::Log::setEchoLevel(engine::LogLevel::Debug);
  if (options.help) {
    std::fputs(usageText().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("tiderun %s\n", TIDERUN_VERSION);
    return kExitOk;
  }
  return runGame(options);
}
