/*
 * Ties each engine component class to the string scene files name it by, with one
 * registerComponent call apiece. It gathers the types of the audio, physics, rendering, UI, games
 * and ad layers in a single list, which must be in place before a scene that uses them loads.
 */
#include "platform/PlatformTypes.h"

#include "platform/ads/AdOverlay.h"
#include "platform/audio/Audio.h"
#include "platform/core/TypeInfo.h"
#include "platform/games/GamesServiceScreen.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/Ui.h"

namespace engine {

void registerPlatformTypes() {
  // The string is the scene format's name for the type: changing it breaks scenes that use the old
  // one, even if the class keeps its name.
  registerComponent<AudioSource>("AudioSource");
  registerComponent<Rigidbody>("Rigidbody");
  // The concrete shapes are listed one by one; their base class Collider has no entry of its own.
  registerComponent<SphereCollider>("SphereCollider");
  registerComponent<BoxCollider>("BoxCollider");
  registerComponent<MeshCollider>("MeshCollider");
  registerComponent<Camera>("Camera");
  registerComponent<MeshRenderer>("MeshRenderer");
  registerComponent<Light>("Light");
  registerComponent<ParticleSystem>("ParticleSystem");
  registerComponent<Joystick>("Joystick");
  registerComponent<JoystickButton>("JoystickButton");
  registerComponent<RectTransform>("RectTransform");
  registerComponent<Canvas>("Canvas");
  registerComponent<Image>("Image");
  registerComponent<Text>("Text");
  registerComponent<Button>("Button");
  registerComponent<Dialog>("Dialog");
  registerComponent<PortraitRect>("PortraitRect");
  registerComponent<GamesServiceScreen>("GamesServiceScreen");
  registerComponent<AdOverlay>("AdOverlay");
}

}  // namespace engine
