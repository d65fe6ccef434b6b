// The browser build's run: the page's address gives the options, the data folder lives in the
// browser's IndexedDB, and the browser calls one frame per animation frame.
#include "app/BrowserMain.h"

#include "app/Game.h"

#include <cstdio>
#include <cstdlib>
#include <emscripten.h>
#include <memory>

namespace {

std::unique_ptr<Game> g_game;

void frame() {
  if (g_game->frame()) return;
  emscripten_cancel_main_loop();
  const int code = g_game->teardown();
  g_game.reset();
  // The page (and the browser test) reads the run's end from this line.
  std::printf("tiderun: exit %d\n", code);
  std::fflush(stdout);
  EM_ASM(
      {
        if (Module.onExit) Module.onExit($0);
      },
      code);
}

}  // namespace

// Called by the page once the data folder has been read back from IndexedDB.
extern "C" EMSCRIPTEN_KEEPALIVE void tiderunStart() {
  if (int code = g_game->setup(); code != kExitOk) {
    std::printf("tiderun: exit %d\n", code);
    std::fflush(stdout);
    EM_ASM(
        {
          if (Module.onExit) Module.onExit($0);
        },
        code);
    return;
  }
  emscripten_set_main_loop(frame, 0, false);
}

int runInBrowser(const Options& options) {
  g_game = std::make_unique<Game>(options);
  // Mount and read back the persistent folder, then start; main returns and the page lives on.
  EM_ASM(
      {
        FS.mkdirTree(UTF8ToString($0));
        FS.mount(IDBFS, {}, UTF8ToString($0));
        FS.syncfs(
            true, function(err) {
              if (err) console.error("tiderun: the saved progress cannot be read: " + err);
              Module._tiderunStart();
            });
      },
      kBrowserDataRoot);
  return 0;
}
