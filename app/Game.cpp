#include "app/Game.h"

#include "app/Autoplay.h"
#include "app/FocusPause.h"
#include "gameplay/GameSettings.h"
#include "platform/ads/AdNetworkSettings.h"
#include "platform/ads/SimulatedAdSdk.h"
#include "platform/analytics/JsonLinesAnalytics.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/MixerAudio.h"
#include "platform/backend/SdlInput.h"
#include "platform/backend/SdlWindow.h"
#include "platform/core/BoundedRead.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Result.h"
#include "platform/core/SourceTree.h"
#include "platform/core/Transform.h"
#include "platform/device/Browser.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/games/LocalGamesService.h"
#include "platform/input/Input.h"
#include "platform/playback/Replay.h"
#include "platform/playback/Script.h"
#include "platform/render/NullRenderBackend.h"
#include "platform/render/RenderBackend.h"
#include "platform/store/FolderLock.h"
#include "platform/store/KeyValueStore.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What the scene loader itself accepts; a scene from outside content/ is read once to travel in the
// replay, so a device or a huge file must be refused before that.
constexpr std::uint64_t kMaxSceneBytes = 32u << 20;
// A player's progress is a few kilobytes; the log is folded back long before this.
constexpr std::uint64_t kMaxCarriedStoreBytes = 8u << 20;

// Close enough to process start for start-up figures: static initialisation runs before main.
const Clock::time_point g_processStart = Clock::now();

// The game's content: named by the environment, installed beside the executable
// (<prefix>/bin/tiderun with <prefix>/share/tiderun/content), or the source tree it was built from.
fs::path contentDir() {
  if (const char* env = std::getenv("TIDERUN_CONTENT_DIR"); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path installed = exe.parent_path().parent_path() / "share" / "tiderun" / "content";
    if (fs::is_regular_file(installed / "build.json", ec)) return installed;
  }
  return engine::sourceTree() / "content";
}

engine::Result<std::vector<std::string>> readBuildList(const fs::path& content) {
  using Failure = engine::Result<std::vector<std::string>>;
  fs::path file = content / "build.json";
  std::vector<std::string> out;
  std::ifstream in(file);
  if (!in) return out;  // no build list: only --scene-file runs
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    return Failure::failure(file.string() + ": expected an array of scene files");
  }
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_string()) {
      return Failure::failure(file.string() + ": [" + std::to_string(i) +
                              "]: expected a scene file name");
    }
    out.push_back(j[i].get<std::string>());
  }
  return out;
}

bool writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A fingerprint of where everything is: equal only when every position and rotation is equal to
// the last bit.
uint64_t stateHash(engine::Engine& e) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const auto& o : e.objects()) {
    mix(o->name.data(), o->name.size());
    bool active = o->activeInHierarchy();
    mix(&active, 1);
    engine::Vec3 p = o->transform().position();
    engine::Quat q = o->transform().rotation();
    float v[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    mix(v, sizeof v);
  }
  return h;
}

std::string timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// The simulated ad network as content/settings.json and the command line set it.
engine::AdNetworkSettings adNetworkSettings(const fs::path& content, const Options& o) {
  engine::AdNetworkSettings s =
      engine::AdNetworkSettings::load((content / "settings.json").string());
  if (o.adFillRate) s.fillRate = *o.adFillRate;
  if (o.adLatency) s.loadLatencySeconds = *o.adLatency;
  if (o.adLoadFailure) s.loadFailureRate = *o.adLoadFailure;
  if (o.adShowFailure) s.showFailureRate = *o.adShowFailure;
  if (o.adOffline || o.offline) s.offline = true;
  if (o.adCap) s.interstitialCap = {o.adCap->first, o.adCap->second};
  return s;
}

// The app's identity and the analytics switch from content/settings.json.
struct AppSettings {
  std::string packageId;
  bool analyticsOnStartup = true;
};
AppSettings appSettings(const fs::path& content) {
  AppSettings a;
  std::ifstream in(content / "settings.json");
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return a;  // the shell's own settings reader reports a bad file
  if (auto it = j.find("packageId"); it != j.end() && it->is_string()) a.packageId = *it;
  if (auto it = j.find("analytics"); it != j.end() && it->is_object()) {
    if (auto on = it->find("initializeOnStartup"); on != it->end() && on->is_boolean()) {
      a.analyticsOnStartup = *on;
    }
  }
  return a;
}

// The scene file's path relative to the content folder, or empty when it lies outside.
fs::path underContent(const fs::path& file) {
  std::error_code ec;
  fs::path content = fs::weakly_canonical(contentDir(), ec);
  fs::path full = fs::weakly_canonical(fs::absolute(file, ec), ec);
  if (ec) return {};
  fs::path relative = full.lexically_relative(content);
  if (relative.empty() || *relative.begin() == "..") return {};
  return relative;
}

// True when writing `output` would destroy the progress store: the store itself or a file SQLite
// or the store keeps beside it ("-wal", "-shm", "-journal", ".damaged-..."), by any name or link.
bool overwritesStore(const fs::path& output, const fs::path& store) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(fs::absolute(output, ec), ec);
  if (ec) out = fs::absolute(output, ec);
  fs::path kept = fs::weakly_canonical(fs::absolute(store, ec), ec);
  if (out.parent_path() == kept.parent_path() &&
      out.filename().string().rfind(kept.filename().string(), 0) == 0) {
    return true;
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::path companion = store.string() + suffix;
    if (fs::exists(output, ec) && fs::exists(companion, ec) &&
        fs::equivalent(output, companion, ec))
      return true;
  }
  return false;
}

// Files of the data folder are the game's own: a link there (or a fifo, which would block the
// open) is removed, never what it names, so no write or delete lands outside the folder. False
// when something else is in the way (a folder), with a log line.
bool clearForOwnFile(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status) || fs::is_regular_file(status)) return true;
  if (fs::is_directory(status)) {
    engine::Log::warning(path.string() + ": a folder is in the way; not written");
    return false;
  }
  const bool link = fs::is_symlink(status);
  fs::remove(path, ec);
  engine::Log::warning(path.string() +
                       (link ? ": was a symbolic link" : ": was not a regular file") +
                       (ec ? "; could not remove it (" + ec.message() + "), not written"
                           : "; removed it (not what it named) and wrote the game's own file"));
  return !ec;
}

// The same for a folder of the data folder the game creates and empties.
bool clearForOwnFolder(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (!ec && fs::exists(status) && !fs::is_directory(status)) {
    fs::remove(path, ec);
    engine::Log::warning(path.string() +
                         (fs::is_symlink(status) ? ": was a symbolic link" : ": was not a folder") +
                         (ec ? "; could not remove it (" + ec.message() + ")"
                             : "; removed it (not what it named) and made the game's own folder"));
    if (ec) return false;
  }
  fs::create_directories(path, ec);
  return !ec && fs::is_directory(fs::symlink_status(path, ec));
}

int fail(const std::string& message, int code = kExitBadInput) {
  std::fprintf(stderr, "tiderun: %s\n", message.c_str());
  return code;
}

}  // namespace

struct Game::State {
  explicit State(Options options) : o(std::move(options)) {}
  ~State() = default;

  Options o;  // a replay's own shaping options replace those of the command line
  std::error_code ec;
  fs::path data;
  engine::FolderLock folderLock;
  fs::path progressFile;

  // ---- what to start from ----
  engine::Replay replay;
  bool replaying = false;
  engine::ReplayHeader header;
  int firstScene = 0;
  fs::path storeFile;
  engine::EngineOptions eo;
  std::unique_ptr<engine::Engine> engine;

  // The phone's services, each a stand-in; they go before the engine does.
  std::unique_ptr<engine::SimulatedAdSdk> ads;
  std::unique_ptr<engine::JsonLinesAnalytics> analytics;
  struct Uninstall {
    bool armed = false;
    ~Uninstall() {
      if (armed) engine::Analytics::install(nullptr);
    }
  } uninstall;
  std::unique_ptr<Autoplay> autoplay;
  engine::ScriptRunner script;
  bool scripted = false;

  // ---- backends ----
  bool windowed = false;
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::SdlInput> sdlInput;
  std::unique_ptr<engine::MixerAudio> audio;
  std::unique_ptr<engine::RenderBackend> renderer;
  engine::ReplayInput replayInput{replay};
  // The backends go before the engine does; the scene's teardown must not reach them.
  struct Detach {
    engine::Engine* e = nullptr;
    ~Detach() {
      if (!e) return;
      e->audio().setBackend(nullptr);
      e->setRenderBackend(nullptr);
      e->input().setSource(nullptr);
    }
  } detach;

  bool focusLost = false;
  std::vector<fs::path> pendingShots;
  engine::Ref<engine::GameObject> notice;
  std::vector<std::unique_ptr<engine::ReplayWriter>> writers;

  // ---- the frame loop ----
  int64_t frame = 0;
  bool finishShot = false;
  bool firstDrawn = false;
  bool over = false;
  Clock::time_point last;

  int setup();
  void carryStore(const engine::KeyValueStore& store);
  bool step();
  int finish();
  void takeShots();
  void showReadOnlyNotice();
};

void Game::State::takeShots() {
  for (const fs::path& p : pendingShots) {
    if (renderer->screenshot(p)) {
      engine::Log::info("screenshot saved: " + p.string());
    } else {
      engine::Log::error(p.string() + ": cannot save the screenshot");
    }
  }
  pendingShots.clear();
}

// Saved progress that cannot be written is shown, and the menu says it will not be saved: its
// scene holds the hidden notice, and every scene load brings a new one.
void Game::State::showReadOnlyNotice() {
  if (!engine->store().readOnly() || notice) return;
  for (const auto& object : engine->objects()) {
    if (object->name != "Notice_ReadOnly") continue;
    object->setActive(true);
    notice = object.get();
    return;
  }
}

// The replay starts from the store as this run opened it (a damaged file already set aside), read
// from the file the store itself uses and within a cap: a store of many megabytes would cost its
// size at every start and in every replay, so such a replay starts from an empty store instead.
void Game::State::carryStore(const engine::KeyValueStore& store) {
  if (store.file().empty()) return;
  std::error_code none;
  if (!fs::exists(fs::symlink_status(store.file(), none))) return;  // nothing saved yet
  engine::Result<std::string> file =
      engine::readBoundedFile(store.file(), kMaxCarriedStoreBytes, engine::Links::Refuse);
  const fs::path log = store.file().string() + "-wal";
  engine::Result<std::string> wal =
      fs::exists(fs::symlink_status(log, none))
          ? engine::readBoundedFile(log, kMaxCarriedStoreBytes, engine::Links::Refuse)
          : engine::Result<std::string>(std::string());
  if (!file || !wal) {
    engine::Log::warning((file ? log : store.file()).string() + ": " +
                         (file ? wal.error() : file.error()) +
                         "; the replay of this run starts from an empty store");
    return;
  }
  header.store = std::move(file).value();
  header.storeWal = std::move(wal).value();
}

int Game::State::setup() {
  data = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
  fs::create_directories(data, ec);
  if (ec || !fs::is_directory(data)) return fail(data.string() + ": cannot create the data folder");
  std::string lockError;
  switch (folderLock.lock(data, &lockError)) {
    case engine::FolderLock::Result::Locked:
      break;
    case engine::FolderLock::Result::Busy:
      return fail(data.string() +
                  ": the game is already running with this data folder (--data-dir DIR starts "
                  "another game with its own progress)");
    case engine::FolderLock::Result::Failed:
      engine::Log::warning(data.string() + ": cannot lock the data folder (" + lockError +
                           "); another game on the same folder would not be noticed");
      break;
  }
  progressFile = data / "progress.db";
  for (const fs::path* output : {&o.record, &o.screenshot}) {
    if (!output->empty() && overwritesStore(*output, progressFile)) {
      return fail(output->string() + ": refusing to write over the progress store " +
                  progressFile.string() + " or a file kept beside it");
    }
  }

  // ---- what to start from ----
  replaying = !o.replay.empty();
  std::string error;
  if (replaying) {
    engine::Result<engine::Replay> read = engine::readReplay(o.replay);
    if (!read) return fail(read.error());
    replay = std::move(read).value();
  }

  // The bot plays from the courses scene; the store it is given there says which course.
  firstScene = o.autoplay ? 1 : o.scene;
  storeFile = progressFile;
  // The bot's coins, unlocks, analytics and replay are not the player's, unless its run stands
  // for a player's.
  const bool playersRun = !o.autoplay || o.keepProgress;
  if (!playersRun) storeFile.clear();
  if (replaying) {
    header = replay.header;
    if (!takeShapingArguments(header.options, o, error)) {
      return fail(o.replay.string() + ": header: " + error);
    }
    // Replays start from the progress they were recorded with and never touch the real one.
    if (header.store.empty()) {
      storeFile.clear();
    } else {
      fs::path dir = data / "replay-store";
      if (!clearForOwnFolder(dir))
        return fail(dir.string() + ": cannot make the replay's store folder");
      storeFile = dir / "progress.db";
      // The folder is the replays' scratch space: what an earlier one left (its store, a damaged
      // copy the store set aside) goes. Entries are removed, never what a link names.
      for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
      if (!writeBytes(storeFile, header.store) ||
          (!header.storeWal.empty() && !writeBytes(storeFile.string() + "-wal", header.storeWal))) {
        return fail(storeFile.string() + ": cannot write the replay's progress copy");
      }
    }
  } else {
    header.seed =
        o.seed ? *o.seed : std::random_device{}() ^ static_cast<uint64_t>(std::time(nullptr));
    header.frameTime = o.headless ? o.frameTime : 0.0f;
    header.options = shapingArguments(o);
    if (o.sceneFile.empty()) {
      header.scene = "index:" + std::to_string(firstScene);
    } else if (fs::path inContent = underContent(o.sceneFile); !inContent.empty()) {
      header.scene = inContent.generic_string();
    } else {
      // A replay may only open files of the content folder; anything else travels inside it.
      header.scene = fs::absolute(o.sceneFile).string();
      engine::Result<std::string> text = engine::readBoundedFile(o.sceneFile, kMaxSceneBytes);
      if (!text) return fail(o.sceneFile.string() + ": " + text.error());
      header.sceneText = std::move(text).value();
    }
  }
  engine::Random::seed(header.seed);

  eo.contentDir = contentDir();
  eo.storeFile = storeFile;
  engine::Result<std::vector<std::string>> buildList = readBuildList(eo.contentDir);
  if (!buildList) return fail(buildList.error());
  eo.buildList = std::move(buildList).value();
  engine = std::make_unique<engine::Engine>(eo);
  engine::Engine& e = *engine;
  if (!replaying) carryStore(e.store());
  if (o.offline) e.device().setReachability(engine::Device::Reachability::NotReachable);
  const AppSettings app = appSettings(eo.contentDir);
  if (!app.packageId.empty()) e.device().packageId = app.packageId;
  if (!o.crossPromotionUrl.empty() || o.developer) {
    GameSettings settings = GameSettings::current();
    if (!o.crossPromotionUrl.empty()) settings.crossPromotionUrl = o.crossPromotionUrl;
    settings.developer = settings.developer || o.developer;
    GameSettings::setCurrent(std::move(settings));
  }

  ads =
      std::make_unique<engine::SimulatedAdSdk>(e, adNetworkSettings(eo.contentDir, o), header.seed);
  engine::AdSdk::install(ads.get());
  // Neither a replay nor the bot adds to the player's analytics (unless it plays as the player).
  if (!replaying && playersRun) {
    analytics = std::make_unique<engine::JsonLinesAnalytics>(data / "analytics.jsonl",
                                                             app.analyticsOnStartup);
  }
  engine::Analytics::install(analytics.get());
  uninstall.armed = true;

  engine::LocalGamesSettings games =
      engine::LocalGamesSettings::load(eo.contentDir / "settings.json");
  if (auto answer = engine::LocalGamesSettings::signInNamed(o.signIn)) games.signIn = *answer;
  e.setGames(std::make_unique<engine::LocalGamesService>(e, games));

  if (o.autoplay) autoplay = std::make_unique<Autoplay>(e, o.level, o.courses);

  scripted = !o.script.empty();
  if (scripted) {
    if (engine::Result<void> read = script.load(o.script); !read) return fail(read.error());
  }

  // ---- backends ----
  windowed = !o.headless;
  detach.e = &e;
  if (windowed) {
    window = std::make_unique<engine::SdlWindow>();
    engine::SdlWindow::Options wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.fullscreen = o.fullscreen;
    if (!window->open(wo, &error))
      return fail(error + " (try --headless, or SDL_VIDEODRIVER=offscreen)", kExitNoWindow);
    if (!replaying && !scripted && !autoplay) {
      // Links open in the desktop's browser only when a person plays.
      e.device().onOpenUrl = [](const std::string& url) { engine::openInBrowser(url); };
      sdlInput = std::make_unique<engine::SdlInput>();
      sdlInput->attach(e.device());
      e.input().setSource(sdlInput.get());
    }
    audio = std::make_unique<engine::MixerAudio>(e.contentDir());
    if (audio->open()) e.audio().setBackend(audio.get());
    renderer = std::make_unique<engine::GlRenderer>(e.contentDir());
    window->pumpEvents(e.input(), sdlInput.get());
  } else {
    renderer = std::make_unique<engine::NullRenderBackend>();
    e.input().setScreen(o.width, o.height);
  }
  e.setRenderBackend(renderer.get());
  if (o.notch > 0) e.input().setSafeAreaInsets({static_cast<float>(o.notch), 0, 0, 0});
  if (replaying) e.input().setSource(&replayInput);

  if (window) {
    window->onFocusLost = [this] {
      // A replay or a script must not depend on where the player's mouse went.
      if (replaying || scripted || autoplay) return;
      focusLost = true;
      pauseIfPlaying(*engine);
    };
    window->onScreenshotKey = [this] {
      fs::path dir = data / "screenshots";
      if (!clearForOwnFolder(dir)) return;
      pendingShots.push_back(dir / ("tiderun-" + timestamp() + "-" +
                                    std::to_string(engine->time().frameCount()) + ".png"));
    };
  }
  script.setHooks({[this](const fs::path& file, std::string& why) {
                     if (!renderer->canScreenshot(why)) return false;
                     pendingShots.push_back(file);
                     return true;
                   },
                   [this](const fs::path& file, std::string& why) {
                     if (!overwritesStore(file, progressFile)) return false;
                     why = "refusing to write over the progress store " + progressFile.string() +
                           " or a file kept beside it";
                     return true;
                   }});

  // ---- the first scene ----
  bool loaded;
  int index = o.sceneFile.empty() ? firstScene : -1;
  if (replaying) index = header.sceneIndex();
  if (replaying && !header.sceneText.empty()) {
    loaded = e.loadSceneText(header.sceneText, header.scene, &error);
  } else if (replaying && index < 0) {
    loaded = e.loadSceneFile(header.scene, &error);  // checked to lie under content/
  } else if (!o.sceneFile.empty() && !replaying) {
    loaded = e.loadSceneFile(fs::absolute(o.sceneFile), &error);
  } else {
    if (index < 0 || static_cast<size_t>(index) >= e.buildList().size()) {
      return fail("no scene " + std::to_string(index) + " in " +
                  (eo.contentDir / "build.json").string() + " (" +
                  std::to_string(e.buildList().size()) + " scenes)");
    }
    loaded = e.loadSceneFile(e.buildList()[static_cast<size_t>(index)], &error, index);
  }
  if (!loaded) return fail(error);
  showReadOnlyNotice();

  // ---- recording: the requested file and always the last run ----
  std::vector<fs::path> recordFiles;
  if (!o.record.empty()) recordFiles.push_back(o.record);
  fs::path lastRun = data / "last-run.replay";
  // The player's last run stays theirs: neither its own replay nor the bot overwrites it (unless
  // the bot plays as the player).
  if (!(replaying && fs::equivalent(o.replay, lastRun, ec)) && playersRun)
    recordFiles.push_back(lastRun);
  for (const fs::path& f : recordFiles) {
    if (f == lastRun && !clearForOwnFile(f)) continue;
    auto w = std::make_unique<engine::ReplayWriter>();
    if (!w->open(f, header, &error)) {
      if (f == o.record) return fail(error);
      engine::Log::warning(error);  // the automatic copy is a convenience, not a reason to stop
      continue;
    }
    writers.push_back(std::move(w));
  }
  last = Clock::now();
  return kExitOk;
}

bool Game::State::step() {
  if (over) return false;
  over = true;
  if (o.frames >= 0 && frame >= o.frames) return false;
  if (replaying && replayInput.finished()) return false;
  engine::Engine& e = *engine;
  if (window) {
    window->pumpEvents(e.input(), sdlInput.get());
    if (window->closeRequested()) return false;
  }
  if (e.device().quitRequested()) return false;

  float dt;
  Clock::time_point now = Clock::now();
  if (replaying) {
    dt = replayInput.nextDt();
    const engine::ReplayFrame& f = replay.frames[replayInput.position()];
    e.input().setScreen(f.screenWidth, f.screenHeight, f.dpi);
    if (f.focusLost) pauseIfPlaying(e);
  } else if (windowed && !autoplay) {
    dt = std::chrono::duration<float>(now - last).count();
  } else {
    dt = o.frameTime;
  }
  last = now;

  // A script looks at the game once it has run its first frame, as a person would.
  if (scripted && frame > 0) {
    if (!script.finished()) script.frame(e);
    // A screenshot asked for by the last line is taken when the next frame is drawn.
    if (script.finished() && pendingShots.empty()) return false;
  }

  if (autoplay) {
    if (!autoplay->frame()) return false;
    // The picture of an autoplay run is the ball in the boat.
    if (std::string why;
        autoplay->finishedThisFrame() && !o.screenshot.empty() && renderer->canScreenshot(why)) {
      pendingShots.push_back(o.screenshot);
      finishShot = true;
    }
  }

  engine::ReplayFrame record;
  record.dt = dt;
  record.screenWidth = e.input().screenWidth();
  record.screenHeight = e.input().screenHeight();
  record.dpi = e.input().dpi();
  record.focusLost = focusLost;
  focusLost = false;

  e.step(dt);
  ++frame;
  showReadOnlyNotice();

  record.input = e.input().state();
  for (auto& w : writers) w->add(record);

  if (window) {
    takeShots();
    window->swap();
    if (!firstDrawn) {
      firstDrawn = true;
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_processStart).count();
      char line[160];
      std::snprintf(line, sizeof line,
                    "first frame drawn %.1f ms after start (%s driver, vsync %s)", ms,
                    window->videoDriver().c_str(), window->vsync().c_str());
      engine::Log::info(line);
    }
    // The bot steps at the fixed frame time whatever the display does, so the window shows the
    // very run the headless check plays; paced to it unless a frame time was asked for.
    if (autoplay && !o.frameTimeGiven) {
      std::this_thread::sleep_until(now + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(o.frameTime)));
    }
  }
  over = false;
  return true;
}

int Game::State::finish() {
  engine::Engine& e = *engine;
  if (scripted && !script.failed()) script.frame(e);  // judge the last step

  // A bot run that never reached the boat is pictured where it stopped.
  if (!o.screenshot.empty() && !finishShot) {
    if (std::string why; renderer->canScreenshot(why)) {
      renderer->draw(e);
      pendingShots.push_back(o.screenshot);
      takeShots();
    } else {
      engine::Log::warning(o.screenshot.string() + ": screenshot skipped: " + why);
    }
  }
  for (auto& w : writers) {
    if (!w->close()) engine::Log::error("cannot finish writing a replay file");
  }

  char summary[256];
  std::snprintf(
      summary, sizeof summary, "tiderun: %lld frames, scene %s, %.3f s, seed %llu, state %016llx",
      static_cast<long long>(frame), e.activeSceneName().c_str(), e.time().realtimeSinceStartup(),
      static_cast<unsigned long long>(header.seed), static_cast<unsigned long long>(stateHash(e)));
  std::printf("%s\n", summary);
  std::fflush(stdout);

  if (autoplay) return autoplay->exitCode();
  if (scripted) {
    if (script.failed()) return fail(script.failure(), kExitScriptFailed);
    if (!script.finished()) {
      return fail("script " + o.script.string() + ": the run stopped before the script ended",
                  kExitScriptFailed);
    }
  }
  return kExitOk;
}

Game::Game(Options options) : m_state(std::make_unique<State>(std::move(options))) {}

Game::~Game() = default;

int Game::setup() {
  if (!m_state || m_ready) return kExitBadInput;
  int code = m_state->setup();
  if (code != kExitOk) {
    m_state.reset();
    return code;
  }
  m_ready = true;
  return kExitOk;
}

bool Game::frame() { return m_ready && m_state->step(); }

int Game::teardown() {
  if (!m_ready) return kExitBadInput;
  int code = m_state->finish();
  m_ready = false;
  m_state.reset();
  return code;
}

engine::Engine* Game::engine() { return m_ready && m_state ? m_state->engine.get() : nullptr; }

int runGame(const Options& options) {
  Game game(options);
  if (int code = game.setup(); code != kExitOk) return code;
  while (game.frame()) {
  }
  return game.teardown();
}
