// The simulated network's frequency cap on interstitial units, on the player's play clock, which
// the store keeps across runs. The clock is the engine's, stepped by the tests.
#include "platform/ads/AdFrequencyCap.h"
#include "platform/ads/AdOverlay.h"
#include "platform/ads/SimulatedAdSdk.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Ui.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using tiderun::test::SceneTestContext;

namespace {

// Plays short runs of a game against a simulated ad network and checks when an interstitial may
// come up. A GameRun pairs an engine with the simulated SDK, and its show() does a whole round:
// load, ask, look at the overlay, close. Time moves as the tests step the engine, so the seconds
// written in a test plus the 0.6 s of each load decide whether the cap holds an ad back. Runs on
// the same store file stand for restarts.
constexpr float kCapFrame = SceneTestContext::kFrame;

// Every load is filled and neither loads nor shows fail by chance, so a refused show in these
// tests comes from the cap.
engine::AdNetworkSettings capped(float newPlayer = 180, float spacing = 120) {
  engine::AdNetworkSettings s;
  s.fillRate = 1;
  s.loadFailureRate = 0;
  s.showFailureRate = 0;
  s.loadLatencySeconds = 0.5f;
  s.interstitialCap = {newPlayer, spacing};
  return s;
}

// An engine on a store file of its own (or in memory) with the simulated SDK; one run of the game.
struct GameRun {
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::SimulatedAdSdk> sdk;  // goes before the engine

  explicit GameRun(const std::filesystem::path& store = {},
                   engine::AdNetworkSettings settings = capped()) {
    engine::EngineOptions o;
    o.contentDir = SceneTestContext::contentDirectory();
    o.storeFile = store;
    engine = std::make_unique<engine::Engine>(o);
    sdk = std::make_unique<engine::SimulatedAdSdk>(*engine, settings, 11);
  }
  ~GameRun() {
    sdk.reset();
    engine.reset();
  }
  void play(float seconds) { engine->stepSeconds(seconds, kCapFrame); }
  // Looks one level deep, at the direct children of objects named AdOverlay; null when there is no
  // overlay or no such child.
  engine::GameObject* overlayPart(const std::string& name) {
    for (const auto& o : engine->objects()) {
      if (o->name != "AdOverlay") continue;
      for (engine::Transform* c : o->transform().children()) {
        if (c->gameObject().name == name) return &c->gameObject();
      }
    }
    return nullptr;
  }
  bool interstitialOnScreen() {
    engine::GameObject* g = overlayPart("Interstitial");
    return g && g->activeSelf();
  }
  // Loads `unit`, asks to show it, and closes it again if it came up; true when it came up. The
  // load takes half a second of play.
  bool show(const std::string& unit) {
    auto ad = sdk->createInterstitialAd(unit);
    std::atomic<int> opened{0};
    ad->OnAdOpening.connect([&](engine::AdObject&, const engine::AdEventArgs&) { ++opened; });
    ad->loadAd({});
    // Just over the 0.5 s load latency, so the ad is ready when asked for. After 170 s of play the
    // request therefore comes at 170.6 s.
    play(0.6f);
    EXPECT_TRUE(ad->isLoaded()) << unit;
    ad->show();
    play(kCapFrame);
    const bool shown = interstitialOnScreen();
    EXPECT_EQ(opened.load(), shown ? 1 : 0) << "a refused show raises nothing";
    EXPECT_FALSE(ad->isLoaded()) << "a refused show uses the ad up, as a failed one does";
    // An ad left open would still be on screen at the next show(), which would then report a
    // refused unit as shown.
    if (shown) {
      for (engine::Transform* c : overlayPart("Interstitial")->transform().children()) {
        if (c->gameObject().name == "Close")
          c->gameObject().getComponent<engine::Button>()->click();
      }
      play(kCapFrame);
    }
    return shown;
  }
};

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "adcap-XXXXXX").string();
    // mkdtemp writes the unique suffix over the X's in place, so it needs the string's own
    // writable buffer.
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

TEST(AdFrequencyCap, NoInterstitialInANewPlayersFirstMinutesOfPlay) {
  GameRun run;
  engine::LogCapture log;
  run.play(170);
  EXPECT_FALSE(run.show("inter-a"));
  EXPECT_TRUE(
      log.contains("ad network: interstitial inter-a not shown, frequency cap: a new "
                   "player (170.6 s of play, none before 180.0 s)"));
  EXPECT_EQ(run.engine->time().timeScale(), 1) << "the game goes on";
  // The refused try left the clock at about 170.6 s; 10 s more and the next load bring the request
  // to about 181.2 s, past the 180 s limit.
  run.play(10);
  EXPECT_TRUE(run.show("inter-a"));
}

TEST(AdFrequencyCap, EachUnitIsSpacedOnItsOwn) {
  GameRun run;
  run.play(180);
  ASSERT_TRUE(run.show("inter-a"));  // at 180.6 s of play
  run.play(60);
  EXPECT_FALSE(run.show("inter-a")) << "a minute after its last show";
  EXPECT_TRUE(run.show("inter-b")) << "another unit has its own count";
  run.play(58);  // 119.9 s after inter-a came up, when this load has taken its half second
  EXPECT_FALSE(run.show("inter-a"));
  // With this second and the 0.6 s of the next load, inter-a's last show is about 121.5 s back.
  run.play(1);
  EXPECT_TRUE(run.show("inter-a"));
  // inter-b came up about 61 s after inter-a, so its own last show is only about 61 s back.
  EXPECT_FALSE(run.show("inter-b")) << "its own two minutes are not up";
}

TEST(AdFrequencyCap, TheCapOffShowsEveryTime) {
  GameRun run({}, capped(0, 0));
  EXPECT_TRUE(run.show("inter-a"));
  EXPECT_TRUE(run.show("inter-a"));
}

TEST(AdFrequencyCap, PlayTimeAndLastShowsOutliveARestart) {
  // Declared before the runs, so the store file outlives each of them and goes after the last has
  // closed it.
  TempFolder dir;
  const auto store = dir.path / "progress.db";
  {
    GameRun first(store);
    first.play(100);
    EXPECT_FALSE(first.show("inter-a"));
  }  // 100.6 s of play, written as the run ends
  {
    GameRun second(store);
    EXPECT_FALSE(second.show("inter-a")) << "a fresh start is no reason for an ad";
    // 100.6 s from the first run, 0.6 s for the refused try and these 79 s make about 180.2 s; the
    // next load takes the request to about 180.8 s.
    second.play(79);  // past 180 s
    EXPECT_TRUE(second.show("inter-a"));
  }
  {
    GameRun third(store);
    EXPECT_FALSE(third.show("inter-a")) << "its spacing carries over too";
    EXPECT_TRUE(third.show("inter-b"));
    third.play(120);
    EXPECT_TRUE(third.show("inter-a"));
  }
}

TEST(AdFrequencyCap, ThePlayClockIsWrittenAsTheGameRunsNotOnlyAtTheEnd) {
  GameRun run;
  run.sdk->createInterstitialAd("inter-a")->loadAd({});  // the network runs from here on
  run.play(25);
  // Read while the engine is still alive, so the value cannot come from the write at the end of a
  // run. It may lag by up to one save interval.
  const float written = run.engine->store().getFloat(engine::AdFrequencyCap::kPlayKey);
  EXPECT_GE(written, 25 - engine::AdFrequencyCap::kSaveEverySeconds);
  EXPECT_LE(written, 25.1f);
}

TEST(AdFrequencyCap, ADamagedStoredTimeIsLoggedAndCountsAsNone) {
  for (float bad : {-5.0f, 1e30f}) {
    TempFolder dir;
    const auto store = dir.path / "progress.db";
    {
      // This store is closed at the end of the block, before the run opens the same file.
      engine::KeyValueStore kv(store);
      kv.setFloat(engine::AdFrequencyCap::kPlayKey, bad);
      kv.setFloat(std::string(engine::AdFrequencyCap::kShownPrefix) + "inter-a", bad);
    }
    engine::LogCapture log;
    GameRun run(store);
    EXPECT_TRUE(log.contains("ad network: stored adNetwork.playSeconds is not a time of play"));
    EXPECT_FALSE(run.show("inter-a")) << "a new player again";
    // The clock restarted from zero, so the first request came at 0.6 s and the next one comes at
    // about 181.2 s.
    run.play(180);
    EXPECT_TRUE(run.show("inter-a")) << "the damaged last show holds nothing back";
    EXPECT_TRUE(log.contains("ad network: stored adNetwork.shown.inter-a is not a time of play"));
  }
}

}  // namespace

namespace {

// Each limit falls back by itself: with spacingSeconds at -1 the 60 beside it is kept and the
// spacing becomes 120. A cap that is not an object loses both limits with one warning, while an
// absent cap gives the defaults silently.
TEST(AdFrequencyCap, SettingsComeFromTheSettingsFileAndABadValueKeepsItsDefault) {
  struct Case {
    const char* json;
    float newPlayer, spacing;
    const char* logged;  // "" for nothing
  } cases[] = {
      {R"({"adNetwork": {"interstitialCap": {"newPlayerSeconds": 60, "spacingSeconds": 30}}})", 60,
       30, ""},
      {R"({"adNetwork": {"interstitialCap": {"newPlayerSeconds": 60, "spacingSeconds": -1}}})", 60,
       120, "s.json: adNetwork.interstitialCap.spacingSeconds: expected a number from 0"},
      {R"({"adNetwork": {"interstitialCap": "often"}})", 180, 120,
       "s.json: adNetwork.interstitialCap: expected an object; using the default cap"},
      {R"({"adNetwork": {}})", 180, 120, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    engine::LogCapture log;
    const engine::AdNetworkSettings s = engine::AdNetworkSettings::fromJson(c.json, "s.json");
    EXPECT_EQ(s.interstitialCap.newPlayerSeconds, c.newPlayer);
    EXPECT_EQ(s.interstitialCap.spacingSeconds, c.spacing);
    if (*c.logged) {
      EXPECT_EQ(log.linesAt(engine::LogLevel::Warning).size(), 1u);
      EXPECT_TRUE(log.contains(c.logged));
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
  const engine::AdNetworkSettings shipped = engine::AdNetworkSettings::load(
      (SceneTestContext::contentDirectory() / "settings.json").string());
  EXPECT_EQ(shipped.interstitialCap.newPlayerSeconds, 180);
  EXPECT_EQ(shipped.interstitialCap.spacingSeconds, 120);
}

}  // namespace
