/*
 * Checks the level selection screen: which buttons are unlocked, where the marker sits, how the
 * trays page, and which stars and best times appear. SelectionScreen writes the stored keys,
 * builds the objects, hands them to a LevelManager in selection mode and takes one step, so the
 * screen is open when a test begins. Keys changed after that show up once EnableLevelSelection()
 * has read the store again. The helpers read the result back from the objects' own active flags.
 */
#include "tests/shell/ShellContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace shell_test;
using engine::Button;
using engine::GameObject;
using engine::Ref;

namespace {

// Four trays of three level buttons, each named "Level" with a lock badge and a selection marker.
struct SelectionScreen {
  ShellContext w;
  std::vector<Ref<GameObject>> trays;
  std::vector<Ref<Button>> buttons;
  Ref<GameObject> left, right;

  // stored: keys to write before the screen opens. With records, each button also has a row of
  // three stars (each with its filled picture "Full") and a best-time label, as the shipped ones.
  explicit SelectionScreen(int selected = 0, bool records = false,
                           const std::function<void(engine::KeyValueStore&)>& stored = {}) {
    // The keys go in before the controller exists, because opening the screen reads them.
    w.store().setInt("MySelected_Level", selected);
    if (stored) stored(w.store());
    for (int t = 0; t < 4; ++t) {
      GameObject& tray = w.add("Tray" + std::to_string(t));
      trays.emplace_back(&tray);
      for (int k = 0; k < 3; ++k) {
        GameObject& b = w.add("Level", &tray.transform());
        // The order matters: locked() reads child 0 and marked() reads child 1, so the lock comes
        // first, the marker second and any further children after them.
        w.add("Lock", &b.transform());
        w.hidden("Selected", &b.transform());
        if (records) {
          GameObject& row = w.hidden("Stars", &b.transform());
          for (int n = 0; n < 3; ++n) {
            // The filled pictures start active inside a hidden row, so an empty star shows up as
            // '.' only if the manager has switched its picture off.
            w.add("Full", &w.add("Star" + std::to_string(n), &row.transform()).transform());
          }
          w.hidden("Best", &b.transform()).addComponent<engine::Text>();
        }
        // Buttons are numbered across the trays, index = tray * 3 + position, so button 5 is the
        // last one on tray 1.
        buttons.emplace_back(&b.addComponent<Button>());
      }
    }
    left = Ref<GameObject>(&w.add("Left"));
    right = Ref<GameObject>(&w.add("Right"));
    w.controller([&](LevelManager& lm) {
      lm.IsLevelSelection = true;
      lm.LevelButton = buttons;
      lm.Level_Tray = trays;
      lm.LeftBtn = left;
      lm.RightBtn = right;
    });
    w.step();
  }
  // Finds a direct child by name and gives null if there is none, as for "Stars" and "Best" on a
  // screen built without records. Callers must check for that.
  GameObject* child(int i, const char* name) const {
    for (engine::Transform* c : buttons[i]->transform().children()) {
      if (c->gameObject().name == name) return &c->gameObject();
    }
    return nullptr;
  }
  // "" while the button shows no stars, else one letter a star: '*' filled, '.' empty.
  std::string stars(int i) const {
    GameObject* row = child(i, "Stars");
    if (!row || !row->activeSelf()) return "";
    std::string s;
    for (engine::Transform* star : row->transform().children()) {
      s += star->child(0)->gameObject().activeSelf() ? '*' : '.';
    }
    return s;
  }
  // "" while the button shows no best time.
  std::string best(int i) const {
    GameObject* label = child(i, "Best");
    return label && label->activeSelf() ? label->getComponent<engine::Text>()->text : "";
  }
  bool locked(int i) const { return buttons[i]->transform().child(0)->gameObject().activeSelf(); }
  bool marked(int i) const { return buttons[i]->transform().child(1)->gameObject().activeSelf(); }
  // Gives the index of the visible tray, or -1 if none is visible. A second visible tray is
  // recorded as a test failure on the way.
  int shownTray() const {
    int shown = -1;
    for (size_t t = 0; t < trays.size(); ++t) {
      if (trays[t]->activeSelf()) {
        EXPECT_EQ(shown, -1) << "two trays shown";
        shown = static_cast<int>(t);
      }
    }
    return shown;
  }
};

}  // namespace

TEST(LevelSelection, FreshInstallUnlocksOnlyTheFirstLevelAndMarksIt) {
  SelectionScreen s;
  // The test writes no unlock key, so this 1 was stored by the screen when it opened.
  EXPECT_EQ(s.w.store().getInt("Unlocked_Level0"), 1);
  EXPECT_TRUE(s.buttons[0]->interactable);
  EXPECT_FALSE(s.locked(0));
  EXPECT_TRUE(s.marked(0));
  for (int i = 1; i < 12; ++i) {
    EXPECT_FALSE(s.buttons[i]->interactable) << i;
    EXPECT_TRUE(s.locked(i)) << i;
    EXPECT_FALSE(s.marked(i)) << i;
  }
  EXPECT_FALSE(s.left->activeSelf());
  EXPECT_EQ(s.shownTray(), 0);
}

// Level 1 holds 2 and level 2 holds 0, and both must stay locked, since a value other than 1 does
// not count. Level 2 is also the selected one, which shows that the lock wins over the marker.
TEST(LevelSelection, OnlyTheValueOneUnlocksAndALockedLevelNeverCarriesTheMarker) {
  SelectionScreen s(2);
  s.w.store().setInt("Unlocked_Level1", 2);
  s.w.store().setInt("Unlocked_Level2", 0);
  s.w.store().setInt("Unlocked_Level3", 1);
  s.w.lm->EnableLevelSelection();
  EXPECT_TRUE(s.locked(1));
  EXPECT_TRUE(s.locked(2));
  EXPECT_FALSE(s.marked(2));
  EXPECT_FALSE(s.locked(3));
  EXPECT_TRUE(s.buttons[3]->interactable);
}

TEST(LevelSelection, PagingMovesTheArrowsAndIsRemembered) {
  SelectionScreen s;
  LevelManager& lm = *s.w.lm;
  lm.Next("LevelSelection");
  EXPECT_TRUE(s.left->activeSelf());
  EXPECT_EQ(s.shownTray(), 1);
  // The first Next led to tray 1, so these two lead to tray 3, the last of the four.
  lm.Next("LevelSelection");
  lm.Next("LevelSelection");
  EXPECT_FALSE(s.right->activeSelf()) << "last tray hides the right arrow";
  EXPECT_EQ(s.w.store().getInt("LevelTray_index"), 3);
  lm.Previous("LevelSelection");
  EXPECT_TRUE(s.right->activeSelf());
  lm.Previous("LevelSelection");
  lm.Previous("LevelSelection");
  EXPECT_FALSE(s.left->activeSelf()) << "first tray hides the left arrow";
  EXPECT_EQ(s.shownTray(), 0);

  // Re-entering on the last tray hides the right arrow.
  s.w.store().setInt("LevelTray_index", 3);
  // Switched on by hand so that the check below can pass only if EnableLevelSelection() hides the
  // arrow itself.
  s.right->setActive(true);
  lm.EnableLevelSelection();
  EXPECT_FALSE(s.right->activeSelf());
  EXPECT_EQ(s.shownTray(), 3);
}

TEST(LevelSelection, ChoosingALevelStoresItAndMovesTheMarkerWhichPagingKeeps) {
  SelectionScreen s;
  for (int i = 0; i < 6; ++i) s.w.store().setInt("Unlocked_Level" + std::to_string(i), 1);
  s.w.lm->EnableLevelSelection();
  // Level 5 lies on tray 1 while tray 0 is showing. The marker can still be checked, because
  // activeSelf() is the object's own flag and does not depend on its tray.
  s.w.lm->Set_MySelected_Level(5);
  EXPECT_EQ(s.w.store().getInt("MySelected_Level"), 5);
  EXPECT_EQ(s.w.lm->MySelected_Level, 5);
  EXPECT_TRUE(s.marked(5));
  EXPECT_FALSE(s.marked(0));
  s.w.lm->Next("LevelSelection");
  EXPECT_TRUE(s.marked(5));
  // One vibration comes from choosing the level and one from Next; re-entering the screen adds
  // none.
  EXPECT_EQ(s.w.device().vibrations().size(), 2u) << "each press gives the click feedback";
}

TEST(LevelSelection, OtherScreenNamesOnlyClick) {
  SelectionScreen s;
  // The screen name is compared with case, so this spelling does not page. Both calls still give
  // the click feedback, hence two vibrations.
  s.w.lm->Next("levelselection");
  s.w.lm->Previous("Shop");
  EXPECT_EQ(s.w.lm->LevelTray_index, 0);
  EXPECT_EQ(s.w.store().getInt("LevelTray_index"), 0);
  EXPECT_EQ(s.shownTray(), 0);
  EXPECT_EQ(s.w.device().vibrations().size(), 2u);
}

TEST(LevelSelection, CompletingALevelUnlocksTheNextButtonOnTheNextEntry) {
  SelectionScreen s;
  s.w.store().setInt("Unlocked_Level1", 1);  // what completing level 0 writes
  s.w.lm->EnableLevelSelection();
  EXPECT_TRUE(s.buttons[1]->interactable);
  EXPECT_FALSE(s.locked(1));
}

// Checks only that the scene loader fills these fields by name, not what the switches do. The
// manager comes from the scene text here, so it is fetched through Instance().
TEST(LevelSelection, TheUnlockSwitchesCanBeSetInAScene) {
  ShellContext w;
  std::string error;
  ASSERT_TRUE(w.engine().loadSceneText(R"({"name": "Switches", "objects": [{"name": "Controller",
      "components": [{"type": "LevelManager", "UnlockAll_Levels": true, "LockAll_Levels": true,
                      "Unlock_LimitedLevels": true, "LevelsToUnlock": 7}]}]})",
                                       "switches.json", &error))
      << error;
  LevelManager* lm = LevelManager::Instance();
  ASSERT_NE(lm, nullptr);
  EXPECT_TRUE(lm->UnlockAll_Levels);
  EXPECT_TRUE(lm->LockAll_Levels);
  EXPECT_TRUE(lm->Unlock_LimitedLevels);
  EXPECT_EQ(lm->LevelsToUnlock, 7);
}

TEST(LevelSelection, FinishedCoursesShowTheirStarsAndBestTime) {
  SelectionScreen s(0, true, [](engine::KeyValueStore& store) {
    store.setInt("Unlocked_Level1", 1);
    store.setInt("Unlocked_Level2", 1);
    store.setInt("Unlocked_Level3", 1);
    store.setInt("Star0", 3);
    store.setFloat("BestTime0", 42.37f);
    // Finished before best times were kept: stars alone.
    store.setInt("Star1", 1);
    // A best time on the second tray.
    store.setInt("Star3", 2);
    store.setFloat("BestTime3", 75);
  });
  // The best time is cut to tenths, not rounded: 42.37 gives 00:42.3. 75 seconds carry over into a
  // minute and give 01:15.0. Button 2 is unlocked but has no record, so it shows neither stars nor
  // a time.
  const std::pair<std::string, std::string> expected[] = {
      {"***", "00:42.3"}, {"*..", ""}, {"", ""}, {"**.", "01:15.0"}, {"", ""}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.stars(i), expected[i].first) << i;
    EXPECT_EQ(s.best(i), expected[i].second) << i;
  }
}
