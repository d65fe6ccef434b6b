#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {

class GameObject;
class SimulatedAdNetwork;
class Text;

// The ads of the simulated network as the player sees them, built from interface objects on a
// canvas above every other: a banner strip along the top, a full-screen interstitial with a close
// button, and a rewarded video that counts down before it pays and may be closed early. Lives on
// a persistent object made by the network; it also drives the network once a frame.
class AdOverlay : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<AdOverlay>& t);

  static constexpr int kSortingOrder = 1000;
  static constexpr float kBannerHeight = 90;  // reference pixels of the overlay's canvas

  // A full-screen ad to show; the callbacks run on the game thread.
  struct FullScreenAd {
    bool rewarded = false;
    std::string unitId;
    float seconds = 0;              // rewarded: how long the video runs before it pays
    std::function<void()> clicked;  // the player tapped the ad itself
    std::function<void()> earned;   // rewarded: watched to the end
    std::function<void()> closed;
  };

  // Builds the interface under `root`, which carries this component.
  void build(std::weak_ptr<SimulatedAdNetwork> network);

  void showFullScreen(FullScreenAd ad);
  bool fullScreenShown() const { return m_shown != nullptr; }
  // Seconds left on the rewarded video's countdown (0 once earned or when none is shown).
  float rewardedSecondsLeft() const { return m_left; }

  // Buttons of the overlay.
  void Close();
  void ClickAd();
  void ClickBanner();

  void onUpdate() override;
  // Gives the banner's strip back to the safe area.
  void onDisable() override;

 private:
  GameObject& addChild(GameObject& parent, const std::string& name);
  void finishFullScreen();
  void showCountdown();
  // Places the banner and holds its strip out of the safe area while it shows.
  void holdBannerStrip(bool shown);

  std::weak_ptr<SimulatedAdNetwork> m_network;
  Ref<GameObject> m_banner;
  Ref<Text> m_bannerLabel;
  Ref<GameObject> m_interstitial;
  Ref<Text> m_interstitialUnit;
  Ref<GameObject> m_rewarded;
  Ref<Text> m_countdown;
  std::unique_ptr<FullScreenAd> m_shown;
  float m_left = 0;
  bool m_earned = false;
  bool m_paused = false;
  float m_scaleBefore = 1;
};

}  // namespace engine
