#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "services/IconAd.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

// Fetches the cross-promotion list once per process, keeps the active records that promote other
// apps, downloads their icons and keeps everything in memory. One instance lives for the whole
// process; a later one (the menu loaded again) hands its panel, icon places and button over to it
// and destroys its object at once. Icons (TSIconAds) show its records.
class ServerIconAD : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<ServerIconAD>& t);

  using ObjRef = engine::Ref<engine::GameObject>;

  std::vector<std::shared_ptr<IconAd>> fetchedAds;
  bool adsFetched = false;
  int waitTime = 1;  // seconds between attempts; grows by one per failed attempt up to 10
  std::string fetchURL;
  ObjRef AdsPanel;
  std::vector<ObjRef> iconsPlacements;
  std::vector<ObjRef> attachedObjects;
  float lastEscape = 0;
  ObjRef moreGamesButton;
  // The back key switches between scenes 0 and 1; a scene where back means something else (the
  // menu's exit question) turns it off.
  bool switchSceneOnBack = true;
  // Bounds of the downloads: a larger or slower answer counts as a failed one.
  int maxListBytes = 256 * 1024;
  int maxPictureBytes = 2 * 1024 * 1024;
  float requestTimeout = 10;

  // The live fetcher, or nullptr.
  static ServerIconAD* serverAdInstance();

  void onCreate() override;
  void onStart() override;
  // The back key switches between scene 0 and 1.
  void onUpdate() override;
  void onDestroy() override;

  void ShowAdsPanel();
  void HideAdsPanel();
  void MoreGamesClicked();
  void CancelMoreGames();
  void SwitchScene();
  void ShowAdIcon(int index);

  engine::Routine GetRequest(std::string uri);
  engine::Routine GetTextureForAds(std::shared_ptr<IconAd> ad);

 private:
  // The wait before the next attempt: waitTime seconds, then one more, up to 10. Offline, in
  // game time (nothing is asked of the network meanwhile); after a failed answer, in wall time.
  enum class Wait { GameTime, WallTime };
  engine::Routine retryAfterWait(std::string uri, Wait wait);
  // Takes over the scene references of a later copy and points its buttons at this fetcher.
  void adopt(ServerIconAD& later);
  void hidePlacements();
  // Shows one icon place per kept record; hides the panel when none was kept.
  void showPlacements();
  void keep(std::vector<std::shared_ptr<IconAd>> records);
};
