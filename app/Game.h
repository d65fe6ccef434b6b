#pragma once

#include "app/Options.h"

// Exit statuses of a run.
enum ExitCode { kExitOk = 0, kExitScriptFailed = 1, kExitBadInput = 2, kExitNoWindow = 3 };

// Runs the game as the options say (window or headless) and returns the exit status.
int runGame(const Options& options);
