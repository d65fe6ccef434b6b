#include "app/Game.h"
#include "app/Options.h"
#include "gameplay/GameplayTypes.h"
#include "platform/PlatformTypes.h"
#include "platform/core/Log.h"
#include "progression/ProgressionTypes.h"
#include "services/ServicesTypes.h"
#include "shell/ShellTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include "app/BrowserMain.h"

#include <emscripten.h>
#endif

int main(int argc, char** argv) {
  engine::registerPlatformTypes();
  registerGameplayTypes();
  registerServicesTypes();
  registerProgressionTypes();
  registerShellTypes();
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef __EMSCRIPTEN__
  // A page has no command line: its address query is one, and the data folder persists in the
  // browser.
  setenv("XDG_DATA_HOME", kBrowserDataRoot, 1);
  setenv("TIDERUN_CONTENT_DIR", "/content", 1);
  if (char* query = reinterpret_cast<char*>(EM_ASM_INT({
        const n = lengthBytesUTF8(location.search) + 1;
        const p = _malloc(n);
        stringToUTF8(location.search, p, n);
        return p;
      }))) {
    args = argumentsFromQuery(query);
    std::free(query);
  }
  // The window is the page, in device pixels.
  if (std::find(args.begin(), args.end(), "--window") == args.end()) {
    const int w =
        EM_ASM_INT({ return Math.round(window.innerWidth * (window.devicePixelRatio || 1)); });
    const int h =
        EM_ASM_INT({ return Math.round(window.innerHeight * (window.devicePixelRatio || 1)); });
    args.push_back("--window");
    args.push_back(std::to_string(std::max(1, w)) + "x" + std::to_string(std::max(1, h)));
  }
#endif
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
#ifdef __EMSCRIPTEN__
  return runInBrowser(options);
#else
  return runGame(options);
#endif
}
