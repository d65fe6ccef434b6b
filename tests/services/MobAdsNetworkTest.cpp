/*
 * Drives the ad manager through its whole life against a simulated ad SDK that records the load
 * requests it receives. A typical test builds an AdWorld, creates a manager, initialises it and
 * steps time until the SDK has answered, then compares the requested ids, what is on screen and
 * the log. The SDK raises its events on a thread of its own and the manager handles them on the
 * game thread in a later frame, so tests step frames before they check a result. The manager
 * instance, the banner and the rewarded video are static, and consent is read from the store under
 * "ConsentSet", so each case starts with a fresh AdWorld.
 */
#include "gameplay/GameSettings.h"
#include "platform/ui/Ui.h"
#include "services/AdCommands.h"
#include "tests/services/AdWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace services_test;

namespace {

// ---- start-up and initialisation ----

TEST(AdManagerStartUp, FirstManagerStaysAndSurvivesASceneLoadALaterOneGoes) {
  AdWorld w;
  // The reference stays usable after the scene load below because the first manager survives it.
  MobAdsNetwork& first = w.manager();
  engine::LogCapture log;
  w.step();
  EXPECT_EQ(MobAdsNetwork::instance(), &first);
  EXPECT_EQ(AdCommands::rewardedVideoProvider(), &first);
  ASSERT_TRUE(w.ctx.loadText(R"({"name": "next", "objects": [{"name": "Other"}]})"));
  // Created after the load, so the newcomer meets a manager left over from an earlier scene rather
  // than one that was built next to it.
  w.manager({}, "Duplicate");
  w.step();
  EXPECT_EQ(MobAdsNetwork::instance(), &first);
  EXPECT_EQ(w.ctx.object("Duplicate"), nullptr);
  // The new scene contains only "Other", so finding "Ads" means the first manager's object was
  // carried over.
  EXPECT_NE(w.ctx.object("Ads"), nullptr);
}

TEST(AdManagerStartUp, LogsThePackageNameOrAsksForOne) {
  for (const char* name : {"com.tiderun.game", ""}) {
    AdWorld w;
    engine::LogCapture log;
    w.manager([&](MobAdsNetwork& m) { m.PackageName = name; });
    w.step();
    // Tests the first character, which is the terminating zero for the empty name, so the second
    // case takes the other branch.
    if (*name) {
      EXPECT_EQ(log.count("Package Name IS :com.tiderun.game"), 1u);
    } else {
      EXPECT_EQ(log.count("Enter a valid package name in inspector view!"), 1u);
    }
  }
}

// The ad units come from content/settings.json when the game starts: a scene that names none
// gets the build's, one that names its own keeps them, and settings that name none leave the
// sample placeholders.
TEST(AdManagerStartUp, TakesTheBuildsAdUnitsInPlaceOfTheSamplePlaceholders) {
  const GameSettings shipped =
      GameSettings::load(tiderun::test::SceneTestContext::contentDirectory() / "settings.json");
  struct Case {
    const char* name;
    GameSettings build;
    // Text spliced into the component's JSON directly after its type, so it has to begin with a
    // comma or be empty.
    const char* sceneFields;
    std::vector<std::string> banner, interstitial, rewarded;  // the first load of each
  } cases[] = {
      {"scene names none",
       shipped,
       "",
       {"tiderun-banner-top"},
       {"tiderun-interstitial-a"},
       {"tiderun-rewarded-continue"}},
      {"scene names its own",
       shipped,
       R"(, "BannerID": "b", "InterstitialIds": ["i0", "i1"], "RewardedVideoId": "r")",
       {"b"},
       {"i0"},
       {"r"}},
      {"settings name none",
       GameSettings{},
       "",
       {MobAdsNetwork::kSampleBannerId},
       {MobAdsNetwork::kSampleInterstitialId},
       {MobAdsNetwork::kSampleRewardedId}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdWorld w;  // starts from the settings of the file; the case's replace them
    // The order matters: building the AdWorld loads the settings file, so the case's settings must
    // come after it, and they must be in place before the scene creates the manager.
    GameSettings::setCurrent(c.build);
    w.store().setInt("ConsentSet", 1);
    ASSERT_TRUE(w.ctx.loadText(std::string(R"({"name": "s", "objects": [{"name": "Ads",
        "components": [{"type": "MobAdsNetwork")") +
                               c.sceneFields + "}]}]}"));
    MobAdsNetwork* m = MobAdsNetwork::instance();
    ASSERT_NE(m, nullptr);
    m->InitializeAds();
    // Long enough for the initialisation to be answered and the first loads to finish. Each format
    // has then asked for one id only, so the scene's second interstitial "i1" does not appear yet.
    w.stepSeconds(1.2f);
    EXPECT_EQ(w.loadsOf("banner"), c.banner);
    EXPECT_EQ(w.loadsOf("interstitial"), c.interstitial);
    EXPECT_EQ(w.loadsOf("rewarded"), c.rewarded);
  }
  EXPECT_EQ(shipped.adInterstitialIds,
            (std::vector<std::string>{"tiderun-interstitial-a", "tiderun-interstitial-b",
                                      "tiderun-interstitial-c"}));
}

TEST(AdInitialisation, OfflineKeepsOneRetryPendingAndInitialisesOnceTheNetworkIsBack) {
  AdWorld w;
  w.setOnline(false);
  MobAdsNetwork& m = w.manager();
  m.InitializeAds();
  EXPECT_TRUE(m.initializedCalled);
  m.InitializeAds();  // a second "initialize" while the retry waits adds none
  // The retry waits five seconds. At 4.9 nothing has run, and at 5.1 the first retry has found the
  // network down and begun a new wait, which ends at about ten seconds.
  w.stepSeconds(4.9f);
  EXPECT_EQ(w.sdk->initializeCalls(), 0);
  w.stepSeconds(0.2f);  // the retry runs, finds the network still down and waits again
  EXPECT_EQ(w.sdk->initializeCalls(), 0);
  EXPECT_TRUE(m.initializedCalled);
  w.setOnline(true);
  w.stepSeconds(5.0f);
  // The steps add up to 10.1 seconds, just past the second retry. Exactly one call also shows that
  // the repeated InitializeAds() did not leave a second retry running.
  EXPECT_EQ(w.sdk->initializeCalls(), 1);
  // The flag stands for a pending retry, so it clears when the SDK is called, while initialized
  // turns true only once the SDK has answered.
  EXPECT_FALSE(m.initializedCalled);
  w.stepSeconds(0.6f);
  EXPECT_TRUE(m.initialized);
  EXPECT_EQ(m.interstitialCounter, 0);
  EXPECT_EQ(w.loadsOf("interstitial"), std::vector<std::string>{"inter-0"});
  EXPECT_EQ(w.loadsOf("banner"), std::vector<std::string>{"banner-top"});
  EXPECT_EQ(w.loadsOf("rewarded"), std::vector<std::string>{"rewarded-0"});
  // Retries wait in real time: a pause does not hold them up.
}

TEST(AdInitialisation, RetryRunsOnRealTimeWhileTheGameIsPaused) {
  AdWorld w;
  w.setOnline(false);
  MobAdsNetwork& m = w.manager();
  m.InitializeAds();
  // The network is back at once, but the retry already waiting still takes its five seconds. Those
  // pass although the time scale is 0.
  w.setOnline(true);
  w.eng().time().setTimeScale(0);
  w.stepSeconds(5.1f);
  EXPECT_EQ(w.sdk->initializeCalls(), 1);
  EXPECT_FALSE(m.initialized);  // the answer comes one latency later
  w.stepSeconds(0.6f);
  EXPECT_TRUE(m.initialized);
}

struct ConsentCase {
  const char* name;
  int consentSet;  // -1: the key is missing
  // False when no answer was ever stored. The SDK then keeps its untouched values, and the empty
  // consentString tells this apart from a refusal, which passes on "0".
  bool partnersTold;
  bool flag;
  const char* consentString;
  const char* npa;  // the request's "npa" extra, "" for none
};

TEST(AdConsent, PartnersAndEveryRequestFollowTheStoredConsent) {
  for (const ConsentCase& c : {ConsentCase{"accepted", 1, true, true, "1", ""},
                               ConsentCase{"refused", 0, true, false, "0", "1"},
                               ConsentCase{"never asked", -1, false, false, "", "1"}}) {
    SCOPED_TRACE(c.name);
    AdWorld w;
    // The "never asked" case writes nothing, because a missing key is a state of its own and
    // storing -1 would not test it.
    if (c.consentSet >= 0) w.store().setInt("ConsentSet", c.consentSet);
    MobAdsNetwork& m = w.manager();
    m.InitializeAds();
    const engine::MediationConsent& told = w.sdk->consent();
    EXPECT_EQ(told.restrictDataCollection, c.partnersTold && c.flag);
    EXPECT_EQ(told.hasUserConsent, c.partnersTold && c.flag);
    EXPECT_EQ(told.consentMetadata, c.partnersTold && c.flag);
    EXPECT_EQ(told.consentRequired, c.partnersTold && c.flag);
    EXPECT_EQ(told.consentString, c.consentString);
    EXPECT_TRUE(w.sdk->appPauseOnBackground());
    w.stepSeconds(0.6f);
    // One request each for the banner, the interstitial and the rewarded video, so the loop below
    // covers the three formats.
    ASSERT_EQ(w.sdk->loads().size(), 3u);
    for (const auto& load : w.sdk->loads()) {
      EXPECT_TRUE(load.request.hasKeyword("game")) << load.format;
      EXPECT_EQ(load.request.extra("npa"), c.npa) << load.format;
      // Counting the extras catches an "npa" sent with an empty value, which the comparison above
      // could not tell from one that was left out.
      EXPECT_EQ(load.request.extras.size(), *c.npa ? 1u : 0u) << load.format;
    }
    // Consent is read at each load: accepting later drops the extra from the next request.
    w.store().setInt("ConsentSet", 1);
    EXPECT_EQ(m.CreateAdRequest().extra("npa"), "");
  }
}

// ---- banner ----

TEST(AdBanner, BeforeInitialisationOnlyTheWantedStateIsKept) {
  AdWorld w;
  MobAdsNetwork& m = w.manager();
  m.showBanner();  // "No" on the exit question before the policy was accepted
  w.stepSeconds(1);
  EXPECT_TRUE(w.sdk->loads().empty()) << "no ad is requested before initialisation";
  // No banner object exists yet. showBanner() and HideBanner() only store the wanted state, which
  // the manager applies when the banner loads after initialisation.
  EXPECT_EQ(MobAdsNetwork::bannerView, nullptr);
  EXPECT_EQ(m.statusOfBanner, BannerStatus::Show);
  m.HideBanner();
  EXPECT_EQ(m.statusOfBanner, BannerStatus::Hide);
  EXPECT_TRUE(w.sdk->loads().empty());
}

// If the banner is hidden before initialisation it is still requested, but it stays off the screen
// when it arrives. Showing it later needs no second request.
TEST(AdBanner, LoadsWithInitialisationAndFollowsTheWantedState) {
  struct Case {
    bool hideFirst;
    bool shownAfterLoad;
  };
  for (Case c : {Case{false, true}, Case{true, false}}) {
    AdWorld w;
    w.store().setInt("ConsentSet", 1);
    MobAdsNetwork& m = w.manager();
    if (c.hideFirst) m.HideBanner();
    m.InitializeAds();
    w.stepSeconds(1.2f);
    EXPECT_EQ(w.loadsOf("banner").size(), 1u);
    EXPECT_EQ(w.shown("Banner"), c.shownAfterLoad) << "hidden first: " << c.hideFirst;
    m.HideBanner();
    w.step();
    EXPECT_FALSE(w.shown("Banner"));
    m.showBanner();
    w.step();
    EXPECT_TRUE(w.shown("Banner"));
    EXPECT_EQ(w.loadsOf("banner").size(), 1u) << "showing again reuses the loaded banner";
  }
}

TEST(AdBanner, AFailedLoadIsLoggedAndNotRetried) {
  engine::AdNetworkSettings s = reliableNetwork();
  // A fill rate of 0 makes each load end in "No fill", while the initialisation itself still
  // succeeds.
  s.fillRate = 0;
  AdWorld w(s);
  engine::LogCapture log;
  MobAdsNetwork& m = w.initialised();
  EXPECT_TRUE(m.initialized);
  EXPECT_TRUE(log.contains("HandleFailedToReceiveAd event received with message: No fill"));
  w.stepSeconds(3);
  EXPECT_EQ(w.loadsOf("banner").size(), 1u);
  EXPECT_FALSE(w.shown("Banner"));
}

// ---- interstitials ----

TEST(AdInterstitial, RotatesOverThreeIdsAndWraps) {
  AdWorld w;
  engine::LogCapture log;
  MobAdsNetwork& m = w.initialised();
  ASSERT_EQ(w.loadsOf("interstitial"), std::vector<std::string>{"inter-0"});
  const std::vector<std::string> order = {"inter-1", "inter-2", "inter-0"};
  // Tracing one round: show 0 uses inter-0 and closing it loads inter-1, so the counter is 1.
  // After show 2 the counter is (2 + 1) % 3 = 0 and inter-0 is requested again.
  for (size_t i = 0; i < order.size(); ++i) {
    m.ShowInterstitial();
    ASSERT_TRUE(w.shown("Interstitial")) << "show " << i;
    w.overlay().Close();
    // The close event comes from the SDK's thread, so it takes frames on the game thread before
    // the manager handles it and requests the next id.
    w.step(2);
    EXPECT_EQ(w.loadsOf("interstitial").back(), order[i]);
    EXPECT_EQ(m.interstitialCounter, static_cast<int>((i + 1) % 3));
    // Lets the new interstitial finish loading. Without this wait the next pass would find nothing
    // to show.
    w.stepSeconds(0.6f);
  }
  EXPECT_EQ(log.count("HandleInterstitialOpened event received"), 3u);
  EXPECT_EQ(log.count("HandleInterstitialClosed event received"), 3u);
}

TEST(AdInterstitial, ShowingWithNothingLoadedAdvancesWithoutShowing) {
  AdWorld w;
  MobAdsNetwork& m = w.manager();
  w.store().setInt("ConsentSet", 1);
  m.InitializeAds();
  w.stepSeconds(0.6f);  // initialised; the first interstitial is still on its way
  ASSERT_TRUE(m.initialized);
  // Although inter-0 is still on its way, this call moves on and requests inter-1 straight away
  // instead of waiting for the first answer.
  m.ShowInterstitial();
  EXPECT_FALSE(w.shown("Interstitial"));
  EXPECT_EQ(w.loadsOf("interstitial"), (std::vector<std::string>{"inter-0", "inter-1"}));
  // Offline nothing more is asked for.
  w.setOnline(false);
  m.ShowInterstitial();
  EXPECT_EQ(w.loadsOf("interstitial").size(), 2u);
}

TEST(AdInterstitial, AFailedIdIsSkippedByTheNextShow) {
  engine::AdNetworkSettings s = reliableNetwork();
  s.fillRate = 0;
  AdWorld w(s);
  engine::LogCapture log;
  MobAdsNetwork& m = w.initialised();
  EXPECT_TRUE(log.contains("HandleInterstitialFailedToLoad event received with message: No fill"));
  // The failed load is not repeated by itself. The next show request finds nothing loaded, steps
  // past inter-0 and asks for inter-1.
  m.ShowInterstitial();
  EXPECT_EQ(w.loadsOf("interstitial").back(), "inter-1");
}

// The network's frequency cap refuses a show the way a failed show goes: nothing covers the game,
// and the next show request moves the rotation on. The two runs must not be told apart.
TEST(AdInterstitial, ACappedShowGoesOnAsAFailedShowDoes) {
  struct Run {
    std::vector<std::string> loads;
    bool covered = false;
    float timeScale = 0;
  };
  auto play = [](engine::AdNetworkSettings s) {
    AdWorld w(s);
    MobAdsNetwork& m = w.initialised();
    Run r;
    // Four requests give only three loads. The first is refused with inter-0 loaded, the second
    // finds nothing loaded and requests inter-1, and the third and fourth do the same with inter-1
    // and inter-2.
    for (int i = 0; i < 4; ++i) {
      m.ShowInterstitial();
      w.step();
      // Collects over all four requests, so an ad that covered the game only once would still be
      // noticed.
      r.covered = r.covered || w.shown("Interstitial");
      w.stepSeconds(0.6f);
    }
    r.loads = w.loadsOf("interstitial");
    r.timeScale = w.eng().time().timeScale();
    return r;
  };
  engine::AdNetworkSettings capped = reliableNetwork();
  capped.interstitialCap = {180, 120};  // a new player
  engine::AdNetworkSettings failing = reliableNetwork();
  failing.showFailureRate = 1;
  const Run a = play(capped);
  const Run b = play(failing);
  EXPECT_FALSE(a.covered);
  EXPECT_EQ(a.timeScale, 1) << "the game is not paused behind an ad that never came";
  // Refused, next loaded, refused, next loaded.
  EXPECT_EQ(a.loads, (std::vector<std::string>{"inter-0", "inter-1", "inter-2"}));
  EXPECT_EQ(a.loads, b.loads);
  EXPECT_EQ(a.covered, b.covered);
}

TEST(AdInterstitial, AnEmptyListLoadsNothing) {
  AdWorld empty;
  // The ids are cleared in the setup step, before initialisation, so neither the first load nor
  // the two direct calls below have an id to work with.
  MobAdsNetwork& e = empty.initialised([](MobAdsNetwork& x) { x.InterstitialIds.clear(); });
  e.ShowInterstitial();
  e.LoadInterstitial(2);
  EXPECT_TRUE(empty.loadsOf("interstitial").empty());
}

// ---- rewarded video ----

struct Outcomes {
  int success = 0;
  int fail = 0;
  std::thread::id thread;
  // The action captures this, so an Outcomes has to stay where it is for as long as the video can
  // still report back. The thread is noted so that tests can check it is the game thread.
  std::function<void()> onSuccess() {
    return [this] {
      ++success;
      thread = std::this_thread::get_id();
    };
  }
  std::function<void()> onFail() {
    return [this] {
      ++fail;
      thread = std::this_thread::get_id();
    };
  }
};

TEST(AdRewarded, WatchedToTheEndPaysOnceOnTheGameThreadAndReloadsAfterClosing) {
  AdWorld w;
  MobAdsNetwork& m = w.initialised();
  Outcomes o;
  m.ShowRewardedAd(o.onSuccess(), o.onFail());
  ASSERT_TRUE(w.shown("Rewarded"));
  EXPECT_EQ(w.eng().time().timeScale(), 0) << "the game pauses behind a full-screen ad";
  // The simulated video pays after three seconds: nothing at 2.9, the reward at 3.1. The ad keeps
  // running while the game's time scale is 0.
  w.stepSeconds(2.9f);
  EXPECT_EQ(o.success, 0);
  w.stepSeconds(0.2f);
  EXPECT_EQ(o.success, 1);
  EXPECT_EQ(o.fail, 0);
  EXPECT_EQ(o.thread, std::this_thread::get_id());
  // Counted before closing, since the next video should be requested when the ad closes and not
  // when the reward is paid.
  const size_t loadsBefore = w.loadsOf("rewarded").size();
  w.overlay().Close();
  w.step(2);
  EXPECT_FALSE(w.shown("Rewarded"));
  EXPECT_EQ(w.eng().time().timeScale(), 1);
  EXPECT_EQ(w.loadsOf("rewarded").size(), loadsBefore + 1);
  EXPECT_EQ(o.success, 1);
  EXPECT_EQ(o.fail, 0);
}

TEST(AdRewarded, ClosedEarlyGivesNeitherActionAndTheNextVideoIsLoading) {
  AdWorld w;
  engine::LogCapture log;
  MobAdsNetwork& m = w.initialised();
  Outcomes o;
  m.ShowRewardedAd(o.onSuccess(), o.onFail());
  w.stepSeconds(1);
  w.overlay().Close();
  // Five seconds would be enough for the reward to arrive if closing did not cancel it, and for
  // the next video to finish loading.
  w.stepSeconds(5);
  EXPECT_EQ(o.success, 0);
  EXPECT_EQ(o.fail, 0);
  EXPECT_EQ(w.loadsOf("rewarded").size(), 2u);
  EXPECT_EQ(log.count("RewardedAdClosed event received"), 1u);
  EXPECT_NE(MobAdsNetwork::rewardedAd, nullptr);
  EXPECT_TRUE(MobAdsNetwork::rewardedAd->isLoaded());
}

TEST(AdRewarded, NoVideoFailsAtOnceAndOnlyReloadsWhenOnline) {
  struct Case {
    bool online;
    size_t reloads;
  };
  for (Case c : {Case{true, 1}, Case{false, 0}}) {
    engine::AdNetworkSettings s = reliableNetwork();
    s.fillRate = 0;  // no video ever loads
    AdWorld w(s);
    engine::LogCapture log;
    MobAdsNetwork& m = w.initialised();
    // The network state changes only after initialisation, so both cases have made one rewarded
    // request already. The expected totals are 1 + 1 = 2 online and 1 + 0 = 1 offline.
    w.setOnline(c.online);
    Outcomes o;
    m.ShowRewardedAd(o.onSuccess(), o.onFail());
    // No frame is stepped after the request, so the failure action has to run inside
    // ShowRewardedAd itself.
    EXPECT_EQ(o.fail, 1) << "online " << c.online;
    EXPECT_EQ(o.success, 0);
    EXPECT_EQ(w.loadsOf("rewarded").size(), 1 + c.reloads);
    EXPECT_EQ(log.count("Rewarded ad is not ready yet"), 1u);
    w.stepSeconds(2);
    EXPECT_EQ(o.fail, 1) << "the failed reload does not run the action again";
  }
}

TEST(AdRewarded, AVideoThatFailsToShowRunsTheFailureOnceAndReloads) {
  engine::AdNetworkSettings s = reliableNetwork();
  s.showFailureRate = 1;
  AdWorld w(s);
  engine::LogCapture log;
  MobAdsNetwork& m = w.initialised();
  Outcomes o;
  m.ShowRewardedAd(o.onSuccess(), o.onFail());
  EXPECT_EQ(o.fail, 0) << "the failure comes from the SDK, later";
  w.step(2);
  EXPECT_EQ(o.fail, 1);
  EXPECT_EQ(o.success, 0);
  EXPECT_EQ(o.thread, std::this_thread::get_id());
  EXPECT_TRUE(log.contains("RewardedAdFailedToShow event received with message: "));
  EXPECT_EQ(w.loadsOf("rewarded").size(), 2u);
}

TEST(AdRewarded, ALaterCallerTakesOverTheVideoOnScreenButGetsOneOutcome) {
  AdWorld w;
  MobAdsNetwork& m = w.initialised();
  Outcomes first, second;
  m.ShowRewardedAd(first.onSuccess(), first.onFail());
  // While the video plays, a second request finds nothing loaded: it fails at once and the
  // video on screen now answers to it.
  m.ShowRewardedAd(second.onSuccess(), second.onFail());
  // The second caller has its outcome now, and that failure uses up its request. When the video
  // reaches its end no reward is paid, neither to this caller nor to the first, whose actions were
  // replaced.
  EXPECT_EQ(second.fail, 1);
  w.stepSeconds(3.2f);
  EXPECT_EQ(first.success + first.fail, 0);
  EXPECT_EQ(second.success, 0) << "at most one outcome per request";
  w.overlay().Close();
  w.step(2);
  EXPECT_FALSE(w.shown("Rewarded"));
}

// ---- the SDK's thread ----

TEST(AdEvents, ArriveOnTheSdksThreadAndReachTheManagerOnTheGameThread) {
  AdWorld w;
  w.store().setInt("ConsentSet", 1);
  MobAdsNetwork& m = w.manager();
  m.InitializeAds();
  w.stepSeconds(0.6f);
  ASSERT_TRUE(m.initialized);
  std::thread::id raisedOn;
  // Connected after initialisation has created the video and before its load is answered, so the
  // handler sees the event on the thread that raises it.
  MobAdsNetwork::rewardedAd->OnAdLoaded.connect([&](engine::AdObject&, const engine::AdEventArgs&) {
    raisedOn = std::this_thread::get_id();
  });
  engine::LogCapture log;
  w.stepSeconds(0.6f);
  // A default id stands for no thread. Without this check, an event that never came would pass the
  // next comparison.
  EXPECT_NE(raisedOn, std::thread::id());
  EXPECT_NE(raisedOn, std::this_thread::get_id());
  EXPECT_EQ(log.count("RewardedAdLoaded event received"), 1u);
  Outcomes o;
  m.ShowRewardedAd(o.onSuccess(), o.onFail());
  w.stepSeconds(3.2f);
  EXPECT_EQ(o.success, 1);
  EXPECT_EQ(o.thread, std::this_thread::get_id());
}

TEST(AdEvents, EventsOfAnUnhookedAdAreDropped) {
  AdWorld w;
  engine::LogCapture log;
  MobAdsNetwork& m = w.manager();
  w.store().setInt("ConsentSet", 1);
  m.InitializeAds();
  w.stepSeconds(0.6f);
  m.RemoveRewardedEvents();  // before the video's answer arrives
  w.stepSeconds(1);
  EXPECT_EQ(log.count("RewardedAdLoaded event received"), 0u);
  // The interstitial's event still arrives, so the silence above comes from the unhooked video and
  // not from a wait that was too short.
  EXPECT_EQ(log.count("HandleInterstitialLoaded event received"), 1u);
}

}  // namespace
