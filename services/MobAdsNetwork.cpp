/*
 * Runs the banner, interstitial and rewarded ads of the ad SDK from one manager that outlives
 * scene changes. InitializeAds waits for a network, passes on the stored consent and starts the
 * SDK; initializationComplete then loads the formats in use. SDK events may arrive on another
 * thread, so hook turns each into work on m_queue, which onUpdate drains on the game thread. The
 * handlers run there and show, reload or report a reward. Replacing or dropping an ad goes
 * together with unhook, which also cancels events already queued.
 */
#include "services/MobAdsNetwork.h"

#include "gameplay/GameSettings.h"
#include "gameplay/ProgressKeys.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessRecords.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/store/KeyValueStore.h"

#include <algorithm>
#include <utility>

namespace {
engine::Ref<MobAdsNetwork> g_instance;
}

// One ad object per format for the whole process. Loading a format replaces its object, and
// onDestroy of the live manager releases all three.
std::shared_ptr<engine::BannerView> MobAdsNetwork::bannerView;
std::shared_ptr<engine::InterstitialAd> MobAdsNetwork::interstitial;
std::shared_ptr<engine::RewardedAd> MobAdsNetwork::rewardedAd;

namespace {
// The formats of a manager gone with an earlier test's engine.
const bool kMobAdsNetworkRecord = engine::ProcessRecords::add("MobAdsNetwork", [] {
  MobAdsNetwork::bannerView.reset();
  MobAdsNetwork::interstitial.reset();
  MobAdsNetwork::rewardedAd.reset();
});
}  // namespace

void MobAdsNetwork::bindType(engine::TypeBuilder<MobAdsNetwork>& t) {
  using M = MobAdsNetwork;
  t.enumField("statusOfBanner", &M::statusOfBanner, {"Show", "Hide"});
  t.field("BannerID", &M::BannerID);
  t.field("RewardedVideoId", &M::RewardedVideoId);
  t.field("PackageName", &M::PackageName);
  t.field("InterstitialIds", &M::InterstitialIds);
  t.field("interstitialCounter", &M::interstitialCounter);
  t.field("bannerUsed", &M::bannerUsed);
  t.field("intersitialUsed", &M::intersitialUsed);
  t.field("rewardedAdUsed", &M::rewardedAdUsed);
  t.op("InitializeAds", &M::InitializeAds);
  t.op("loadBanner", &M::loadBanner);
  t.op("showBanner", &M::showBanner);
  t.op("HideBanner", &M::HideBanner);
  // With a number, a scene loads that entry of InterstitialIds; without one, the rotation moves on
  // to the next entry.
  t.op<int>("LoadInterstitial", &M::LoadInterstitial);
  t.op("LoadInterstitial", static_cast<void (M::*)()>(&M::LoadInterstitial));
  t.op("ShowInterstitial", &M::ShowInterstitial);
  t.op("CreateAndLoadRewardedAd", &M::CreateAndLoadRewardedAd);
  t.op("RemoveRewardedEvents", &M::RemoveRewardedEvents);
  t.op("RateUs", &M::RateUs);
}

MobAdsNetwork* MobAdsNetwork::instance() { return g_instance.get(); }

// ---- start-up ----

void MobAdsNetwork::onCreate() {
  m_queue.reset();  // a copy made by cloning shares nothing with its original
  // The first manager stays across scene loads and becomes the rewarded-video provider. A later
  // one, such as the copy in a scene loaded again, gets no queue and destroys its own game object.
  if (!g_instance) {
    engine().dontDestroyOnLoad(gameObject());
    g_instance = this;
    takeBuildIds();
    m_queue = std::make_shared<engine::MainThreadQueue>();
    AdCommands::setRewardedVideoProvider(this);
  } else if (g_instance.get() != this) {
    engine().destroy(gameObject());
  }
}

void MobAdsNetwork::takeBuildIds() {
  const GameSettings& build = GameSettings::current();
  // A build id replaces only an id that is still the sample, so one set in the scene wins, and an
  // empty build id changes nothing. The interstitial list counts as the sample only when that id
  // is its single entry.
  if (BannerID == kSampleBannerId && !build.adBannerId.empty()) BannerID = build.adBannerId;
  if (RewardedVideoId == kSampleRewardedId && !build.adRewardedId.empty())
    RewardedVideoId = build.adRewardedId;
  const bool sampleList =
      InterstitialIds.size() == 1 && InterstitialIds[0] == kSampleInterstitialId;
  if (sampleList && !build.adInterstitialIds.empty()) InterstitialIds = build.adInterstitialIds;
}

void MobAdsNetwork::onStart() {
  // Asks the live manager, which need not be this object: a duplicate has an `initialized` of its
  // own.
  MobAdsNetwork* live = instance();
  if (live && live->initialized) return;
  if (PackageName.empty()) {
    engine::Log::error("Enter a valid package name in inspector view!");
  } else {
    engine::Log::write("Package Name IS :" + PackageName);
  }
}

void MobAdsNetwork::onUpdate() {
  // A duplicate manager has no queue.
  if (m_queue) m_queue->drain();
}

void MobAdsNetwork::onDestroy() {
  // A duplicate going away must leave the shared ad objects and the provider to the live manager.
  if (g_instance.get() != this) return;
  // Queued work holds `this` as a plain pointer, so the queue has to close before the manager is
  // gone.
  if (m_queue) m_queue->close();
  // Detached before the ads are destroyed, so an event raised by destroy cannot reach a handler;
  // HandleInterstitialClosed, for one, would load a new ad.
  unhook(m_bannerHooks);
  unhook(m_interstitialHooks);
  unhook(m_rewardedHooks);
  if (bannerView) bannerView->destroy();
  if (interstitial) interstitial->destroy();
  bannerView.reset();
  interstitial.reset();
  rewardedAd.reset();
  // Leaves alone a provider that somebody else has put in since.
  if (AdCommands::rewardedVideoProvider() == this) AdCommands::setRewardedVideoProvider(nullptr);
  g_instance.reset();
}

// ---- SDK events reach the game thread ----

template <class Ad, class Base, class Args>
void MobAdsNetwork::hook(std::vector<Hook>& hooks, const std::shared_ptr<Ad>& ad,
                         engine::AdEvent<Args> Base::*event,
                         void (MobAdsNetwork::*handler)(engine::AdObject&, const Args&)) {
  // Each connection has its own token, live until unhook erases it. Disconnecting alone would not
  // be enough, as an event may already sit in the queue; the token check drops it there.
  const uint64_t token = ++m_nextToken;
  m_liveTokens.push_back(token);
  // The callback is kept by the ad's own event, so a strong pointer to the ad would form a cycle
  // and the ad would never be freed.
  std::weak_ptr<Ad> weak = ad;
  std::weak_ptr<engine::MainThreadQueue> queue = m_queue;
  // Runs on the SDK's thread: it only posts. The posted work runs in onUpdate, where `this` is
  // alive (the queue closes with it), and skips an event whose handler was unhooked meanwhile.
  const uint64_t id =
      ((*ad).*event)
          .connect([this, token, weak, queue, handler](engine::AdObject&, const Args& args) {
            if (auto q = queue.lock()) {
              // Captures a copy of `args`, because the SDK's reference is good only during its
              // call and the handler runs later.
              q->post([this, token, weak, handler, args] {
                if (std::find(m_liveTokens.begin(), m_liveTokens.end(), token) ==
                    m_liveTokens.end())
                  return;
                // The lock keeps the sender alive for the whole handler, even when the handler
                // replaces the shared pointer to it, as HandleRewardedAdClosed does.
                if (auto sender = weak.lock()) (this->*handler)(*sender, args);
              });
            }
          });
  // The raw address is only compared in unhook, not followed. Disconnecting goes through the weak
  // pointer, so a hook can outlast its ad.
  hooks.push_back({ad.get(), token, [weak, event, id] {
                     if (auto a = weak.lock()) ((*a).*event).disconnect(id);
                   }});
}

// A null owner removes all hooks in the list, otherwise only those of that ad. With two videos in
// m_rewardedHooks at six hooks each, naming the older one removes its six and leaves the newer
// one's six.
void MobAdsNetwork::unhook(std::vector<Hook>& hooks, const engine::AdObject* owner) {
  std::erase_if(hooks, [&](Hook& h) {
    if (owner && h.owner != owner) return false;
    h.disconnect();
    std::erase(m_liveTokens, h.token);
    return true;
  });
}

bool MobAdsNetwork::networkReachable() const { return engine().device().isNetworkReachable(); }

// ---- initialisation ----

void MobAdsNetwork::InitializeAds() {
  if (initialized) return;
  // While offline, the routine calls back here after its wait, so the attempt repeats until a
  // network is there.
  if (!networkReachable()) {
    startRoutine(InitializeWithTimeDelay(), "InitializeWithTimeDelay");
    return;
  }
  engine::AdSdk* sdk = engine::AdSdk::installed();
  if (!sdk) {
    if (!m_noSdkLogged) engine::Log::info("MobAdsNetwork: this build has no ad SDK; no ads");
    m_noSdkLogged = true;
    return;
  }
  engine::KeyValueStore& store = engine().store();
  // With no stored answer the SDK's consent settings are left untouched. They are made before
  // initialize, so that they are in place when the SDK starts.
  if (progress::ConsentSet.exists(store)) {
    const bool consent = progress::ConsentSet.get(store) == 1;
    sdk->setRestrictDataCollection(consent);
    sdk->setHasUserConsent(consent);
    sdk->setConsentMetadata(consent);
    sdk->setConsentRequired(consent);
    sdk->setConsentString(consent ? "1" : "0");
  }
  std::weak_ptr<engine::MainThreadQueue> queue = m_queue;
  // The answer may come on the SDK's thread, so it only posts; initializationComplete runs at a
  // later drain, or not at all if the queue is gone.
  sdk->initialize([this, queue](const engine::InitializationStatus&) {
    if (auto q = queue.lock()) q->post([this] { initializationComplete(); });
  });
  sdk->setAppPauseOnBackground(true);
}

engine::Routine MobAdsNetwork::InitializeWithTimeDelay() {
  // The flag is true while a retry is waiting, so several calls made offline lead to a single
  // retry; the extra routines end here.
  if (initializedCalled) {
    co_await engine::waitRealSeconds(0);
    co_return;
  }
  initializedCalled = true;
  co_await engine::waitRealSeconds(5);
  // Cleared before the call, because InitializeAds starts this routine again if the network is
  // still away, and that new run would give up on seeing the flag set.
  initializedCalled = false;
  InitializeAds();
}

void MobAdsNetwork::initializationComplete() {
  initialized = true;
  if (intersitialUsed) LoadInterstitial(0);
  if (bannerUsed) loadBanner();
  if (rewardedAdUsed) CreateAndLoadRewardedAd();
  // Matches the entry 0 loaded above, so the next step of the rotation takes entry 1.
  interstitialCounter = 0;
}

engine::AdRequest MobAdsNetwork::CreateAdRequest() {
  engine::AdRequestBuilder builder;
  builder.addKeyword("game");
  // Unless the consent value reads 1, the request asks for non-personalised ads.
  if (progress::ConsentSet.get(engine().store()) != 1) builder.addExtra("npa", "1");
  return builder.build();
}

void MobAdsNetwork::RateUs() {
  engine().device().openUrl(GameSettings::current().storeProductPrefix + urlEscape(PackageName));
}

// ---- banner ----

void MobAdsNetwork::loadBanner() {
  engine::AdSdk* sdk = engine::AdSdk::installed();
  if (!sdk) return;
  if (bannerView) {
    // The old banner's handlers go first; otherwise its late events would be taken for those of
    // the new one.
    unhook(m_bannerHooks);
    bannerView->destroy();
  }
  bannerView =
      sdk->createBannerView(BannerID, engine::AdSize::SmartBanner, engine::AdPosition::Top);
  using B = engine::BannerView;
  hook(m_bannerHooks, bannerView, &B::OnAdLoaded, &MobAdsNetwork::HandleAdLoaded);
  hook(m_bannerHooks, bannerView, &B::OnAdFailedToLoad, &MobAdsNetwork::HandleAdFailedToLoad);
  hook(m_bannerHooks, bannerView, &B::OnAdOpening, &MobAdsNetwork::HandleAdOpened);
  hook(m_bannerHooks, bannerView, &B::OnAdClosed, &MobAdsNetwork::HandleAdClosed);
  hook(m_bannerHooks, bannerView, &B::OnAdLeavingApplication,
       &MobAdsNetwork::HandleAdLeftApplication);
  // Requested last, when the handlers are attached, so no result can be missed.
  bannerView->loadAd(CreateAdRequest());
}

void MobAdsNetwork::showBanner() {
  // Recorded even when nothing can be shown yet, because HandleAdLoaded reads it once the banner
  // arrives.
  statusOfBanner = BannerStatus::Show;
  // Nothing is requested before the SDK is initialised (that is, before the privacy policy was
  // accepted); initialisation loads the banner itself.
  if (!initialized) return;
  if (!bannerView) {
    loadBanner();
  } else {
    bannerView->show();
  }
}

void MobAdsNetwork::HideBanner() {
  statusOfBanner = BannerStatus::Hide;
  if (!initialized || !bannerView) return;
  bannerView->hide();
  engine::Log::write("CallForHidebannerSend");
}

void MobAdsNetwork::HandleAdLoaded(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("HandleAdLoaded event received");
  // Applies the latest wish: a HideBanner made while the banner was loading hides it now.
  // showBanner does not load again here, since bannerView is already set.
  if (statusOfBanner == BannerStatus::Hide) {
    HideBanner();
  } else {
    showBanner();
  }
}

void MobAdsNetwork::HandleAdFailedToLoad(engine::AdObject&,
                                         const engine::AdFailedToLoadEventArgs& args) {
  engine::Log::write("HandleFailedToReceiveAd event received with message: " + args.message);
}

void MobAdsNetwork::HandleAdOpened(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("HandleAdOpened event received");
}

void MobAdsNetwork::HandleAdClosed(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("HandleAdClosed event received");
}

void MobAdsNetwork::HandleAdLeftApplication(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("HandleAdLeftApplication event received");
}

// ---- interstitials, in rotation ----

void MobAdsNetwork::LoadInterstitial(int id) {
  // With no ids there is nothing to rotate over; stop rather than go round for ever.
  if (InterstitialIds.empty()) return;
  // An unusable number falls back to the rotation, which comes back with a valid index because the
  // list is not empty, so the two overloads call each other just once.
  if (id < 0 || static_cast<size_t>(id) >= InterstitialIds.size()) {
    LoadInterstitial();
    return;
  }
  engine::AdSdk* sdk = engine::AdSdk::installed();
  if (!sdk) return;
  if (interstitial) {
    unhook(m_interstitialHooks);
    interstitial->destroy();
  }
  interstitial = sdk->createInterstitialAd(InterstitialIds[static_cast<size_t>(id)]);
  using I = engine::InterstitialAd;
  hook(m_interstitialHooks, interstitial, &I::OnAdLoaded, &MobAdsNetwork::HandleInterstitialLoaded);
  hook(m_interstitialHooks, interstitial, &I::OnAdFailedToLoad,
       &MobAdsNetwork::HandleInterstitialFailedToLoad);
  hook(m_interstitialHooks, interstitial, &I::OnAdOpening,
       &MobAdsNetwork::HandleInterstitialOpened);
  hook(m_interstitialHooks, interstitial, &I::OnAdClosed, &MobAdsNetwork::HandleInterstitialClosed);
  hook(m_interstitialHooks, interstitial, &I::OnAdLeavingApplication,
       &MobAdsNetwork::HandleInterstitialLeftApplication);
  interstitial->loadAd(CreateAdRequest());
}

void MobAdsNetwork::LoadInterstitial() {
  if (InterstitialIds.empty()) return;
  ++interstitialCounter;
  // Wraps round: with three ids, 2 becomes 3 and then 0. The test for a negative value matters
  // because the counter is also a scene field.
  if (interstitialCounter < 0 || static_cast<size_t>(interstitialCounter) >= InterstitialIds.size())
    interstitialCounter = 0;
  LoadInterstitial(interstitialCounter);
}

void MobAdsNetwork::ShowInterstitial() {
  // If no ad is ready, this call shows nothing and only requests the next id, for a later call to
  // show.
  if (interstitial && interstitial->isLoaded()) {
    interstitial->show();
    return;
  }
  if (networkReachable() && initialized) LoadInterstitial();
}

void MobAdsNetwork::HandleInterstitialLoaded(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("HandleInterstitialLoaded event received");
}

void MobAdsNetwork::HandleInterstitialFailedToLoad(engine::AdObject&,
                                                   const engine::AdFailedToLoadEventArgs& args) {
  engine::Log::write("HandleInterstitialFailedToLoad event received with message: " + args.message);
  // No new request is made here; the next ShowInterstitial that finds nothing loaded moves on to
  // the following id.
  unhook(m_interstitialHooks);
}

void MobAdsNetwork::HandleInterstitialOpened(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("HandleInterstitialOpened event received");
}

void MobAdsNetwork::HandleInterstitialClosed(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("HandleInterstitialClosed event received");
  unhook(m_interstitialHooks);
  // Loads the next id straight away, to have an ad ready by the next ShowInterstitial.
  LoadInterstitial();
}

void MobAdsNetwork::HandleInterstitialLeftApplication(engine::AdObject&,
                                                      const engine::AdEventArgs&) {
  engine::Log::write("HandleInterstitialLeftApplication event received");
}

// ---- rewarded video ----

void MobAdsNetwork::CreateAndLoadRewardedAd() {
  engine::AdSdk* sdk = engine::AdSdk::installed();
  if (!sdk) return;
  // A video still on screen keeps its handlers: its outcome reaches the latest caller.
  rewardedAd = sdk->createRewardedAd(RewardedVideoId);
  using R = engine::RewardedAd;
  // These join any hooks of an earlier video in the same list; the owner stored with each hook
  // tells them apart.
  hook(m_rewardedHooks, rewardedAd, &R::OnAdLoaded, &MobAdsNetwork::HandleRewardedAdLoaded);
  hook(m_rewardedHooks, rewardedAd, &R::OnAdFailedToLoad,
       &MobAdsNetwork::HandleRewardedAdFailedToLoad);
  hook(m_rewardedHooks, rewardedAd, &R::OnAdOpening, &MobAdsNetwork::HandleRewardedAdOpening);
  hook(m_rewardedHooks, rewardedAd, &R::OnAdFailedToShow,
       &MobAdsNetwork::HandleRewardedAdFailedToShow);
  hook(m_rewardedHooks, rewardedAd, &R::OnUserEarnedReward, &MobAdsNetwork::OnSuccess);
  hook(m_rewardedHooks, rewardedAd, &R::OnAdClosed, &MobAdsNetwork::HandleRewardedAdClosed);
  rewardedAd->loadAd(CreateAdRequest());
}

void MobAdsNetwork::ShowRewardedAd(std::function<void()> Success, std::function<void()> Fail) {
  // Replaces a pair still waiting from an earlier call, and the replaced pair is not run. Stored
  // before show, so the actions are in place when the outcome arrives.
  successAction = std::move(Success);
  failAction = std::move(Fail);
  // Noted before CreateAndLoadRewardedAd can set the pointer; the log line below is meant for a
  // video that was there but not loaded.
  const bool existed = rewardedAd != nullptr;
  if (rewardedAd && rewardedAd->isLoaded()) {
    rewardedAd->show();
    return;
  }
  // A video requested here serves a later call. This caller gets its failure action at once,
  // before the function returns.
  if (networkReachable() && initialized && rewardedAdUsed) CreateAndLoadRewardedAd();
  runRewardAction(false);
  if (existed) engine::Log::write("Rewarded ad is not ready yet");
}

void MobAdsNetwork::runRewardAction(bool success) {
  std::function<void()> action = success ? successAction : failAction;
  // Both are cleared before the action runs. That way one request has at most one outcome, and an
  // action that itself calls ShowRewardedAd does not have its new pair wiped.
  successAction = nullptr;
  failAction = nullptr;
  if (action) action();
}

void MobAdsNetwork::RemoveRewardedEvents() {
  // Detaches only the current video; an older one still on screen keeps its handlers.
  if (rewardedAd) unhook(m_rewardedHooks, rewardedAd.get());
}

void MobAdsNetwork::HandleRewardedAdLoaded(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("RewardedAdLoaded event received");
}

// The handlers below detach the video that sent the event. That is the current one unless a
// newer video was asked for while it was on screen, and then the newer one keeps its handlers.
void MobAdsNetwork::HandleRewardedAdFailedToLoad(engine::AdObject& sender,
                                                 const engine::AdFailedToLoadEventArgs& args) {
  unhook(m_rewardedHooks, &sender);
  engine::Log::write("RewardedAdFailedToLoad event received with message: " + args.message);
}

void MobAdsNetwork::HandleRewardedAdOpening(engine::AdObject&, const engine::AdEventArgs&) {
  engine::Log::write("RewardedAdOpening event received");
}

void MobAdsNetwork::HandleRewardedAdFailedToShow(engine::AdObject& sender,
                                                 const engine::AdErrorEventArgs& args) {
  unhook(m_rewardedHooks, &sender);
  // The caller hears of the failure before the replacement video is requested.
  runRewardAction(false);
  CreateAndLoadRewardedAd();
  engine::Log::write("RewardedAdFailedToShow event received with message: " + args.message);
}

void MobAdsNetwork::HandleRewardedAdClosed(engine::AdObject& sender, const engine::AdEventArgs&) {
  unhook(m_rewardedHooks, &sender);
  // A rewarded video can be shown only once, so a fresh one is loaded for the next request.
  CreateAndLoadRewardedAd();
  engine::Log::write("RewardedAdClosed event received");
}

// Runs when the reward is earned, not when the video closes. It also drops the failure action, so
// a later failure event cannot report this request again.
void MobAdsNetwork::OnSuccess(engine::AdObject&, const engine::Reward&) { runRewardAction(true); }
