/*
 * Checks how a LevelManager reacts to its settings switches, dialogs, links, messages and ad
 * commands. The tests call its methods directly and then read back the key-value store, the
 * recorded device and ad calls, the label texts and the panels' active flags. Switches sets up the
 * buttons, audio sources and sprites that the settings tests share, while the dialog tests build
 * just the panels they need. References go into the controller through a callback that runs before
 * its object is activated, and delayed effects appear once the test steps time forward.
 * Game_Manager and GameSettings are process-wide, so a test that changes the current settings
 * affects whatever reads them next.
 */
#include "gameplay/GameSettings.h"
#include "platform/core/SourceTree.h"
#include "tests/shell/ShellContext.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace shell_test;

namespace {

// A controller wired to the three setting buttons and two audio sources, one frame after
// activation. The raw pointers refer to objects added to `w`, so they must not be used once it is
// gone.
struct Switches {
  ShellContext w;
  engine::AudioSource* click = nullptr;
  engine::AudioSource* music = nullptr;
  engine::Image* musicImage = nullptr;
  engine::Image* soundImage = nullptr;
  engine::Image* vibrationImage = nullptr;
  // Six separate sprites, so comparing an image's sprite with one of them tells both which setting
  // was drawn and in which state.
  std::shared_ptr<engine::Sprite> mOn = std::make_shared<engine::Sprite>(),
                                  mOff = std::make_shared<engine::Sprite>(),
                                  sOn = std::make_shared<engine::Sprite>(),
                                  sOff = std::make_shared<engine::Sprite>(),
                                  vOn = std::make_shared<engine::Sprite>(),
                                  vOff = std::make_shared<engine::Sprite>();
  LevelManager* lm = nullptr;

  Switches() {
    click = &w.add<engine::AudioSource>("Click");
    music = &w.add<engine::AudioSource>("Music");
    // `image` is a reference to the member pointer, so the call fills musicImage, soundImage or
    // vibrationImage itself. The controller is handed just the Button; a picture change therefore
    // has to reach the Image that sits on the same object.
    auto button = [&](const char* name, engine::Image*& image) -> engine::Button& {
      auto& g = w.add(name);
      image = &g.addComponent<engine::Image>();
      return g.addComponent<engine::Button>();
    };
    auto& mb = button("MusicButton", musicImage);
    auto& sb = button("SoundButton", soundImage);
    auto& vb = button("VibrationButton", vibrationImage);
    lm = &w.controller([&](LevelManager& m) {
      m.Click_Sfx = click;
      m.BG_Music = music;
      m.Music_Menu = &mb;
      m.Sound_Menu = &sb;
      m.Vibtate_Menu = &vb;
      m.M_ON = mOn;
      m.M_OFF = mOff;
      m.S_ON = sOn;
      m.S_OFF = sOff;
      m.V_ON = vOn;
      m.V_OFF = vOff;
    });
    // One frame passes here, so each settings test begins with a controller that has already run.
    w.step();
  }
};

// No setting is written to the store first, so this pins the defaults: everything on.
TEST(Settings, FreshInstallPlaysMusicClicksAndVibratesThirtyMs) {
  Switches s;
  EXPECT_TRUE(s.music->isPlaying());
  s.lm->play_ClickSound();
  EXPECT_EQ(s.click->playCount(), 1);
  // The size is asserted, not just expected, because the next line indexes the first entry.
  ASSERT_EQ(s.w.device().vibrations().size(), 1u);
  EXPECT_EQ(s.w.device().vibrations()[0], 30);
  s.lm->SettingsStatus();
  EXPECT_EQ(s.musicImage->sprite, s.mOn);
  EXPECT_EQ(s.soundImage->sprite, s.sOn);
  EXPECT_EQ(s.vibrationImage->sprite, s.vOn);
}

// `key` is the store key and also selects the image and sprites to check; `name` becomes the
// suffix of the test's name.
struct ToggleCase {
  const char* name;
  const char* key;
  void (LevelManager::*handler)();
};

class Toggle : public ::testing::TestWithParam<ToggleCase> {};

// Presses the switch twice, then once more from an unexpected stored value, checking key and
// picture together.
TEST_P(Toggle, FlipsTheKeyAndItsPicture) {
  const ToggleCase& c = GetParam();
  Switches s;
  (s.lm->*c.handler)();
  // The stored value is inverted: 1 means off and 0 means on. The first press on an empty store
  // therefore writes 1 and shows the off picture.
  EXPECT_EQ(s.w.store().getInt(c.key), 1);
  const std::string key = c.key;
  // A key other than "Music" or "Sound" falls through to vibration here and in the two sprite
  // choices below, so a fourth setting needs a branch in all three.
  engine::Image* image = key == "Music"   ? s.musicImage
                         : key == "Sound" ? s.soundImage
                                          : s.vibrationImage;
  auto off = key == "Music" ? s.mOff : key == "Sound" ? s.sOff : s.vOff;
  auto on = key == "Music" ? s.mOn : key == "Sound" ? s.sOn : s.vOn;
  EXPECT_EQ(image->sprite, off);
  (s.lm->*c.handler)();
  EXPECT_EQ(s.w.store().getInt(c.key), 0);
  EXPECT_EQ(image->sprite, on);
  s.w.store().setInt(c.key, 5);  // any other value counts as off
  s.lm->SettingsStatus();
  EXPECT_EQ(image->sprite, off);
  (s.lm->*c.handler)();
  // From 5 the press lands on 0, which is on: a press on any off value tested here, 1 or 5,
  // switches the setting back on.
  EXPECT_EQ(s.w.store().getInt(c.key), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, Toggle,
    ::testing::Values(ToggleCase{"Music", "Music", &LevelManager::MusicHandler},
                      ToggleCase{"Sound", "Sound", &LevelManager::SoundHandler},
                      ToggleCase{"Vibration", "Vibration", &LevelManager::VibrationHandler}),
    [](const auto& info) { return std::string(info.param.name); });

// The press that turns sound off is still heard, giving a count of 1. The click requested
// afterwards must leave it at 1.
TEST(Settings, SoundOffStillClicksForItsOwnButtonOnly) {
  Switches s;
  s.lm->SoundHandler();
  EXPECT_EQ(s.click->playCount(), 1);
  s.lm->play_ClickSound();
  EXPECT_EQ(s.click->playCount(), 1);
}

TEST(Settings, VibrationOffStopsClickVibration) {
  Switches s;
  s.lm->VibrationHandler();
  // The count is taken after the handler, so a vibration made by the press itself does not matter;
  // just the later click is measured.
  const size_t before = s.w.device().vibrations().size();
  s.lm->play_ClickSound();
  EXPECT_EQ(s.w.device().vibrations().size(), before);
}

// Opening the panel already stops the music while its setting is still on. The checks after
// closing are therefore the ones that show the switch being respected, first by SettingClose and
// then by a direct playBGMusic call.
TEST(Settings, MusicOffStaysSilentAfterThePanelCloses) {
  Switches s;
  auto& panel = s.w.hidden("Settings");
  s.lm->Panel_Settings = &panel;
  s.lm->Setting();
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_FALSE(s.music->isPlaying());
  EXPECT_TRUE(s.lm->isExit);
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  s.lm->MusicHandler();
  s.lm->SettingClose();
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_FALSE(s.music->isPlaying());
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
  s.lm->playBGMusic();
  EXPECT_FALSE(s.music->isPlaying());
}

// Starts on the last of three layouts, so the first toggle wraps from 2 to 0 and the second moves
// to 1. Field, store key and visible layout must agree after each toggle.
TEST(Dialogs, ToggleControlsCyclesThroughTheLayouts) {
  ShellContext w;
  auto layouts = w.objects("Layout", 3);
  auto& lm = w.controller([&](LevelManager& m) { m.Control = layouts; });
  lm.ControllerId = 2;
  lm.ToggleControls();
  EXPECT_EQ(lm.ControllerId, 0);
  EXPECT_EQ(w.store().getInt("ControllerId"), 0);
  EXPECT_TRUE(layouts[0]->activeSelf());
  lm.ToggleControls();
  EXPECT_EQ(lm.ControllerId, 1);
  EXPECT_TRUE(layouts[1]->activeSelf());
  EXPECT_FALSE(layouts[0]->activeSelf());
  EXPECT_EQ(w.store().getInt("ControllerId"), 1);
}

TEST(Dialogs, StoryShowsOncePerRun) {
  ShellContext w;
  auto& story = w.hidden("Story");
  auto& lm = w.controller([&](LevelManager& m) { m.Story_Panel = &story; });
  lm.Show_Story();
  EXPECT_TRUE(story.activeSelf());
  EXPECT_TRUE(Game_Manager::Instance().IsPopup);
  // Guarantees an active panel before the second call, so finding it inactive afterwards proves
  // that the call hides it and does not merely skip showing it.
  story.setActive(true);
  lm.Show_Story();
  EXPECT_FALSE(story.activeSelf());
  EXPECT_FALSE(Game_Manager::Instance().IsPopup);
  EXPECT_TRUE(Game_Manager::Instance().Is_Story);
}

// Accepting stores 1, swaps the privacy panel for the menu and starts the ads; reopening the
// policy takes the consent back by storing 0.
TEST(Dialogs, PolicyAcceptAndWithdraw) {
  ShellContext w;
  auto& privacy = w.add("Privacy");
  auto& menu = w.hidden("Menu");
  auto& lm = w.controller([&](LevelManager& m) {
    m.Panel_PrivacyPolicy = &privacy;
    m.Panel_Menu = &menu;
  });
  lm.PolicyAccept();
  EXPECT_EQ(w.store().getInt("PolicyAccept"), 1);
  EXPECT_TRUE(menu.activeSelf());
  EXPECT_FALSE(privacy.activeSelf());
  EXPECT_EQ(ShellContext::recorded("initialize"), 1u);
  // "initialize" is recorded as soon as PolicyAccept returns, whereas the banner is looked for
  // after 0.6 s of stepped time.
  w.stepSeconds(0.6f);
  EXPECT_EQ(ShellContext::recorded("Banner_Ad"), 1u);
  lm.PrivacyPolicy();
  EXPECT_EQ(w.store().getInt("PolicyAccept"), 0);
  EXPECT_TRUE(privacy.activeSelf());
  EXPECT_TRUE(lm.isExit);
}

TEST(Dialogs, LinksOpenAfterAFifthOfASecondWithAnEscapedPackageId) {
  ShellContext w;
  GameSettings settings;
  settings.storeProductPrefix = "https://store.example.com/store/apps/details?id=";
  settings.storeDeveloperPage = "https://store.example.com/store/apps/developer?id=Maker";
  settings.privacyPolicyUrl = "https://example.com/privacy-policy.html";
  // The id holds an ampersand and an equals sign on purpose. Unescaped, they would end the id
  // parameter and begin a second one; escaped as %26 and %3D they stay inside its value.
  settings.packageId = "com.tiderun.game&x=1";
  GameSettings::setCurrent(settings);
  auto& lm = w.controller();
  lm.RateUs();
  lm.MoreGames();
  lm.PolicyVisit();
  w.step();
  // One frame is too short for the delay, so nothing may have opened yet. After 0.3 s more, all
  // three have, in the order they were requested.
  EXPECT_TRUE(w.device().openedUrls().empty());
  w.stepSeconds(0.3f);
  ASSERT_EQ(w.device().openedUrls().size(), 3u);
  EXPECT_EQ(w.device().openedUrls()[0],
            "https://store.example.com/store/apps/details?id=com.tiderun.game%26x%3D1");
  EXPECT_EQ(w.device().openedUrls()[1], settings.storeDeveloperPage);
  EXPECT_EQ(w.device().openedUrls()[2], settings.privacyPolicyUrl);
  // Puts default settings back, since the current settings outlive this test's context.
  GameSettings::setCurrent(GameSettings{});
}

// The shipped menu's settings offer the ad test panel to a developer only.
TEST(Dialogs, TheAdTestButtonShowsOnlyWithTheDeveloperSwitch) {
  const GameSettings shipped =
      GameSettings::load(tiderun::test::SceneTestContext::contentDirectory() / "settings.json");
  EXPECT_FALSE(shipped.developer);
  // Both passes start from the shipped settings and differ in the developer flag alone, so a
  // difference in the button comes from that flag.
  for (bool developer : {false, true}) {
    SCOPED_TRACE(developer ? "developer" : "player");
    tiderun::test::SceneTestContext ctx;
    GameSettings settings = shipped;
    settings.developer = developer;
    GameSettings::setCurrent(settings);
    ctx.engine().input().setScreen(1280, 720);
    // Written before the scene loads, so its start-up finds the policy already accepted.
    ctx.store().setInt("PolicyAccept", 1);
    ASSERT_TRUE(ctx.loadFile("scenes/menu.json"));
    ctx.step();
    ctx.component<engine::Button>("Canvas/Panel_Menu/Settings")->click();
    ctx.step();
    // The panel must be open before the button is judged. activeInHierarchy is false under an
    // inactive parent, so with a closed panel the player pass would succeed for the wrong reason.
    ASSERT_TRUE(ctx.object("Canvas/Panel_Settings")->activeInHierarchy());
    EXPECT_EQ(ctx.object("Canvas/Panel_Settings/Body/AdTest")->activeInHierarchy(), developer);
  }
}

// Bad input is refused field by field: each refused field keeps its default and logs a reason,
// while a good field in the same file is still taken.
TEST(Dialogs, SettingsFileMissingOrBadFallsBackWithALogLine) {
  engine::LogCapture log;
  const GameSettings defaults;
  auto missing = GameSettings::load("/nonexistent/settings.json");
  EXPECT_EQ(missing.privacyPolicyUrl, defaults.privacyPolicyUrl);
  EXPECT_TRUE(log.contains("/nonexistent/settings.json: cannot be read"));

  auto path = std::filesystem::temp_directory_path() / "tiderun_shell_settings.json";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before load reads it. The text mixes a wrong scheme, a number for a text, a list with one
  // number in it and a text for a flag, beside one valid address.
  std::ofstream(path) << R"({"privacyPolicyUrl": "file:///etc/passwd", "storeProductPrefix": 3,
                            "storeDeveloperPage": "https://dev.example.com/",
                            "adInterstitialIds": ["a", 7], "developer": "yes"})";
  auto bad = GameSettings::load(path);
  EXPECT_EQ(bad.privacyPolicyUrl, defaults.privacyPolicyUrl);
  EXPECT_EQ(bad.storeProductPrefix, defaults.storeProductPrefix);
  EXPECT_EQ(bad.storeDeveloperPage, "https://dev.example.com/");
  EXPECT_TRUE(log.contains("privacyPolicyUrl: not an http or https address"));
  EXPECT_TRUE(log.contains("storeProductPrefix: not a text"));
  EXPECT_TRUE(log.contains("packageId: missing"));
  EXPECT_TRUE(bad.adInterstitialIds.empty()) << "a list with a stray entry is not taken";
  EXPECT_TRUE(log.contains("adInterstitialIds: expected a list of ids; the scenes' own stay"));
  EXPECT_FALSE(bad.developer);
  EXPECT_TRUE(log.contains("developer: expected true or false; the developer tools stay off"));

  // Opening the same path again truncates it, so nothing of the earlier JSON remains.
  std::ofstream(path) << "{ not json";
  auto broken = GameSettings::load(path);
  EXPECT_EQ(broken.storeDeveloperPage, defaults.storeDeveloperPage);
  EXPECT_TRUE(log.contains("not a JSON object"));
}

TEST(Dialogs, RepositorySettingsFileIsComplete) {
  engine::LogCapture log;
  auto settings = GameSettings::load(engine::sourceTree() / "content/settings.json");
  // An absent field is logged with the word "missing", as packageId is in the test above, so this
  // catches a field dropped from the file.
  EXPECT_FALSE(log.contains("missing"));
  EXPECT_FALSE(settings.packageId.empty());
  EXPECT_FALSE(settings.adBannerId.empty());
  EXPECT_EQ(settings.adInterstitialIds.size(), 3u);
  EXPECT_FALSE(settings.adRewardedId.empty());
}

// The panel must open between 0.9 s and 1.1 s after a call with a delay of 1 s. The second half
// stops scaled time to show that typing goes on regardless.
TEST(Dialogs, InstructionsAndTheTypewriterTypeOnRealTimeWhilePaused) {
  ShellContext w;
  auto& panel = w.hidden("Instructions");
  auto& label = w.add<engine::Text>("InstructionText");
  auto& lm = w.controller([&](LevelManager& m) {
    m.Panel_Instructions = &panel;
    m.Instructions_Display = &label;
  });
  lm.Show_Instructions(1.0f);
  w.stepSeconds(0.9f);
  EXPECT_FALSE(panel.activeSelf());
  w.stepSeconds(0.2f);
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_EQ(label.text, "Level - 1\n");
  Game_Manager::Instance().Instructions = "Go";
  w.time().setTimeScale(0);
  lm.startRoutine(lm.Play_InstructionsText());
  // No frame has run since startRoutine, so the first letter is typed as the routine starts; the
  // second one needs time to pass.
  EXPECT_EQ(label.text, "Level - 1\nG");
  w.stepSeconds(0.2f);
  EXPECT_EQ(label.text, "Level - 1\nGo");
}

// All three messages start active, so showing number 1 has to hide 0 and 2. Index 7 lies outside
// the list and still hides the message that was up.
TEST(Dialogs, MessagesShowOneAtATime) {
  ShellContext w;
  auto msgs = w.objects("Msg", 3, true);
  auto& lm = w.controller([&](LevelManager& m) { m.Msgs = msgs; });
  lm.Show_Message(1);
  EXPECT_FALSE(msgs[0]->activeSelf());
  EXPECT_TRUE(msgs[1]->activeSelf());
  EXPECT_FALSE(msgs[2]->activeSelf());
  lm.Show_Message(7);  // logged, nothing shown
  EXPECT_FALSE(msgs[1]->activeSelf());
}

TEST(Helpers, DelayedFormsWaitTheirTimes) {
  ShellContext w;
  auto& single = w.hidden("Single");
  auto group = w.objects("Group", 2);
  engine::Ref<engine::GameObject> missing;
  // An empty reference at the end of the group: the delayed call has to cope with it and still
  // enable the two real objects.
  group.push_back(missing);
  auto& hideMe = w.add("HideMe");
  auto& lm = w.controller();
  lm.EnableObject_Delay(&single);
  lm.EnableObject_Delay(group);
  lm.DisableObject_Delay(&hideMe);
  w.stepSeconds(0.6f);
  EXPECT_TRUE(group[0]->activeSelf());
  EXPECT_TRUE(group[1]->activeSelf());
  EXPECT_FALSE(single.activeSelf());
  // Switched on again at 0.6 s, so a hide that had fired earlier would be undone and the last
  // check would fail. The hide must come between 0.6 s and 2.1 s.
  hideMe.setActive(true);
  w.stepSeconds(1.5f);
  EXPECT_TRUE(single.activeSelf());
  EXPECT_FALSE(hideMe.activeSelf());
}

TEST(AdCommandTable, EachCommandActsAndIsLogged) {
  ShellContext w;
  auto& watchAd = w.hidden("WatchAd");
  auto& lm = w.controller([&](LevelManager& m) { m.Panel_WatchAd = &watchAd; });
  engine::LogCapture log;
  lm.Ad_Handler("AdPopup");
  EXPECT_TRUE(watchAd.activeSelf());
  lm.Ad_Handler("Failure");
  EXPECT_EQ(ShellContext::recorded("Interstitial_Ad"), 1u);
  lm.Ad_Handler("EnterMenu");
  // Brackets the delay of "EnterMenu": no new ad after 1.9 s, one more after 2.1 s. The count runs
  // from the start of the context, so it goes from 1 to 2.
  w.stepSeconds(1.9f);
  EXPECT_EQ(ShellContext::recorded("Interstitial_Ad"), 1u);
  w.stepSeconds(0.2f);
  EXPECT_EQ(ShellContext::recorded("Interstitial_Ad"), 2u);
  lm.Ad_Handler("Nonsense");
  EXPECT_EQ(log.count("Ad command: AdPopup"), 1u);
  EXPECT_EQ(log.count("Ad command: Nonsense"), 1u);
  EXPECT_EQ(ShellContext::recorded("Interstitial_Ad"), 2u);
}

}  // namespace
