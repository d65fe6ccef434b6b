// The browser build's run: the page's address gives the options, the data folder lives in the
// browser's IndexedDB, and the browser calls one frame per animation frame.
#include "app/BrowserMain.h"

#include "app/Game.h"
#include "platform/core/GameObject.h"
#include "platform/core/ObjectPath.h"
#include "platform/core/Transform.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

#include <cstdio>
#include <cstdlib>
#include <emscripten.h>
#include <memory>
#include <string>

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

// Where the object at `path` is, for the page and its test: JSON with "found", "shown", the
// world "position" and, for an interface object, its "rect" in canvas pixels (x, y from the top
// left, width, height). The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tiderunWhere(const char* path) {
  static std::string answer;
  engine::Engine* e = g_game ? g_game->engine() : nullptr;
  engine::GameObject* o =
      e ? engine::ObjectPath(path).findIn(e->objects(), {.nameAnywhere = true}) : nullptr;
  if (!o) return (answer = "{\"found\":false}").c_str();
  const engine::Vec3 p = o->transform().position();
  answer = "{\"found\":true,\"shown\":" + std::string(o->activeInHierarchy() ? "true" : "false") +
           ",\"position\":[" + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
           std::to_string(p.z) + "]";
  if (auto* rt = o->getComponent<engine::RectTransform>()) {
    e->ui().layout();
    const engine::Rect r = rt->screenRect();
    answer += ",\"rect\":[" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
              std::to_string(r.width) + "," + std::to_string(r.height) + "]";
  }
  answer += "}";
  return answer.c_str();
}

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
  // Every commit is copied to IndexedDB; a commit made while a copy is under way is copied by one
  // more copy after it. Module.tiderunSaved() is true once nothing is waiting to be copied.
  EM_ASM({
    Module.tiderunSync = function() {
      if (Module.syncing) {
        Module.syncAgain = true;
        return;
      }
      Module.syncing = true;
      FS.syncfs(
          false, function(err) {
            Module.syncing = false;
            // A file renamed while the copy ran fails it; the next copy finds the folder settled.
            if (err && !Module.syncRetried) {
              Module.syncRetried = true;
              Module.syncAgain = true;
            } else {
              Module.syncRetried = false;
              if (err) console.error("tiderun: progress could not be saved in the browser: " + err);
            }
            if (Module.syncAgain) {
              Module.syncAgain = false;
              Module.tiderunSync();
            }
          });
    };
    Module.tiderunSaved = function() { return !Module.syncing && !Module.syncAgain; };
    addEventListener(
        "pagehide", function() { Module.tiderunSync(); });
  });
  engine::KeyValueStore::setCommitObserver([] { EM_ASM({ Module.tiderunSync(); }); });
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
