/*
 * Draws the simulated network's ads and gives that network its turn each frame. build makes three
 * panels, all hidden, and later calls only switch them on and off and change their texts. onUpdate
 * pumps the network first, then asks it whether a banner is up, reserves screen space for it and
 * runs the video countdown. A full-screen ad lives in m_shown from showFullScreen to
 * finishFullScreen, which also undoes the pause and reports the close. The network is held weakly,
 * so each use must lock it and cope with its absence.
 */
#include "platform/ads/AdOverlay.h"

#include "platform/ads/SimulatedAdNetwork.h"
#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiBuild.h"

#include <cmath>
#include <string>

namespace engine {
namespace {

using ui::caption;
using ui::fill;
using ui::placeRect;
using ui::stretch;

void clicks(GameObject& button, GameObject& target, const char* operation) {
  ui::clicks(button, target, "AdOverlay", operation);
}

}  // namespace

void AdOverlay::bindType(TypeBuilder<AdOverlay>& t) {
  // These names must match the operation strings that build gives to the buttons.
  t.op("Close", &AdOverlay::Close);
  t.op("ClickAd", &AdOverlay::ClickAd);
  t.op("ClickBanner", &AdOverlay::ClickBanner);
}

GameObject& AdOverlay::addChild(GameObject& parent, const std::string& name) {
  return engine().createObject(name, &parent.transform());
}

void AdOverlay::build(std::weak_ptr<SimulatedAdNetwork> network) {
  m_network = std::move(network);
  GameObject& root = gameObject();
  stretch(root);
  Canvas& canvas = root.addComponent<Canvas>();
  canvas.sortingOrder = kSortingOrder;

  // A smart banner: the whole width, a strip along the top.
  GameObject& banner = addChild(root, "Banner");
  // Anchored to the full width of the top edge with its pivot on that edge, so the strip hangs
  // down by kBannerHeight. holdBannerStrip later moves the anchors to fit the safe area.
  placeRect(banner, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kBannerHeight});
  fill(banner, {0.16f, 0.17f, 0.2f, 1});
  clicks(banner, root, "ClickBanner");
  GameObject& bannerLabel = addChild(banner, "Label");
  stretch(bannerLabel);
  m_bannerLabel = &caption(bannerLabel, "Test ad", 28);
  banner.setActive(false);
  m_banner = &banner;

  GameObject& inter = addChild(root, "Interstitial");
  stretch(inter);
  fill(inter, {0.02f, 0.03f, 0.06f, 0.92f});
  GameObject& interBody = addChild(inter, "Body");
  placeRect(interBody, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 500});
  fill(interBody, {0.2f, 0.45f, 0.75f, 1});
  // A tap on the body goes to ClickAd, which reports the click and leaves the ad open; only the
  // close button ends it.
  clicks(interBody, root, "ClickAd");
  GameObject& interTitle = addChild(interBody, "Title");
  placeRect(interTitle, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 60}, {0, 80});
  caption(interTitle, "Test ad", 56);
  GameObject& interUnit = addChild(interBody, "Unit");
  placeRect(interUnit, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, -40}, {0, 50});
  m_interstitialUnit = &caption(interUnit, "", 24);
  GameObject& interClose = addChild(inter, "Close");
  // The centre sits 60 in from the right and top edges and the button is 80 wide, which leaves a
  // margin of 60 - 40 = 20.
  placeRect(interClose, {1, 1}, {1, 1}, {0.5f, 0.5f}, {-60, -60}, {80, 80});
  fill(interClose, {0.85f, 0.85f, 0.88f, 1});
  clicks(interClose, root, "Close");
  GameObject& interCloseLabel = addChild(interClose, "Label");
  stretch(interCloseLabel);
  caption(interCloseLabel, "X", 40).color = {0.1f, 0.1f, 0.12f, 1};
  inter.setActive(false);
  m_interstitial = &inter;

  GameObject& video = addChild(root, "Rewarded");
  stretch(video);
  fill(video, {0.02f, 0.02f, 0.03f, 0.96f});
  GameObject& videoTitle = addChild(video, "Title");
  placeRect(videoTitle, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 80}, {0, 80});
  caption(videoTitle, "Rewarded video", 56);
  GameObject& countdown = addChild(video, "Countdown");
  placeRect(countdown, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, -20}, {0, 60});
  m_countdown = &caption(countdown, "", 36);
  GameObject& videoClose = addChild(video, "Close");
  placeRect(videoClose, {1, 1}, {1, 1}, {0.5f, 0.5f}, {-60, -60}, {80, 80});
  fill(videoClose, {0.85f, 0.85f, 0.88f, 1});
  clicks(videoClose, root, "Close");
  GameObject& videoCloseLabel = addChild(videoClose, "Label");
  stretch(videoCloseLabel);
  caption(videoCloseLabel, "X", 40).color = {0.1f, 0.1f, 0.12f, 1};
  video.setActive(false);
  m_rewarded = &video;
}

void AdOverlay::showFullScreen(FullScreenAd ad) {
  // Finishing the old ad first also restores the time scale, so the pause below saves the game's
  // own scale and not the 0 set for the old ad.
  if (m_shown) finishFullScreen();  // one full-screen ad at a time: the new one replaces it
  m_shown = std::make_unique<FullScreenAd>(std::move(ad));
  m_earned = false;
  m_left = m_shown->rewarded ? m_shown->seconds : 0;
  if (m_shown->rewarded) {
    if (m_rewarded) m_rewarded->setActive(true);
  } else {
    if (m_interstitialUnit) m_interstitialUnit->text = m_shown->unitId;
    if (m_interstitial) m_interstitial->setActive(true);
  }
  auto network = m_network.lock();
  // m_paused records that the stop is ours, so finishFullScreen leaves the time scale alone when
  // pauseOnBackground was off at the time of showing.
  if (network && network->pauseOnBackground && !m_paused) {
    m_scaleBefore = engine().time().timeScale();
    engine().time().setTimeScale(0);
    m_paused = true;
  }
  showCountdown();
}

void AdOverlay::finishFullScreen() {
  // Taking the ad out first makes fullScreenShown() false before the closed callback runs, and
  // keeps the callbacks alive until the end of this method.
  std::unique_ptr<FullScreenAd> ad = std::move(m_shown);
  if (m_interstitial) m_interstitial->setActive(false);
  if (m_rewarded) m_rewarded->setActive(false);
  m_left = 0;
  if (m_paused) {
    m_paused = false;
    // Only undo our own pause: a scene that set its own time scale meanwhile keeps it.
    if (engine().time().timeScale() == 0) engine().time().setTimeScale(m_scaleBefore);
  }
  // Reported last, when the panels are hidden and the time scale is back, so the callback finds
  // the overlay idle and can show another ad.
  if (ad && ad->closed) ad->closed();
}

// Closing a video before its countdown ends runs closed without earned, so no reward is reported.
void AdOverlay::Close() {
  if (m_shown) finishFullScreen();
}

void AdOverlay::ClickAd() {
  if (m_shown && m_shown->clicked) m_shown->clicked();
}

void AdOverlay::ClickBanner() {
  auto network = m_network.lock();
  if (network && network->bannerClicked) network->bannerClicked();
}

void AdOverlay::onUpdate() {
  auto network = m_network.lock();
  if (!network) return;
  // Goes first so that events due this frame have been delivered before the banner and countdown
  // are refreshed.
  network->pump();

  std::string unit;
  // bannerOnScreen fills in unit, which is used only when it returns true.
  bool bannerShown = network->bannerOnScreen && network->bannerOnScreen(unit);
  if (m_banner && m_banner->activeSelf() != bannerShown) m_banner->setActive(bannerShown);
  if (bannerShown && m_bannerLabel) m_bannerLabel->text = "Test ad  " + unit;
  holdBannerStrip(bannerShown);

  if (m_shown && m_shown->rewarded && !m_earned) {
    // The video plays on while the game is paused behind it.
    m_left -= engine().time().unscaledDeltaTime();
    // m_earned is set before the callback and stops this block from running again, so one video
    // pays once. The panel stays up until the player closes it.
    if (m_left <= 0) {
      m_left = 0;
      m_earned = true;
      if (m_shown->earned) m_shown->earned();
    }
  }
  showCountdown();
}

void AdOverlay::onDisable() { holdBannerStrip(false); }

void AdOverlay::holdBannerStrip(bool shown) {
  Input& input = engine().input();
  float strip = 0;
  if (shown && m_banner) {
    // Along the top of the screen's own safe area, clear of a notch, and held out of the safe
    // area the game lays itself out in.
    const float w = static_cast<float>(input.screenWidth());
    const float h = static_cast<float>(input.screenHeight());
    // The device's own area leaves out the strip reserved below; otherwise the banner would be
    // pushed down by its own reservation.
    const Rect safe = input.deviceSafeArea();
    if (RectTransform* rt = m_banner->getComponent<RectTransform>(); rt && w > 0 && h > 0) {
      // The safe area's top edge as a fraction of the screen height: with h = 2000, y = 0 and
      // height 1900, top is 0.95. Both anchors share it, so the banner keeps its fixed height.
      const float top = (safe.y + safe.height) / h;
      rt->anchorMin = {safe.x / w, top};
      rt->anchorMax = {(safe.x + safe.width) / w, top};
    }
    const Canvas* canvas = gameObject().getComponent<Canvas>();
    // Converts the banner's height from canvas units to screen pixels: at a scale factor of 1.5,
    // 90 becomes 135.
    strip = kBannerHeight * (canvas ? canvas->scaleFactor({w, h}) : 1.0f);
  }
  Input::Insets reserved = input.reservedInsets();
  // This runs every frame, so the insets are written only when the strip changes. The other sides
  // keep what was reserved there.
  if (reserved.top == strip) return;
  reserved.top = strip;
  input.setReservedInsets(reserved);
}

void AdOverlay::showCountdown() {
  if (!m_shown || !m_shown->rewarded || !m_countdown) return;
  // Rounding up keeps a part second visible: 4.2 reads 5, and 0.3 still reads 1.
  m_countdown->text = m_earned ? "Reward earned"
                               : "Reward in " + std::to_string(static_cast<int>(std::ceil(m_left)));
}

}  // namespace engine
