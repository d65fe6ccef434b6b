#pragma once

#include "app/Options.h"

// Where the browser's persistent folder is mounted; the data folder is under it.
inline constexpr const char* kBrowserDataRoot = "/persist";

// Starts the run in a page and returns at once; the browser calls the frames.
int runInBrowser(const Options& options);
