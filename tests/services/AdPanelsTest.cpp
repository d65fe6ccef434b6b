// The standalone rewarded video and the ad test panel.
#include "platform/ui/Ui.h"
#include "services/AdsCallingScript.h"
#include "services/RewardedVideo.h"
#include "tests/services/AdWorld.h"

#include <gtest/gtest.h>

using namespace services_test;

namespace {

struct VideoWorld : AdWorld {
  // The video and its state are static and would pass from one test to the next. The reset at the
  // start drops what others left; the one in the destructor runs before the base class is torn
  // down, so the simulated SDK still exists at that point.
  VideoWorld() { RewardedVideo::ResetProcessState(); }
  ~VideoWorld() { RewardedVideo::ResetProcessState(); }

  RewardedVideo& video(RewardedVideo::ActiveScene scene, const std::string& name = "Video") {
    engine::GameObject& g = eng().createObject(name);
    // The component wakes at the activation below and so already knows its scene, which decides
    // the name it logs on success.
    g.setActive(false);
    auto& v = g.addComponent<RewardedVideo>();
    v.activeScene = scene;
    g.setActive(true);
    return v;
  }
};

TEST(StandaloneRewardedVideo, OneVideoPerProcessLoadedASecondAfterTheFirstStart) {
  VideoWorld w;
  // The unit id is static and has to be set before the first instance starts, since the video is
  // made from it.
  RewardedVideo::NetworkRewardedVideoID = "standalone-unit";
  w.video(RewardedVideo::ActiveScene::Level);
  // No request at 0.9 s and one by 1.1 s puts the load about one second after the start.
  w.stepSeconds(0.9f);
  EXPECT_TRUE(w.loadsOf("rewarded").empty());
  w.stepSeconds(0.2f);
  ASSERT_EQ(w.loadsOf("rewarded"), std::vector<std::string>{"standalone-unit"});
  EXPECT_EQ(RewardedVideo::adUnitId, "standalone-unit");
  const auto& request = w.sdk->loads().back().request;
  EXPECT_TRUE(request.hasKeyword("game"));
  EXPECT_TRUE(request.extras.empty()) << "no consent extra on this request";

  // A second instance in another scene makes no video and shows the first one's.
  RewardedVideo& later = w.video(RewardedVideo::ActiveScene::Gameplay, "Later");
  // Twice the delay after which the first instance made its video, so a second request would have
  // been seen by now.
  w.stepSeconds(2);
  EXPECT_EQ(w.loadsOf("rewarded").size(), 1u);
  engine::LogCapture log;
  later.ShowRewardedAd();
  ASSERT_TRUE(w.shown("Rewarded"));
  w.stepSeconds(3.2f);
  EXPECT_EQ(log.count("onSuccess: LS"), 1u) << "named after the screen that made the video";
  w.overlay().Close();
  // Time enough for another delay and load, yet the number of requests stays at one. Showing after
  // that only logs that no ad is ready.
  w.stepSeconds(3);
  EXPECT_EQ(log.count("RewardedAdClosed event received"), 1u);
  EXPECT_EQ(w.loadsOf("rewarded").size(), 1u) << "no second video for the rest of the process";
  later.ShowRewardedAd();
  EXPECT_EQ(log.count("Rewarded ad is not ready yet"), 1u);
}

TEST(StandaloneRewardedVideo, EachScreenNamesItselfOnSuccess) {
  struct Case {
    RewardedVideo::ActiveScene scene;
    const char* line;
  };
  for (Case c : {Case{RewardedVideo::ActiveScene::MainMenu, "onSuccess: MM"},
                 Case{RewardedVideo::ActiveScene::Selection, "onSuccess: SS"},
                 Case{RewardedVideo::ActiveScene::Gameplay, "onSuccess: GP"}}) {
    // The fresh world also resets the static video. Without that, the second case would show the
    // video made by the first and log its name.
    VideoWorld w;
    RewardedVideo& v = w.video(c.scene);
    // Has to do no harm while there is nothing to show. It comes before the log capture, so
    // whatever it logs is not counted below.
    v.ShowRewardedAd();  // before the video exists
    // One second until the request and half a second until the network answers, with a little to
    // spare.
    w.stepSeconds(1.6f);
    engine::LogCapture log;
    v.ShowRewardedAd();
    w.stepSeconds(3.2f);
    EXPECT_EQ(log.count(c.line), 1u) << c.line;
    // The two counted lines have to add up to the whole log, so any other message fails the test.
    // The video is not closed here, which is why no closing line is expected.
    EXPECT_EQ(log.lines().size(),
              log.count(c.line) + log.count("RewardedAdOpening event received"));
  }
}

TEST(AdTestPanel, CountsOutcomesAndResetsOnlyItsLabels) {
  AdWorld w;
  MobAdsNetwork& m = w.initialised();
  engine::GameObject& g = w.eng().createObject("Panel");
  auto& panel = g.addComponent<AdsCallingScript>();
  auto& successLabel = w.eng().createObject("Success").addComponent<engine::Text>();
  auto& failLabel = w.eng().createObject("Fails").addComponent<engine::Text>();
  // The labels are optional links set after the component was added, and before the first frame is
  // stepped.
  panel.successCount = &successLabel;
  panel.failCOunt = &failLabel;

  for (int i = 0; i < 2; ++i) {
    panel.ShowRewardedAd();
    w.stepSeconds(3.2f);
    w.overlay().Close();
    w.stepSeconds(0.6f);  // the next video loads
  }
  EXPECT_EQ(successLabel.text, "2");
  panel.ShowRewardedAd();
  w.overlay().Close();  // closed at once: nothing counted
  // Enough for the next video to be requested but not for its half second of loading, so the
  // following press finds none ready.
  w.step(2);
  EXPECT_EQ(panel.success, 2);
  EXPECT_EQ(panel.fails, 0);
  panel.ShowRewardedAd();  // the next video is still loading: a failure at once
  EXPECT_EQ(panel.fails, 1);
  EXPECT_EQ(failLabel.text, "1");
  // Sets both labels to "0" but leaves the counters at 2 successes and 1 failure. The next watched
  // video therefore writes "3", not "1".
  panel.InitializeAds();
  EXPECT_EQ(successLabel.text, "0");
  EXPECT_EQ(failLabel.text, "0");
  w.stepSeconds(1);
  panel.ShowRewardedAd();
  w.stepSeconds(3.2f);
  EXPECT_EQ(successLabel.text, "3") << "the counters keep counting";
  EXPECT_EQ(w.store().getInt("ConsentSet"), 1) << "untouched by the panel";

  panel.HideBanner();
  w.step();
  EXPECT_FALSE(w.shown("Banner"));
  // The panel's call has the banner back within one frame, unlike the controller's ShowBanner
  // command, which waits half a second.
  panel.ShowBanner();
  w.step();
  EXPECT_TRUE(w.shown("Banner"));
  EXPECT_EQ(m.statusOfBanner, BannerStatus::Show);
}

TEST(AdTestPanel, DoesNothingWithoutAnAdManager) {
  AdWorld w;
  auto& panel = w.eng().createObject("Panel").addComponent<AdsCallingScript>();
  auto& label = w.eng().createObject("Success").addComponent<engine::Text>();
  // A text that no count in this test would produce, so a label reset to "0" by InitializeAds
  // would be noticed.
  label.text = "7";
  panel.successCount = &label;
  panel.InitializeAds();
  panel.ShowRewardedAd();
  panel.ShowIntersitial();
  EXPECT_EQ(label.text, "7");
  // Without a manager the press counts neither as a success nor as a failure, unlike a press while
  // a video is still loading.
  EXPECT_EQ(panel.fails, 0);
  EXPECT_EQ(w.sdk->initializeCalls(), 0);
}

}  // namespace
