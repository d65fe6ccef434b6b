/*
 * Fetches a list of promoted apps from a server, keeps as many as the menu has places for,
 * downloads their pictures and shows them on request. One instance lives across scenes; a later
 * copy hands its scene references to it through adopt and is destroyed. GetRequest and
 * retryAfterWait start each other until an answer with status 200 arrives, after which fetchedAds
 * is filled and one GetTextureForAds runs per record. adsFetched tells adopt whether new places
 * can be opened at once, and each record's ready flag tells ShowAdIcon whether its picture can be
 * drawn.
 */
#include "services/ServerIconAD.h"

#include "gameplay/GameSettings.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/HttpClient.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <utility>

namespace {
engine::Ref<ServerIconAD> g_instance;
constexpr int kLongestWait = 10;
}  // namespace

void ServerIconAD::bindType(engine::TypeBuilder<ServerIconAD>& t) {
  using S = ServerIconAD;
  t.field("waitTime", &S::waitTime);
  t.field("fetchURL", &S::fetchURL);
  t.field("AdsPanel", &S::AdsPanel);
  t.field("iconsPlacements", &S::iconsPlacements);
  t.field("moreGamesButton", &S::moreGamesButton);
  t.field("switchSceneOnBack", &S::switchSceneOnBack);
  t.field("maxListBytes", &S::maxListBytes);
  t.field("maxPictureBytes", &S::maxPictureBytes);
  t.field("requestTimeout", &S::requestTimeout);
  t.op("ShowAdsPanel", &S::ShowAdsPanel);
  t.op("HideAdsPanel", &S::HideAdsPanel);
  t.op("MoreGamesClicked", &S::MoreGamesClicked);
  t.op("CancelMoreGames", &S::CancelMoreGames);
  t.op("SwitchScene", &S::SwitchScene);
  t.op<int>("ShowAdIcon", &S::ShowAdIcon);
}

ServerIconAD* ServerIconAD::serverAdInstance() { return g_instance.get(); }

void ServerIconAD::onCreate() {
  // A later copy returns before reaching startRoutine, so the list is requested by the surviving
  // instance alone and its fetchedAds carry over to the new scene.
  if (g_instance && g_instance.get() != this) {
    g_instance->adopt(*this);
    engine().destroy(gameObject());
    return;
  }
  g_instance = this;
  engine().dontDestroyOnLoad(gameObject());
  hidePlacements();
  // An address given by the scene wins; the settings fill in only an empty one.
  if (fetchURL.empty()) fetchURL = GameSettings::current().crossPromotionUrl;
  startRoutine(GetRequest(fetchURL), "GetRequest");
}

void ServerIconAD::adopt(ServerIconAD& later) {
  // The copy's references are the scene's live ones; where it names none, ours stay.
  if (later.AdsPanel) AdsPanel = later.AdsPanel;
  if (!later.iconsPlacements.empty()) iconsPlacements = later.iconsPlacements;
  if (later.moreGamesButton) moreGamesButton = later.moreGamesButton;
  std::erase_if(attachedObjects, [](const ObjRef& o) { return !o; });
  // Buttons of the scene that call the copy would call nothing once it is gone.
  engine::GameObject& copy = later.gameObject();
  // The lambda receives itself as a parameter because a lambda cannot name itself to recurse. It
  // walks the whole subtree and redirects just the actions aimed at the copy, leaving a button's
  // other actions alone.
  auto retarget = [&](auto& self, engine::GameObject& o) -> void {
    for (const auto& c : o.components()) {
      if (auto* button = dynamic_cast<engine::Button*>(c.get())) {
        for (engine::ButtonAction& a : button->onClick) {
          if (a.target.get() == &copy) a.target = &gameObject();
        }
      }
    }
    for (engine::Transform* child : o.transform().children()) self(self, child->gameObject());
  };
  // Runs after the references above were merged, so the walk covers the panel and button now in
  // use.
  for (const ObjRef& root : {moreGamesButton, AdsPanel}) {
    if (root) retarget(retarget, *root);
  }
  // The new places start as the first ones did, and show what the list already holds.
  hidePlacements();
  if (adsFetched) showPlacements();
}

void ServerIconAD::hidePlacements() {
  for (ObjRef& p : iconsPlacements) {
    if (p) p->setActive(false);
  }
}

void ServerIconAD::showPlacements() {
  // The smaller count bounds the loop: 2 records and 5 places open places 0 and 1, while the other
  // three stay hidden.
  const size_t shown = std::min(fetchedAds.size(), iconsPlacements.size());
  for (size_t i = 0; i < shown; ++i) {
    if (iconsPlacements[i]) iconsPlacements[i]->setActive(true);
  }
  // With no records the whole panel is closed, so that no empty one is left open.
  if (fetchedAds.empty() && AdsPanel) AdsPanel->setActive(false);
}

void ServerIconAD::onStart() {
  if (engine::Canvas* canvas = getComponent<engine::Canvas>()) {
    canvas->worldCamera = engine::Camera::main(engine());
  }
}

void ServerIconAD::onDestroy() {
  // The check matters when a later copy is destroyed: it must not clear the pointer to the
  // surviving instance.
  if (g_instance.get() == this) g_instance.reset();
}

void ServerIconAD::onUpdate() {
  if (!switchSceneOnBack) return;
  const float now = static_cast<float>(engine().time().realtimeSinceStartup());
  // Real time keeps the one-second gap independent of the game clock. After a press accepted at
  // 5.0, one at 5.8 is ignored and one at 6.2 switches; ignored presses do not move lastEscape, so
  // they never lengthen the gap.
  if (engine().input().getKeyDown(engine::Key::Escape) && now - lastEscape > 1.0f) {
    lastEscape = now;
    SwitchScene();
  }
}

// ---- the list ----

engine::Routine ServerIconAD::retryAfterWait(std::string uri, Wait wait) {
  if (wait == Wait::GameTime) {
    co_await engine::waitSeconds(static_cast<float>(waitTime));
  } else {
    // On the wall clock: a headless run's fast game clock would ask the server hundreds of times
    // a second, and a paused game should not hold the list back.
    engine::WallClock& clock = engine().wallClock();
    // The due time is fixed before waitTime grows, so this wait uses the current value.
    const double due = clock.now() + waitTime;
    co_await engine::until([&clock, due] { return clock.now() >= due; });
  }
  // Each retry waits a second longer up to the cap: starting from 8, the waits are 8, 9, 10, 10. A
  // scene value already above 10 is used unchanged.
  if (waitTime < kLongestWait) ++waitTime;
  startRoutine(GetRequest(std::move(uri)), "GetRequest");
}

// The address is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first co_await.
engine::Routine ServerIconAD::GetRequest(std::string uri) {
  if (!engine().device().isNetworkReachable()) {
    startRoutine(retryAfterWait(std::move(uri), Wait::GameTime), "GetRequest");
    co_return;
  }
  // Raising the limit to at least 1 keeps a negative scene value from turning into a huge size_t.
  engine::HttpLimits limits{static_cast<size_t>(std::max(1, maxListBytes)), requestTimeout};
  auto request = engine::HttpClient::shared().getText(uri, limits);
  co_await engine::finished(request);
  // A reference into the request, so the local request has to stay alive for as long as answer is
  // used.
  const engine::HttpResult& answer = request->result();
  engine::Log::write(std::to_string(answer.status));
  if (answer.networkError || answer.status != 200) {
    engine::Log::write("webRequest.isNetworkError");
    engine::Log::write(answer.error.empty() ? "HTTP status " + std::to_string(answer.status)
                                            : answer.error);
    // A server that fails is asked again after the same growing wait as an offline device, not
    // at once in a loop.
    startRoutine(retryAfterWait(std::move(uri), Wait::WallTime), "GetRequest");
    co_return;
  }
  const std::string& body = answer.body;
  engine::Log::write(body);
  std::vector<std::shared_ptr<IconAd>> records;
  std::vector<std::string> skipped;
  // A 200 answer that cannot be read counts as an empty list: it is logged, not asked for again,
  // and showPlacements then closes the panel.
  if (auto read = IconAd::ReadAnswer(body, &skipped)) {
    records = std::move(read).value();
  } else {
    engine::Log::warning("ServerIconAD: " + uri + ": the answer is " + read.error() +
                         "; no records");
  }
  engine::Log::write(std::to_string(records.size()));
  for (const std::string& s : skipped) {
    engine::Log::warning("ServerIconAD: " + uri + ": record " + s + "; left out");
  }
  keep(std::move(records));
  for (size_t i = 0; i < fetchedAds.size(); ++i) {
    engine::Log::write("fetched " + std::to_string(i));
    startRoutine(GetTextureForAds(fetchedAds[i]), "GetTextureForAds");
  }
  engine::Log::write(body);
  adsFetched = true;
  // The places open as soon as the list is in, without waiting for the picture routines started
  // above.
  showPlacements();
}

void ServerIconAD::keep(std::vector<std::shared_ptr<IconAd>> records) {
  const std::string& self = engine().device().packageId;
  // The menu shows one icon a place: a record past them would only download a picture unseen.
  for (auto& r : records) {
    // The limit counts kept records, not received ones. With 3 places and 5 records of which the
    // second is inactive, the first, third and fourth are kept. This app's own entry is skipped in
    // the same way and takes no place.
    if (fetchedAds.size() >= iconsPlacements.size()) break;
    if (r->active && r->bundle_id != self) fetchedAds.push_back(std::move(r));
  }
}

// ---- pictures ----

engine::Routine ServerIconAD::GetTextureForAds(std::shared_ptr<IconAd> ad) {
  engine::HttpLimits limits{static_cast<size_t>(std::max(1, maxPictureBytes)), requestTimeout};
  auto request = engine::HttpClient::shared().getPicture(ad->image_link, limits);
  co_await engine::finished(request);
  const engine::HttpResult& answer = request->result();
  // Both failure branches return with ready still false, so ShowAdIcon goes on ignoring this
  // record; the picture is not requested again.
  if (answer.networkError || answer.httpError) {
    engine::Log::write("www.isNetworkError || www.isHttpError");
    engine::Log::write(answer.error);
    co_return;
  }
  if (answer.pictureError || answer.status != 200) {
    engine::Log::warning(
        "ServerIconAD: " + ad->image_link + ": " +
        (answer.error.empty() ? "HTTP status " + std::to_string(answer.status) : answer.error) +
        "; the icon stays hidden");
    co_return;
  }
  engine::DecodedPicture picture = request->takePicture();
  auto texture = std::make_shared<engine::Texture2D>(picture.width, picture.height);
  // The pixels are moved out, so picture.rgba must not be read after this; width and height were
  // used beforehand.
  texture->setPixels(std::move(picture.rgba));
  texture->setMipmaps(std::move(picture.mipmaps));
  // The downloaded file is what is drawn: encoding the pixels again would hold the game thread
  // for seconds on a large picture.
  texture->applyEncoded(answer.body);
  ad->myTexture = texture;
  ad->spriteRunTime = engine::Texture2D::createSprite(
      texture, {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
      {0.5f, 0.5f}, 100);
  // Set last, once the sprite exists, because ShowAdIcon takes it as leave to use spriteRunTime.
  ad->ready = true;
}

// ---- panel ----

void ServerIconAD::ShowAdsPanel() {
  if (AdsPanel) AdsPanel->setActive(true);
}

void ServerIconAD::HideAdsPanel() {
  if (AdsPanel) AdsPanel->setActive(false);
}

void ServerIconAD::MoreGamesClicked() {
  // While no record is held, the panel is closed and the button stays as it was, so the player can
  // press it again later.
  if (!fetchedAds.empty()) {
    ShowAdsPanel();
    if (moreGamesButton) moreGamesButton->setActive(false);
  } else {
    HideAdsPanel();
  }
}

void ServerIconAD::CancelMoreGames() {
  HideAdsPanel();
  if (moreGamesButton) moreGamesButton->setActive(true);
}

// Scene 0 leads to scene 1, and every other scene leads back to 0.
void ServerIconAD::SwitchScene() { engine().loadScene(engine().activeSceneIndex() == 0 ? 1 : 0); }

void ServerIconAD::ShowAdIcon(int index) {
  // The negative test comes first, since the cast to size_t would turn -1 into a very large
  // number. The index counts kept records, not entries of the server's list.
  if (index < 0 || static_cast<size_t>(index) >= fetchedAds.size()) return;
  const IconAd& ad = *fetchedAds[static_cast<size_t>(index)];
  if (!ad.ready) return;
  if (engine::BoxCollider* box = getComponent<engine::BoxCollider>()) engine().destroy(*box);
  // The object's picture: an interface image here stands in for a sprite in the world.
  if (engine::Image* image = getComponent<engine::Image>()) image->sprite = ad.spriteRunTime;
  gameObject().addComponent<engine::BoxCollider>();
}
