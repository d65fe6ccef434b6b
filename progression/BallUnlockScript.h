#pragma once

#include "platform/core/Asset.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

#include <memory>
#include <string>

// One ball-skin tile: its two stored keys (owned, selected) and its badges. Game thread only.
class BallUnlockScript : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<BallUnlockScript>& t);

  using ObjRef = engine::Ref<engine::GameObject>;

  std::string prefName;  // the tile's key (progress::SkinUnlocked, SkinSelected)
  bool locked = true;    // clear in the scene for skins owned from the start
  bool selected = false;
  ObjRef videoAdsIcon;  // optional
  ObjRef tickBox;
  ObjRef tick;
  std::shared_ptr<engine::Material> attachedMaterial;

  // Creates the tile's keys on first start and shows the badges they say.
  void onStart() override;

  void SelectedBall();
  void DeSelectedBall();
  void UnlockME();

 private:
  void showOwned();
  void markOwned(bool isSelected);
};
