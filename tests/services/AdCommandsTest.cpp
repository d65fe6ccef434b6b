// The controller's ad commands against the real ad manager and the simulated SDK.
#include "gameplay/Game_Manager.h"
#include "shell/LevelManager.h"
#include "tests/services/AdWorld.h"

#include <gtest/gtest.h>

using namespace services_test;

namespace {

struct CommandWorld : AdWorld {
  LevelManager* lm = nullptr;
  engine::GameObject* menu = nullptr;
  engine::GameObject* privacy = nullptr;
  engine::GameObject* exitPanel = nullptr;

  explicit CommandWorld(bool withManager = true) {
    // The game manager is shared by the whole process, so a popup flag left by an earlier test
    // would carry over into this one.
    Game_Manager::Instance().IsPopup = false;
    // Built before the controller, so the ad manager is already there when the controller wakes.
    // Passing false leaves it out for the test of commands without one.
    if (withManager) manager();
    menu = &eng().createObject("Menu");
    privacy = &eng().createObject("Privacy");
    exitPanel = &eng().createObject("Exit");
    exitPanel->setActive(false);
    engine::GameObject& g = eng().createObject("Controller");
    // The controller stays inactive while its panels are assigned, so its creation steps run at
    // the activation below with every field set.
    g.setActive(false);
    lm = &g.addComponent<LevelManager>();
    lm->IsMenu = true;
    lm->Panel_Menu = menu;
    lm->Panel_PrivacyPolicy = privacy;
    lm->Panel_Exit = exitPanel;
    g.setActive(true);
  }
};

TEST(AdCommands, NoAdIsRequestedBeforeThePolicyIsAcceptedAndTheBannerComesWithInitialisation) {
  CommandWorld w;
  w.step();
  ASSERT_TRUE(w.privacy->activeSelf());
  // The exit question's "No" before the policy was accepted asks for the banner.
  w.lm->ExitNo();
  // Much longer than the half second that ShowBanner waits, so a request that was only postponed
  // would show up here.
  w.stepSeconds(2);
  EXPECT_TRUE(w.sdk->loads().empty());
  EXPECT_EQ(w.sdk->initializeCalls(), 0);
  EXPECT_FALSE(w.store().hasKey("ConsentSet"));

  w.lm->PolicyAccept();
  EXPECT_EQ(w.store().getInt("ConsentSet"), 1);
  EXPECT_EQ(w.sdk->initializeCalls(), 1);
  // Initialisation and a load each take the network half a second. The first 0.6 s covers the
  // initialisation, which then asks for the banner; the second 0.6 s covers the banner's load.
  w.stepSeconds(0.6f);
  EXPECT_TRUE(MobAdsNetwork::instance()->initialized);
  EXPECT_EQ(w.loadsOf("banner").size(), 1u) << "one banner, loaded by initialisation";
  w.stepSeconds(0.6f);
  EXPECT_TRUE(w.shown("Banner"));
  EXPECT_EQ(w.loadsOf("banner").size(), 1u);
}

TEST(AdCommands, HideBannerTakesTheBannerOffTheScreen) {
  CommandWorld w;
  // Written after the constructor but before the first frame, which is early enough for the menu
  // to find the policy accepted. The 1.5 s then leaves time for initialisation and the first
  // loads, about 1 s in total.
  w.store().setInt("PolicyAccept", 1);  // the menu sends "initialize" and "ShowBanner"
  w.stepSeconds(1.5f);
  ASSERT_TRUE(w.shown("Banner"));
  engine::LogCapture log;
  w.lm->Ad_Handler("HideBanner");
  w.step();
  EXPECT_FALSE(w.shown("Banner"));
  EXPECT_EQ(MobAdsNetwork::instance()->statusOfBanner, BannerStatus::Hide);
  EXPECT_EQ(log.count("CallForHidebannerSend"), 1u);
  w.lm->Ad_Handler("ShowBanner");
  w.stepSeconds(0.4f);
  EXPECT_FALSE(w.shown("Banner")) << "ShowBanner waits half a second";
  w.stepSeconds(0.2f);
  EXPECT_TRUE(w.shown("Banner"));
}

TEST(AdCommands, SuccessAndDrawShowTheLoadedInterstitialAndContinueTheRotation) {
  for (const char* command : {"Success", "Draw", "Failure"}) {
    // A new world for each command starts the rotation again at the first unit, so each pass can
    // expect the same next one.
    CommandWorld w;
    w.store().setInt("PolicyAccept", 1);
    w.stepSeconds(1.5f);
    w.lm->Ad_Handler(command);
    EXPECT_TRUE(w.shown("Interstitial")) << command;
    w.overlay().Close();
    // Closing the ad leads to the next load, which shows up within two frames. Its unit is the
    // second entry of the ids that AdWorld::manager sets.
    w.step(2);
    EXPECT_EQ(w.loadsOf("interstitial").back(), "inter-1") << command;
  }
}

TEST(AdCommands, ShowRewardedAdContinuesTheLevelOnlyWhenWatchedToTheEnd) {
  CommandWorld w;
  engine::GameObject& watch = w.eng().createObject("WatchAd");
  engine::GameObject& noAd = w.eng().createObject("NoAd");
  noAd.setActive(false);
  w.lm->Panel_WatchAd = &watch;
  w.lm->Panel_NoAd_Available = &noAd;
  w.store().setInt("PolicyAccept", 1);
  w.stepSeconds(1.5f);
  // A value other than 0 makes the reward visible: RewardSuccess sets it back to 0, and in the
  // second half it has to stay at 3.
  w.lm->Attempt = 3;
  w.lm->Ad_Handler("ShowRewardedAd");
  EXPECT_FALSE(watch.activeSelf());
  ASSERT_TRUE(w.shown("Rewarded"));
  // The simulated video runs for 3 s, so 3.2 s sees it to the end and earns the reward before the
  // ad is closed.
  w.stepSeconds(3.2f);
  EXPECT_EQ(w.lm->Attempt, 0) << "RewardSuccess ran";
  EXPECT_FALSE(noAd.activeSelf());
  w.overlay().Close();
  w.step(2);
  // No video loaded yet: the no-video panel at once.
  w.lm->Attempt = 3;
  w.lm->Ad_Handler("ShowRewardedAd");
  EXPECT_TRUE(noAd.activeSelf());
  EXPECT_EQ(w.lm->Attempt, 3);
}

TEST(AdCommands, DeferredCommandsWaitInScaledGameTime) {
  CommandWorld w;
  w.store().setInt("PolicyAccept", 1);
  w.stepSeconds(1.5f);
  // Hidden through the manager itself, so the banner is loaded but off the screen and only the
  // delayed command can bring it back.
  MobAdsNetwork::instance()->HideBanner();
  w.step();
  ASSERT_FALSE(w.shown("Banner"));
  w.eng().time().setTimeScale(0);
  w.lm->Ad_Handler("ShowBanner");
  w.stepSeconds(2);
  EXPECT_FALSE(w.shown("Banner")) << "no scaled time has passed";
  w.eng().time().setTimeScale(1);
  w.stepSeconds(0.6f);
  EXPECT_TRUE(w.shown("Banner"));

  // This command waits 2 s: nothing after 1.9 s, and the interstitial is up by 2.1 s.
  w.lm->Ad_Handler("EnterGamePlay");
  w.stepSeconds(1.9f);
  EXPECT_FALSE(w.shown("Interstitial"));
  w.stepSeconds(0.2f);
  EXPECT_TRUE(w.shown("Interstitial"));
}

TEST(AdCommands, WithoutAnAdManagerCommandsOnlyTouchTheirOwnPanelsAndKey) {
  CommandWorld w(false);
  engine::GameObject& watch = w.eng().createObject("WatchAd");
  engine::GameObject& noAd = w.eng().createObject("NoAd");
  watch.setActive(false);
  noAd.setActive(false);
  w.lm->Panel_WatchAd = &watch;
  w.lm->Panel_NoAd_Available = &noAd;
  w.step();
  // The last entry is a command nobody knows, which has to be ignored like the others. None of
  // them may rely on an ad manager being present.
  for (const char* command :
       {"initialize", "ShowBanner", "HideBanner", "EnterGamePlay", "Success", "SomethingElse"}) {
    w.lm->Ad_Handler(command);
  }
  // Longer than the 2 s wait of EnterGamePlay, the longest delay in the list, so the postponed
  // commands have run by the checks below. ConsentSet is written even though there is no manager
  // to use it.
  w.stepSeconds(3);
  EXPECT_EQ(w.store().getInt("ConsentSet"), 1);
  EXPECT_EQ(w.sdk->initializeCalls(), 0);
  EXPECT_TRUE(w.sdk->loads().empty());

  w.lm->Ad_Handler("AdPopup");
  EXPECT_TRUE(watch.activeSelf());
  // The watch panel closes although no video can be shown, and with no manager to report a failure
  // the no-video panel stays hidden.
  w.lm->Ad_Handler("ShowRewardedAd");
  w.stepSeconds(1);
  EXPECT_FALSE(watch.activeSelf());
  EXPECT_FALSE(noAd.activeSelf()) << "with no manager neither action runs";
}

}  // namespace
