#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the command line asked for.
struct Options {
  bool help = false;
  bool version = false;
  bool verbose = false;
  bool developer = false;  // the developer tools in the player's screens (the ad test panel) //
                           // every log line on the terminal, not only warnings and errors
  std::filesystem::path dataDir;  // empty: the default under the user's data folder
  int scene = 0;
  bool sceneGiven = false;
  std::filesystem::path sceneFile;
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool headless = false;
  float frameTime = 1.0f / 60.0f;
  bool frameTimeGiven = false;
  int64_t frames = -1;  // -1: no limit
  std::optional<uint64_t> seed;
  bool offline = false;
  std::string signIn;  // empty: as content/settings.json says
  int notch = 0;       // pixels covered at the screen's left edge
  // Overrides of the simulated ad network's settings (content/settings.json, "adNetwork").
  std::optional<float> adFillRate;
  std::optional<float> adLatency;
  std::optional<float> adLoadFailure;
  std::optional<float> adShowFailure;
  bool adOffline = false;
  // The interstitial frequency cap: seconds of play before the first, and between two of one unit.
  std::optional<std::pair<float, float>> adCap;
  std::string crossPromotionUrl;  // empty: the address of content/settings.json
  std::filesystem::path screenshot;
  std::filesystem::path record;
  std::filesystem::path replay;
  std::filesystem::path script;
  bool autoplay = false;
  int level = 1;  // the course autoplay plays, counted from 1
  bool levelGiven = false;
  int courses = 1;            // autoplay: this many courses one after another, from `level`
  bool keepProgress = false;  // autoplay on the data folder's progress, as a player's run
};

// Parses argv; false with `error` set (one line, naming the option) on a bad command line.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

// The options that change what a run does beyond its input (the ad network, --offline, --sign-in,
// --notch), as command-line arguments: a recording carries them so its replay plays the same run.
// The cross-promotion address is left out: what a server answers is not recorded either.
std::vector<std::string> shapingArguments(const Options& options);
// Sets the shaping options of `options` from arguments shapingArguments made (a replay's); false
// with `error` set when they are not such arguments. Empty arguments mean today's defaults.
bool takeShapingArguments(const std::vector<std::string>& args, Options& options,
                          std::string& error);

std::string usageText();

// The command line of a page's address query, as the browser build reads it:
// "?level=3&autoplay=1&seed=7" gives --level 3 --autoplay --seed 7. A switch is on for 1, true or
// no value and left out for 0 or false; %XX and + are decoded.
std::vector<std::string> argumentsFromQuery(const std::string& query);

// $XDG_DATA_HOME/tiderun, else ~/.local/share/tiderun.
std::filesystem::path defaultDataDir();
