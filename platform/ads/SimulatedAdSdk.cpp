/*
 * Simulates an ad SDK by turning each request into a timed task on one shared network object,
 * whose worker later raises the ad's events. A load is recorded, waits one latency and then draws
 * its outcome; a show uses up the loaded ad and hands the overlay a full-screen ad whose callbacks
 * schedule further events. Banners take another path: they are found through two hooks that the
 * constructor sets on the network. Load state is atomic because the worker writes it while the
 * game reads it.
 */
#include "platform/ads/SimulatedAdSdk.h"

#include "platform/ads/AdOverlay.h"
#include "platform/core/Log.h"

#include <atomic>
#include <utility>
#include <vector>

namespace engine {
namespace simulated {

using Network = std::shared_ptr<SimulatedAdNetwork>;

// Raises `event` of `ad` on the worker, `delay` seconds of real time from now. The ad lives until
// its event has gone out.
template <class Ad, class Base, class Args>
void raiseLater(const Network& network, const std::shared_ptr<Ad>& ad, AdEvent<Args> Base::*event,
                Args args, double delay = 0) {
  // The task owns a share of the ad, so dropping the last outside reference does not cancel the
  // event; forget() silences it by disconnecting the handlers instead.
  network->schedule(delay,
                    [ad, event, args = std::move(args)] { ((*ad).*event).raise(*ad, args); });
}

// Starts a load: the answer comes one latency later, drawn on the worker.
template <class Ad>
void startLoad(const Network& network, const std::shared_ptr<Ad>& ad, const char* format,
               const AdRequest& request) {
  network->loads.push_back({format, ad->unitId(), request});
  network->overlay();  // the overlay drives the network's clock from now on
  // Loading again gives up an ad that was ready: it counts as not loaded until the new answer
  // comes.
  ad->markLoaded(false);
  // Reachability is taken at the request, so a connection that changes during the latency does not
  // alter this answer.
  const bool reachable = network->reachable();
  // Held weakly, unlike in raiseLater(): an ad dropped while loading is freed and gets no answer.
  std::weak_ptr<Ad> weak = ad;
  SimulatedAdNetwork* raw = network.get();
  network->schedule(network->settings().loadLatencySeconds, [weak, raw, reachable] {
    auto self = weak.lock();
    // Leaving before drawLoad() means an abandoned ad draws no outcome.
    if (!self || self->gone()) return;
    SimulatedAdNetwork::LoadOutcome outcome = raw->drawLoad(reachable);
    if (outcome == SimulatedAdNetwork::LoadOutcome::Loaded) {
      // Set before the event, so a handler that asks already finds the ad loaded.
      self->markLoaded(true);
      self->OnAdLoaded.raise(*self, {});
    } else {
      self->OnAdFailedToLoad.raise(*self, {SimulatedAdNetwork::message(outcome)});
    }
  });
}

// What the three simulated formats share: their network, unit id and load state.
template <class Format>
class SimulatedFormat : public Format {
 public:
  SimulatedFormat(Network network, std::string unitId)
      : m_network(std::move(network)), m_unit(std::move(unitId)) {}
  const std::string& unitId() const override { return m_unit; }
  void markLoaded(bool loaded) { m_loaded = loaded; }
  bool gone() const { return m_destroyed; }

 protected:
  // No events after this.
  void forget() {
    m_destroyed = true;
    m_loaded = false;
    this->OnAdLoaded.disconnectAll();
    this->OnAdFailedToLoad.disconnectAll();
    this->OnAdOpening.disconnectAll();
    this->OnAdClosed.disconnectAll();
    if constexpr (requires(Format & f) { f.OnAdLeavingApplication; }) {
      this->OnAdLeavingApplication.disconnectAll();
    }
  }

  Network m_network;
  std::string m_unit;
  std::atomic<bool> m_loaded{false};
  std::atomic<bool> m_destroyed{false};
};

class SimulatedBannerView : public SimulatedFormat<BannerView>,
                            public std::enable_shared_from_this<SimulatedBannerView> {
 public:
  using SimulatedFormat::SimulatedFormat;
  bool onScreen() const { return !m_destroyed && m_loaded && m_visible; }

  void loadAd(const AdRequest& request) override {
    if (m_destroyed) return;
    startLoad(m_network, shared_from_this(), "banner", request);
  }
  void show() override { m_visible = true; }
  void hide() override { m_visible = false; }
  void destroy() override { forget(); }
  // Schedules the events of one click. The shared pointer keeps the banner alive until the last
  // one is out; a destroy() before then leaves OnAdClosed with no handlers.
  void clicked() {
    auto self = shared_from_this();
    raiseLater(m_network, self, &BannerView::OnAdOpening, AdEventArgs{});
    raiseLater(m_network, self, &BannerView::OnAdLeavingApplication, AdEventArgs{});
    // The player comes back from the advertiser's page a moment later.
    raiseLater(m_network, self, &BannerView::OnAdClosed, AdEventArgs{}, 0.5);
  }

 private:
  bool m_visible = true;  // a banner shows itself once loaded, until hidden
};

class SimulatedInterstitialAd : public SimulatedFormat<InterstitialAd>,
                                public std::enable_shared_from_this<SimulatedInterstitialAd> {
 public:
  using SimulatedFormat::SimulatedFormat;

  void loadAd(const AdRequest& request) override {
    if (m_destroyed) return;
    startLoad(m_network, shared_from_this(), "interstitial", request);
  }
  // Both flags count: a load answer already past its gone() check can still set m_loaded after
  // forget() has cleared it.
  bool isLoaded() const override { return m_loaded && !m_destroyed; }
  void show() override {
    if (!isLoaded()) return;
    // Cleared ahead of the cap and the failure draw, so a refused show uses up the ad too and the
    // game must load again.
    m_loaded = false;  // an interstitial is shown once
    // A capped show is refused the way a failed one is: nothing covers the game, which goes on.
    std::string why;
    if (!m_network->cap().allows(m_unit, m_network->settings().interstitialCap, why)) {
      Log::write("ad network: interstitial " + m_unit + " not shown, frequency cap: " + why);
      return;
    }
    if (m_network->drawShowFailure()) {
      Log::write("ad network: interstitial " + m_unit + " failed to show");
      return;
    }
    // Counted only once both refusals are passed, so a capped or failed show takes nothing from
    // the cap.
    m_network->cap().shown(m_unit);
    // The overlay holds the ad while it is on screen, as a phone's SDK does, so its events
    // still come when the game has let go of it.
    auto self = shared_from_this();
    Network network = m_network;
    AdOverlay::FullScreenAd ad;
    ad.unitId = m_unit;
    ad.clicked = [self, network] {
      raiseLater(network, self, &InterstitialAd::OnAdLeavingApplication, AdEventArgs{});
    };
    ad.closed = [self, network] {
      raiseLater(network, self, &InterstitialAd::OnAdClosed, AdEventArgs{});
    };
    m_network->overlay().showFullScreen(std::move(ad));
    raiseLater(m_network, self, &InterstitialAd::OnAdOpening, AdEventArgs{});
  }
  void destroy() override { forget(); }
};

class SimulatedRewardedAd : public SimulatedFormat<RewardedAd>,
                            public std::enable_shared_from_this<SimulatedRewardedAd> {
 public:
  using SimulatedFormat::SimulatedFormat;

  void loadAd(const AdRequest& request) override {
    startLoad(m_network, shared_from_this(), "rewarded", request);
  }
  bool isLoaded() const override { return m_loaded; }
  void show() override {
    auto self = shared_from_this();
    // Unlike an interstitial, a rewarded ad reports each refusal, through a scheduled event rather
    // than from inside show().
    if (!m_loaded) {
      raiseLater(m_network, self, &RewardedAd::OnAdFailedToShow,
                 AdErrorEventArgs{"The ad is not ready to be shown"});
      return;
    }
    m_loaded = false;  // a video is shown once
    if (m_network->drawShowFailure()) {
      raiseLater(m_network, self, &RewardedAd::OnAdFailedToShow,
                 AdErrorEventArgs{"The video could not be played"});
      return;
    }
    Network network = m_network;
    AdOverlay::FullScreenAd ad;
    ad.rewarded = true;
    ad.unitId = m_unit;
    ad.seconds = m_network->settings().rewardedSeconds;
    // The reward and the closing are separate callbacks: closing the ad does not by itself grant
    // anything.
    ad.earned = [self, network] {
      raiseLater(network, self, &RewardedAd::OnUserEarnedReward, Reward{"coins", 1});
    };
    ad.closed = [self, network] {
      raiseLater(network, self, &RewardedAd::OnAdClosed, AdEventArgs{});
    };
    m_network->overlay().showFullScreen(std::move(ad));
    raiseLater(m_network, self, &RewardedAd::OnAdOpening, AdEventArgs{});
  }
};

}  // namespace simulated

using simulated::SimulatedBannerView;
using simulated::SimulatedInterstitialAd;
using simulated::SimulatedRewardedAd;

struct SimulatedAdSdk::BannerList {
  std::vector<std::weak_ptr<SimulatedBannerView>> items;
};

SimulatedAdSdk::SimulatedAdSdk(Engine& engine, AdNetworkSettings settings, uint64_t seed)
    : m_network(std::make_shared<SimulatedAdNetwork>(engine, settings, seed)) {
  // The banners made so far, newest last; the overlay shows the newest one on screen.
  m_banners = std::make_shared<BannerList>();
  // The hooks hold the list, not the SDK object, so they stay valid on a network that outlives it
  // through ads the game still holds.
  auto current = [banners = m_banners]() -> std::shared_ptr<SimulatedBannerView> {
    std::erase_if(banners->items, [](const auto& b) { return b.expired() || b.lock()->gone(); });
    // With banners A, B and C made in that order and C hidden, B is returned if it is loaded and
    // visible.
    for (auto it = banners->items.rbegin(); it != banners->items.rend(); ++it) {
      if (auto b = it->lock(); b && b->onScreen()) return b;
    }
    return nullptr;
  };
  m_network->bannerOnScreen = [current](std::string& unit) {
    auto b = current();
    if (b) unit = b->unitId();
    return b != nullptr;
  };
  m_network->bannerClicked = [current] {
    if (auto b = current()) b->clicked();
  };
}

// Ads keep their own share of the network, so releasing m_network may not end it; shutdown() is
// called outright. Another SDK installed since this one stays installed.
SimulatedAdSdk::~SimulatedAdSdk() {
  if (installed() == this) install(nullptr);
  m_network->shutdown();
}

// Answers once per call after the load latency, even when the network is unreachable: the
// adapter's entry is then false. An empty callback is allowed.
void SimulatedAdSdk::initialize(std::function<void(const InitializationStatus&)> onComplete) {
  ++m_network->initializeCalls;
  m_network->overlay();
  const bool reachable = m_network->reachable();
  m_network->schedule(m_network->settings().loadLatencySeconds,
                      [onComplete = std::move(onComplete), reachable] {
                        InitializationStatus status;
                        status.adapters["simulated network"] = reachable;
                        if (onComplete) onComplete(status);
                      });
}

// This setter and the consent ones below only store values on the network, to be read back through
// the accessors in the header.
void SimulatedAdSdk::setAppPauseOnBackground(bool pause) { m_network->pauseOnBackground = pause; }
void SimulatedAdSdk::setRestrictDataCollection(bool r) {
  m_network->consent.restrictDataCollection = r;
}
void SimulatedAdSdk::setHasUserConsent(bool c) { m_network->consent.hasUserConsent = c; }
void SimulatedAdSdk::setConsentMetadata(bool c) { m_network->consent.consentMetadata = c; }
void SimulatedAdSdk::setConsentRequired(bool r) { m_network->consent.consentRequired = r; }
void SimulatedAdSdk::setConsentString(std::string c) { m_network->consent.consentString = c; }

std::shared_ptr<BannerView> SimulatedAdSdk::createBannerView(std::string unitId, AdSize,
                                                             AdPosition) {
  auto banner = std::make_shared<SimulatedBannerView>(m_network, std::move(unitId));
  // Appending keeps the newest last, which the lookup's reverse walk relies on.
  m_banners->items.push_back(banner);
  return banner;
}

std::shared_ptr<InterstitialAd> SimulatedAdSdk::createInterstitialAd(std::string unitId) {
  // Ads must be owned by a shared_ptr, since loadAd() and show() call shared_from_this(), which
  // throws otherwise.
  return std::make_shared<SimulatedInterstitialAd>(m_network, std::move(unitId));
}

std::shared_ptr<RewardedAd> SimulatedAdSdk::createRewardedAd(std::string unitId) {
  return std::make_shared<SimulatedRewardedAd>(m_network, std::move(unitId));
}

}  // namespace engine
