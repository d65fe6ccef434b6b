#pragma once

#include "app/Options.h"

#include <memory>

// Exit statuses of a run.
enum ExitCode { kExitOk = 0, kExitScriptFailed = 1, kExitBadInput = 2, kExitNoWindow = 3 };

// One run of the game as the options say (window or headless), in three calls: setup, then
// frame() until it answers false, then teardown. Everything a frame needs lives in the object, so
// a loop of any kind may call frame(): the desktop's below, or a browser's animation callback.
class Game {
 public:
  explicit Game(Options options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Opens the data folder, the progress store, the services, the backends and the first scene.
  // kExitOk when the run can start; otherwise the exit status, the reason printed on stderr.
  int setup();
  // Runs one frame. False when the run is over (frame limit, end of the replay or the script, the
  // bot done, the window closed, a quit); from then on it stays false.
  bool frame();
  // Finishes the run (the last screenshot, the replay files, the summary line), releases
  // everything and returns the exit status.
  int teardown();

 private:
  struct State;
  std::unique_ptr<State> m_state;
  bool m_ready = false;
};

// The desktop's run: setup, frames until the run is over, teardown; returns the exit status.
int runGame(const Options& options);
