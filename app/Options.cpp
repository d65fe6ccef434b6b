/*
 * Turns command-line text into a checked Options value, and part of that value back into text.
 * parseOptions reads the arguments in one pass and then checks which options may appear together.
 * argumentsFromQuery builds the same kind of argument list from a page address, asking
 * parseOptions whether an option takes a value. shapingArguments and takeShapingArguments form a
 * round trip for recordings: the second parses a list and accepts it only if the first would write
 * exactly that list. A new shaping option therefore has to be added to the parser and to both of
 * these functions. Nothing is kept between calls.
 */
#include "app/Options.h"

#include "platform/core/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

template <class T>
bool parseNumber(const std::string& s, T& out) {
  return engine::parseNumber(s, out);
}

}  // namespace

// A raw string, so line breaks and indentation are printed exactly as typed. The defaults and
// ranges in it are written by hand and have to be changed together with Options and the checks in
// parseOptions.
std::string usageText() {
  return R"(usage: tiderun [options]

  --help                 show this text and exit
  --version              show the version and exit
  --verbose              show every log line on the terminal (by default only warnings and
                         errors)
  --developer            show the developer tools: the ad test panel in the menu's settings
  --data-dir DIR         progress, replays and screenshots (default $XDG_DATA_HOME/tiderun
                         or ~/.local/share/tiderun)
  --scene N|FILE         start with scene N of content/build.json (default 0), or a scene file
  --scene-file FILE      start with this scene file
  --window WxH           window size (default 1280x720)
  --fullscreen           start in desktop fullscreen (F11 toggles)
  --headless             no window and no sound; fixed frame time
  --frame-time SECONDS   frame time of a headless run (default 1/60)
  --frames N             stop after N frames
  --seed N               seed of every random draw (default: from the clock)
  --offline              report the network as unreachable (no ads, no cross-promotion)
  --ad-fill-rate R       share of ad requests that get an ad, 0 to 1 (default from
                         content/settings.json, adNetwork.fillRate)
  --ad-latency SECONDS   time from an ad request to its answer (adNetwork.loadLatency)
  --ad-load-failure R    share of ad requests that fail with a network error, 0 to 1
                         (adNetwork.loadFailure)
  --ad-show-failure R    share of ad shows that fail, 0 to 1 (adNetwork.showFailure)
  --ad-offline           the ad servers cannot be reached; everything else stays online
  --ad-cap NEW,SPACING   no interstitial in a new player's first NEW seconds of play, then at
                         least SPACING seconds of play between two of one unit; 0,0 turns the
                         cap off (adNetwork.interstitialCap)
  --cross-promotion-url URL
                         fetch the more-games list from URL (http or https) instead of
                         content/settings.json's crossPromotionUrl
  --sign-in ask|accept|refuse
                         how the games service answers a sign-in (default: ask the player)
  --notch PX             cover PX pixels at the screen's left edge, as a phone's notch does
  --screenshot FILE      save a picture of the last frame (F12 saves one any time); with
                         --autoplay, of the ball reaching the boat
  --record FILE          record the run's input to FILE
  --replay FILE          play a recorded run back
  --script FILE          run a script of clicks and checks; exits 1 when a check fails
  --autoplay             the bot plays a course along its stored route, on a throwaway
                         progress store, one --frame-time step a frame (in a window at that
                         pace unless --frame-time is given); exits 1 when it does not reach
                         the boat in time
  --level N              the course --autoplay plays (default 1)
  --courses N            with --autoplay: play N courses one after another from --level, each
                         going on as the completion panel's Next does
  --keep-progress        with --autoplay: play on the data folder's progress store and write
                         its analytics and last-run.replay, as a player's run does

A headless run needs --frames, --script, --replay or --autoplay.
)";
}

namespace {

// Decodes in a single pass and never decodes its own output again, so "%2541" gives "%41" and not
// "A". A percent sign without two hex digits after it is kept as it stands.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    auto hex = [](char h) {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the slash.
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      // Skips the two digits; the loop's own increment passes the percent sign.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> argumentsFromQuery(const std::string& query) {
  std::vector<std::string> args;
  size_t start = !query.empty() && query[0] == '?' ? 1 : 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    // After the last pair this lies beyond the end of the query, which ends the loop.
    start = end + 1;
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // The pair is split before it is decoded, so an encoded "=" or "&" stays part of the key or
    // value. Without an "=", eq is npos and substr takes the whole pair as the key.
    const std::string key = percentDecoded(pair.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : percentDecoded(pair.substr(eq + 1));
    if (key.empty()) continue;
    const std::string option = "--" + key;
    // An option that takes a value says so when it is given none.
    Options probe;
    std::string why;
    // Parses the option alone, with nothing after it: an option that takes a value then fails with
    // exactly this message. The text must stay equal to the one parseOptions builds. A switch may
    // fail here too, as --headless does for want of --frames, but with other words, so it still
    // counts as a switch.
    const bool takesValue = !parseOptions({option}, probe, why) && why == option + " needs a value";
    if (takesValue) {
      args.push_back(option);
      // An empty value is passed on as well, so "?level=" ends in the parser's "--level needs a
      // value" instead of being dropped.
      args.push_back(value);
    } else if (value.empty() || value == "1" || value == "true") {
      args.push_back(option);
    } else if (value != "0" && value != "false") {
      args.push_back(option);
      args.push_back(value);  // refused by the parser with the option's own message
    }
  }
  return args;
}

// Only builds a path and creates no folder. A variable that is set but empty counts as unset; with
// neither variable usable the data goes under the working directory.
std::filesystem::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::filesystem::path(xdg) / "tiderun";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "tiderun";
  }
  return std::filesystem::current_path() / "tiderun-data";
}

// Starts from default options, so nothing already in `o` survives. Options are stored as they are
// read: after a false return `o` may be half filled and should not be used. When an option such as
// --seed is repeated, the last one counts.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  o = Options{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i onto it, so that the loop does not
    // read it as an option. Text that begins with dashes is taken too, which lets "--scene -1"
    // reach its own range check.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--developer") {
      o.developer = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--offline") {
      o.offline = true;
    } else if (a == "--ad-offline") {
      o.adOffline = true;
    } else if (a == "--cross-promotion-url") {
      if (!value(v)) return false;
      // rfind with position 0 can match only at the start, so this is a prefix test. It is
      // case-sensitive and looks at nothing after the scheme.
      if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
        error = a + ": expected an http or https address, found \"" + v + "\"";
        return false;
      }
      o.crossPromotionUrl = v;
    } else if (a == "--ad-fill-rate" || a == "--ad-load-failure" || a == "--ad-show-failure" ||
               a == "--ad-latency") {
      if (!value(v)) return false;
      // The four options share one branch: latency is in seconds up to 60, the others are shares
      // up to 1.
      const bool seconds = a == "--ad-latency";
      const float high = seconds ? 60.0f : 1.0f;
      float f = 0;
      // The isfinite test is needed because a NaN compares false with both bounds and would pass
      // the range check.
      if (!parseNumber(v, f) || !std::isfinite(f) || f < 0 || f > high) {
        error = a + ": expected " + (seconds ? "seconds from 0 to 60" : "a share from 0 to 1") +
                ", found \"" + v + "\"";
        return false;
      }
      (a == "--ad-fill-rate"      ? o.adFillRate
       : a == "--ad-load-failure" ? o.adLoadFailure
       : a == "--ad-show-failure" ? o.adShowFailure
                                  : o.adLatency) = f;
    } else if (a == "--ad-cap") {
      if (!value(v)) return false;
      const size_t comma = v.find(',');
      float first = 0, spacing = 0;
      auto inRange = [](float f) { return std::isfinite(f) && f >= 0 && f <= 86400; };
      // The missing comma must be tested first: npos + 1 wraps to 0, and the second substr would
      // read the whole text as the spacing. "180,120" splits at 3 into 180 and 120.
      if (comma == std::string::npos || !parseNumber(v.substr(0, comma), first) ||
          !parseNumber(v.substr(comma + 1), spacing) || !inRange(first) || !inRange(spacing)) {
        error = a + ": expected NEW,SPACING in seconds from 0 to 86400 such as 180,120, found \"" +
                v + "\"";
        return false;
      }
      // Setting the optional keeps "0,0", which turns the cap off, distinct from no --ad-cap at
      // all.
      o.adCap = std::make_pair(first, spacing);
    } else if (a == "--data-dir") {
      if (!value(v)) return false;
      o.dataDir = v;
    } else if (a == "--scene") {
      // An index of the build list, or the path of a scene file.
      if (!value(v)) return false;
      // Text made only of signs and digits is an index, anything else a path. "-1" thus gets the
      // message about indexes instead of being looked up as a file.
      bool looksNumeric = !v.empty() && v.find_first_not_of("-+0123456789") == std::string::npos;
      if (!looksNumeric) {
        if (!o.sceneFile.empty()) {
          error = "--scene and --scene-file cannot be combined";
          return false;
        }
        // sceneGiven stays false for a file; it marks an index only, and the checks after the loop
        // rely on that.
        o.sceneFile = v;
        continue;
      }
      if (!parseNumber(v, o.scene) || o.scene < 0) {
        error = "--scene: expected a scene index (0 or more) or a scene file, found \"" + v + "\"";
        return false;
      }
      o.sceneGiven = true;
    } else if (a == "--scene-file") {
      if (!value(v)) return false;
      o.sceneFile = v;
    } else if (a == "--window") {
      if (!value(v)) return false;
      size_t x = v.find('x');
      // "1280x720" splits at 4 into 1280 and 720. Both sides are parsed straight into `o`, so a
      // refused size may already have changed the width.
      if (x == std::string::npos || !parseNumber(v.substr(0, x), o.width) ||
          !parseNumber(v.substr(x + 1), o.height) || o.width < 1 || o.height < 1 ||
          o.width > 16384 || o.height > 16384) {
        error = "--window: expected WIDTHxHEIGHT such as 1280x720, found \"" + v + "\"";
        return false;
      }
    } else if (a == "--frame-time") {
      if (!value(v)) return false;
      float t = 0;
      if (!parseNumber(v, t) || !std::isfinite(t) || t <= 0 || t > 1) {
        error = "--frame-time: expected seconds above 0 and at most 1, found \"" + v + "\"";
        return false;
      }
      o.frameTime = t;
      o.frameTimeGiven = true;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      // 0 is a real limit, distinct from the default -1 for no limit; the check for headless runs
      // below depends on the difference.
      if (!parseNumber(v, o.frames) || o.frames < 0) {
        error = "--frames: expected a frame count (0 or more), found \"" + v + "\"";
        return false;
      }
    } else if (a == "--seed") {
      if (!value(v)) return false;
      uint64_t s = 0;
      if (!parseNumber(v, s)) {
        error = "--seed: expected a non-negative integer, found \"" + v + "\"";
        return false;
      }
      // Stored only after a successful parse, so an empty optional means that no seed was asked
      // for.
      o.seed = s;
    } else if (a == "--sign-in") {
      if (!value(v)) return false;
      if (v != "ask" && v != "accept" && v != "refuse") {
        error = "--sign-in: expected ask, accept or refuse, found \"" + v + "\"";
        return false;
      }
      o.signIn = v;
    } else if (a == "--notch") {
      if (!value(v)) return false;
      if (!parseNumber(v, o.notch) || o.notch < 0 || o.notch > 1000) {
        error = "--notch: expected pixels from 0 to 1000, found \"" + v + "\"";
        return false;
      }
    } else if (a == "--screenshot") {
      if (!value(v)) return false;
      o.screenshot = v;
    } else if (a == "--record") {
      if (!value(v)) return false;
      o.record = v;
    } else if (a == "--replay") {
      if (!value(v)) return false;
      o.replay = v;
    } else if (a == "--script") {
      if (!value(v)) return false;
      o.script = v;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--level") {
      if (!value(v)) return false;
      if (!parseNumber(v, o.level) || o.level < 1) {
        error = "--level: expected a course number (1 or more), found \"" + v + "\"";
        return false;
      }
      // The default level is 1 as well, so the number alone could not show that --level was given.
      o.levelGiven = true;
    } else if (a == "--courses") {
      if (!value(v)) return false;
      if (!parseNumber(v, o.courses) || o.courses < 1 || o.courses > 4096) {
        error = "--courses: expected a number of courses (1 to 4096), found \"" + v + "\"";
        return false;
      }
    } else if (a == "--keep-progress") {
      o.keepProgress = true;
    } else {
      error = "unknown option \"" + a + "\" (try --help)";
      return false;
    }
  }
  // Help and version skip the combination rules, so "--help --level 3" still shows the help. A
  // malformed or unknown option has already been refused in the loop.
  if (o.help || o.version) return true;
  // The combination rules stand after the loop because they need every option read, whichever came
  // first.
  if (o.sceneGiven && !o.sceneFile.empty()) {
    error = "--scene and --scene-file cannot be combined";
    return false;
  }
  // A non-empty list means that some shaping option differs from its default. "--notch 0" equals
  // the default and is let through.
  if (!o.replay.empty() && !shapingArguments(o).empty()) {
    error =
        "--replay plays with the options the run was recorded with; drop the ad network options, "
        "--offline, --sign-in and --notch";
    return false;
  }
  if (!o.replay.empty() && !o.script.empty()) {
    error = "--replay and --script cannot be combined (the script would fight the recorded input)";
    return false;
  }
  if (!o.replay.empty() && (o.sceneGiven || !o.sceneFile.empty() || o.seed)) {
    error =
        "--replay takes its scene and seed from the replay file; drop --scene, --scene-file "
        "and --seed";
    return false;
  }
  // Compares with the default, so "--courses 1" passes without --autoplay.
  if ((o.courses != 1 || o.keepProgress) && !o.autoplay) {
    error = std::string(o.keepProgress ? "--keep-progress" : "--courses") + " needs --autoplay";
    return false;
  }
  if (o.levelGiven && !o.autoplay) {
    error = "--level needs --autoplay (a player picks the course on the menu)";
    return false;
  }
  if (o.autoplay &&
      (!o.script.empty() || !o.replay.empty() || o.sceneGiven || !o.sceneFile.empty())) {
    error = "--autoplay plays the courses scene itself; drop --script, --replay and --scene";
    return false;
  }
  if (o.frameTimeGiven && !o.headless && !o.autoplay) {
    error = "--frame-time needs --headless or --autoplay (a window steps with the real frame time)";
    return false;
  }
  if (o.headless && !o.screenshot.empty()) {
    error =
        "--screenshot needs a window (a headless run draws nothing; SDL_VIDEODRIVER=offscreen "
        "gives a window without a display)";
    return false;
  }
  // A headless run has no window to close, so something else has to end it. "--frames 0" is
  // enough, since only a negative count means no limit.
  if (o.headless && o.frames < 0 && o.script.empty() && o.replay.empty() && !o.autoplay) {
    error = "--headless needs --frames N, --script FILE, --replay FILE or --autoplay";
    return false;
  }
  return true;
}

// Writes the options in a fixed order and leaves out those at their defaults. takeShapingArguments
// compares against this exact output, so a change to the order or the number format makes it
// refuse lists written before the change.
std::vector<std::string> shapingArguments(const Options& o) {
  std::vector<std::string> a;
  auto number = [](float f) {
    char text[32];
    // Nine significant digits bring back the same float when parsed: 0.1f is written as
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));  // exact for a float
    return std::string(text);
  };
  auto add = [&](const char* name, const std::optional<float>& value) {
    // Tests whether a value is present, not whether it is zero, so a fill rate of 0 is still
    // written.
    if (value) a.insert(a.end(), {name, number(*value)});
  };
  if (o.offline) a.push_back("--offline");
  if (o.adOffline) a.push_back("--ad-offline");
  add("--ad-fill-rate", o.adFillRate);
  add("--ad-latency", o.adLatency);
  add("--ad-load-failure", o.adLoadFailure);
  add("--ad-show-failure", o.adShowFailure);
  if (!o.signIn.empty()) a.insert(a.end(), {"--sign-in", o.signIn});
  if (o.notch != 0) a.insert(a.end(), {"--notch", std::to_string(o.notch)});
  return a;
}

// Parses into a separate Options, so `o` is left unchanged when the arguments are refused.
bool takeShapingArguments(const std::vector<std::string>& args, Options& o, std::string& error) {
  Options carried;
  if (!parseOptions(args, carried, error)) return false;
  // Writing the parsed options out again must give the same list. "--seed 5" parses but yields an
  // empty list and is refused; so are repeated options, another order, or "1.50" where 1.5 would
  // be written.
  if (shapingArguments(carried) != args) {
    error = "options other than those that shape a run";
    return false;
  }
  // All eight fields are overwritten, including those the list does not name, so values already in
  // `o` cannot mix with the recorded ones. The fields must match those shapingArguments writes.
  o.offline = carried.offline;
  o.adOffline = carried.adOffline;
  o.adFillRate = carried.adFillRate;
  o.adLatency = carried.adLatency;
  o.adLoadFailure = carried.adLoadFailure;
  o.adShowFailure = carried.adShowFailure;
  o.signIn = carried.signIn;
  o.notch = carried.notch;
  return true;
}
