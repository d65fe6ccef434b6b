// The ad SDK stand-in on its own: answers after the latency of the engine's real-time clock,
// events on the SDK's own thread, the outcomes its settings ask for, and the overlay.
#include "platform/ads/AdOverlay.h"
#include "platform/ads/SimulatedAdSdk.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using tiderun::test::SceneTestContext;

namespace {

// The test context's own frame length. stepSeconds() divides by it, so waits given in seconds
// become whole frames of that size.
constexpr float kAdFrame = tiderun::test::SceneTestContext::kFrame;

// The defaults fill each request and fail neither loads nor shows, so a test names just the rate
// it changes. The waits in the tests are built on the one-second latency and the two-second video:
// 0.96 s falls before an answer, 1.1 s after it.
engine::AdNetworkSettings settings(float fill = 1, float failure = 0, float showFailure = 0) {
  engine::AdNetworkSettings s;
  s.fillRate = fill;
  s.loadFailureRate = failure;
  s.showFailureRate = showFailure;
  s.loadLatencySeconds = 1;
  s.rewardedSeconds = 2;
  s.interstitialCap = {0, 0};  // the cap has tests of its own
  return s;
}

// What one ad object reported, written from the SDK's thread.
struct Seen {
  // Guards both lists, because the SDK's thread appends while the test's thread reads.
  std::mutex mutex;
  std::vector<std::string> events;
  // Filled in step with events, so threads[i] is the thread that reported events[i].
  std::vector<std::thread::id> threads;
  void add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
    threads.push_back(std::this_thread::get_id());
  }
  // Returns a copy made under the lock, so a comparison works on a fixed snapshot even if another
  // event arrives meanwhile.
  std::vector<std::string> list() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

// Turns each event into a short string, so a test can compare a whole history, order included, in
// one assertion. The handlers hold a reference to seen, which must stay alive as long as the ad
// can still report.
void watch(engine::RewardedAd& ad, Seen& seen) {
  ad.OnAdLoaded.connect([&](engine::AdObject&, const engine::AdEventArgs&) { seen.add("loaded"); });
  ad.OnAdFailedToLoad.connect([&](engine::AdObject&, const engine::AdFailedToLoadEventArgs& a) {
    seen.add("failed: " + a.message);
  });
  ad.OnAdOpening.connect(
      [&](engine::AdObject&, const engine::AdEventArgs&) { seen.add("opening"); });
  ad.OnAdFailedToShow.connect(
      [&](engine::AdObject&, const engine::AdErrorEventArgs&) { seen.add("failed to show"); });
  ad.OnUserEarnedReward.connect(
      [&](engine::AdObject&, const engine::Reward& r) { seen.add("reward " + r.type); });
  ad.OnAdClosed.connect([&](engine::AdObject&, const engine::AdEventArgs&) { seen.add("closed"); });
}

// ctx is declared before sdk because members are destroyed in reverse order: the SDK is built on
// the context's engine and has to go first.
struct SdkWorld {
  SceneTestContext ctx;
  std::unique_ptr<engine::SimulatedAdSdk> sdk;
  explicit SdkWorld(engine::AdNetworkSettings s = settings(), uint64_t seed = 3) {
    sdk = std::make_unique<engine::SimulatedAdSdk>(ctx.engine(), s, seed);
  }
  // Adding 0.5 before the cast rounds to the nearest frame. Without it a quotient that lands on
  // 47.999 through float error would be cut to 47, and the wait would end a frame early.
  void stepSeconds(float s) {
    ctx.engine().stepFrames(static_cast<int>(s / kAdFrame + 0.5f), kAdFrame);
  }
  // Tests ask for parts that are switched off too, so the lookup has to reach inactive objects.
  engine::GameObject* part(const std::string& name) { return ctx.object("AdOverlay/" + name); }
};

TEST(SimulatedAdSdk, AnswersAfterTheLatencyOnTheSdksOwnThread) {
  SdkWorld w;
  auto ad = w.sdk->createRewardedAd("unit");
  Seen seen;
  watch(*ad, seen);
  ad->loadAd(engine::AdRequestBuilder().addKeyword("game").build());
  // Just short of the 1 s latency; the 0.06 s added below makes 1.02 s, which pins the answer
  // between the two steps.
  w.stepSeconds(0.96f);
  EXPECT_TRUE(seen.list().empty());
  EXPECT_FALSE(ad->isLoaded());
  w.stepSeconds(0.06f);
  ASSERT_EQ(seen.list(), std::vector<std::string>{"loaded"});
  EXPECT_TRUE(ad->isLoaded());
  EXPECT_NE(seen.threads[0], std::this_thread::get_id());
  ASSERT_EQ(w.sdk->loads().size(), 1u);
  EXPECT_EQ(w.sdk->loads()[0].format, "rewarded");
  EXPECT_TRUE(w.sdk->loads()[0].request.hasKeyword("game"));
}

TEST(SimulatedAdSdk, SettingsDecideTheAnswer) {
  struct Case {
    const char* name;
    engine::AdNetworkSettings s;
    bool offline;
    bool deviceOffline;
    const char* event;
  };
  // Each row departs from the defaults in one way. The third keeps the fill rate at 1 beside a
  // failure rate of 1 and expects the network error, so a failure outranks a fill. The last two
  // reach the same message by different switches, one in the settings and one on the device.
  const Case cases[] = {
      {"filled", settings(), false, false, "loaded"},
      {"no fill", settings(0), false, false, "failed: No fill"},
      {"load failure", settings(1, 1), false, false,
       "failed: Network error: the ad server did not"},
      {"ad servers offline", settings(), true, false,
       "failed: Network error: the ad server cannot"},
      {"device offline", settings(), false, true, "failed: Network error: the ad server cannot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::AdNetworkSettings s = c.s;
    s.offline = c.offline;
    SdkWorld w(s);
    if (c.deviceOffline) {
      w.ctx.engine().device().setReachability(engine::Device::Reachability::NotReachable);
    }
    auto ad = w.sdk->createRewardedAd("unit");
    Seen seen;
    watch(*ad, seen);
    ad->loadAd({});
    w.stepSeconds(1.1f);
    ASSERT_EQ(seen.list().size(), 1u);
    // rfind with start 0 can match only at the beginning, so this is a prefix test; the table
    // holds just the opening words of the longer messages.
    EXPECT_EQ(seen.list()[0].rfind(c.event, 0), 0u) << seen.list()[0];
  }
}

TEST(SimulatedAdSdk, TheSameSeedGivesTheSameAnswers) {
  auto outcomes = [](uint64_t seed) {
    SdkWorld w(settings(0.5f, 0.2f), seed);
    std::vector<std::shared_ptr<engine::RewardedAd>> ads;
    Seen seen;
    // Loads start 0.1 s apart but take 1 s to answer, so about ten are pending at a time. One Seen
    // collects them all, which makes the order of the answers part of the comparison.
    for (int i = 0; i < 24; ++i) {
      ads.push_back(w.sdk->createRewardedAd("unit"));
      watch(*ads.back(), seen);
      ads.back()->loadAd({});
      w.stepSeconds(0.1f);
    }
    w.stepSeconds(1.1f);
    return seen.list();
  };
  std::vector<std::string> a = outcomes(11);
  EXPECT_EQ(a.size(), 24u);
  EXPECT_EQ(a, outcomes(11));
  // Equal lists would prove little if each load ended the same way, so the seed must give a mix:
  // some loaded, but not all 24.
  EXPECT_NE(std::count(a.begin(), a.end(), "loaded"), 0);
  EXPECT_NE(std::count(a.begin(), a.end(), "loaded"), 24);
}

TEST(SimulatedAdSdk, ARewardedVideoPaysOnlyWhenWatchedToTheEnd) {
  for (bool watchedToTheEnd : {true, false}) {
    SCOPED_TRACE(watchedToTheEnd ? "watched" : "closed early");
    SdkWorld w;
    auto ad = w.sdk->createRewardedAd("unit");
    Seen seen;
    watch(*ad, seen);
    ad->loadAd({});
    w.stepSeconds(1.1f);
    ad->show();
    EXPECT_FALSE(ad->isLoaded()) << "a video plays once";
    auto* countdown = w.part("Rewarded/Countdown")->getComponent<engine::Text>();
    // The video lasts 2 s. At 0.1 s, 1.9 s are left and the text says 2. A further 2.0 s passes
    // the end; a further 1.0 s stops at 1.1 s, with 0.9 s left and the text at 1.
    w.stepSeconds(0.1f);
    EXPECT_EQ(countdown->text, "Reward in 2");
    w.stepSeconds(watchedToTheEnd ? 2.0f : 1.0f);
    EXPECT_EQ(countdown->text, watchedToTheEnd ? "Reward earned" : "Reward in 1");
    // The overlay's own close button, as a player presses it.
    w.part("Rewarded/Close")->getComponent<engine::Button>()->click();
    w.stepSeconds(0.1f);
    EXPECT_FALSE(w.part("Rewarded")->activeSelf());
    std::vector<std::string> expected = {"loaded", "opening"};
    if (watchedToTheEnd) expected.push_back("reward coins");
    expected.push_back("closed");
    EXPECT_EQ(seen.list(), expected);
  }
}

TEST(SimulatedAdSdk, AShowThatFailsOrHasNoVideoSaysSoAndShowsNothing) {
  // Loads are certain to succeed and shows certain to fail, so the second failure below can come
  // only from the show itself.
  SdkWorld w(settings(1, 0, 1));
  auto ad = w.sdk->createRewardedAd("unit");
  Seen seen;
  watch(*ad, seen);
  ad->show();  // nothing loaded
  ad->loadAd({});
  w.stepSeconds(1.1f);
  ad->show();  // loaded, but the show fails
  w.stepSeconds(0.1f);
  EXPECT_EQ(seen.list(), (std::vector<std::string>{"failed to show", "loaded", "failed to show"}));
  EXPECT_FALSE(w.part("Rewarded")->activeSelf());
}

TEST(SimulatedAdSdk, TheBannerStripFollowsItsLoadShowHideAndDestroy) {
  SdkWorld w;
  auto banner =
      w.sdk->createBannerView("top", engine::AdSize::SmartBanner, engine::AdPosition::Top);
  banner->loadAd({});
  w.stepSeconds(0.5f);
  EXPECT_FALSE(w.part("Banner")->activeSelf()) << "not before it has loaded";
  // Now 1.1 s after the request. show() has not been called: a banner appears by itself once it
  // has loaded.
  w.stepSeconds(0.6f);
  EXPECT_TRUE(w.part("Banner")->activeSelf());
  auto* strip = w.part("Banner")->getComponent<engine::RectTransform>();
  EXPECT_EQ(strip->anchorMin, engine::Vec2(0, 1));
  EXPECT_EQ(strip->anchorMax, engine::Vec2(1, 1));
  EXPECT_EQ(w.ctx.object("AdOverlay")->getComponent<engine::Canvas>()->sortingOrder,
            engine::AdOverlay::kSortingOrder);
  banner->hide();
  w.stepSeconds(0.1f);
  EXPECT_FALSE(w.part("Banner")->activeSelf());
  banner->show();
  w.stepSeconds(0.1f);
  EXPECT_TRUE(w.part("Banner")->activeSelf());
  banner->destroy();
  w.stepSeconds(0.1f);
  EXPECT_FALSE(w.part("Banner")->activeSelf());
}

TEST(SimulatedAdSdk, AShownBannerHoldsItsStripOutOfTheSafeAreaClearOfANotch) {
  SdkWorld w;
  engine::Input& input = w.ctx.engine().input();
  input.setScreen(2340, 1080);
  input.setSafeAreaInsets({80, 0, 0, 0});
  // Taken before the banner loads, as the baseline to which the safe area must return.
  const engine::Rect device = input.safeArea();
  auto banner =
      w.sdk->createBannerView("top", engine::AdSize::SmartBanner, engine::AdPosition::Top);
  banner->loadAd({});
  w.stepSeconds(1.2f);
  ASSERT_TRUE(w.part("Banner")->activeSelf());
  // The banner height is in canvas units; the canvas scale for this screen turns it into the
  // pixels that the safe area is measured in.
  const float scale = w.ctx.object("AdOverlay")
                          ->getComponent<engine::Canvas>()
                          ->scaleFactor(engine::Vec2(2340, 1080));
  const float strip = engine::AdOverlay::kBannerHeight * scale;
  // The notch takes 80 from the left, leaving 2260 of 2340. The strip comes off the top, and since
  // y grows upwards only the height shrinks while y stays 0.
  EXPECT_EQ(input.safeArea(), (engine::Rect{80, 0, 2260, 1080 - strip}));
  EXPECT_EQ(input.deviceSafeArea(), device);
  auto* rt = w.part("Banner")->getComponent<engine::RectTransform>();
  EXPECT_FLOAT_EQ(rt->anchorMin.x, 80.0f / 2340.0f) << "clear of the notch";
  EXPECT_FLOAT_EQ(rt->anchorMax.x, 1.0f);
  // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
  // types, so without it the braced list would have no common element type.
  for (auto leave :
       {+[](engine::BannerView& b) { b.hide(); }, +[](engine::BannerView& b) { b.destroy(); }}) {
    banner->show();
    w.stepSeconds(0.1f);
    EXPECT_LT(input.safeArea().height, 1080.0f);
    leave(*banner);
    w.stepSeconds(0.1f);
    EXPECT_EQ(input.safeArea(), device) << "the strip comes back once the banner goes";
  }
}

TEST(SimulatedAdSdk, AnInterstitialCoversTheScreenUntilClosedAndPausesTheGame) {
  SdkWorld w;
  w.sdk->setAppPauseOnBackground(true);
  auto ad = w.sdk->createInterstitialAd("inter");
  // Atomic because the handler runs on the SDK's thread while the test reads the count on its own.
  std::atomic<int> closed{0};
  ad->OnAdClosed.connect([&](engine::AdObject&, const engine::AdEventArgs&) { ++closed; });
  ad->loadAd({});
  w.stepSeconds(1.1f);
  ASSERT_TRUE(ad->isLoaded());
  ad->show();
  EXPECT_TRUE(w.part("Interstitial")->activeSelf());
  // Checked with no step after show(), so the pause has to take hold within the call itself.
  EXPECT_EQ(w.ctx.engine().time().timeScale(), 0);
  w.stepSeconds(5);
  EXPECT_TRUE(w.part("Interstitial")->activeSelf()) << "only the player closes it";
  w.part("Interstitial/Close")->getComponent<engine::Button>()->click();
  w.stepSeconds(0.1f);
  EXPECT_FALSE(w.part("Interstitial")->activeSelf());
  EXPECT_EQ(w.ctx.engine().time().timeScale(), 1);
  EXPECT_EQ(closed.load(), 1);
}

}  // namespace
