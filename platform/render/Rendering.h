#pragma once

#include "platform/core/Asset.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <memory>
#include <vector>

namespace engine {

class Engine;

struct Ray {
  Vec3 origin;
  Vec3 direction;
};

// A view into the world. The main camera is the first active, enabled camera tagged "MainCamera".
class Camera : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Camera>& t);

  float fieldOfView = 60;  // vertical, degrees
  bool orthographic = false;
  float orthographicSize = 5;  // half the view height in world units
  float nearClip = 0.3f;
  float farClip = 1000;
  Color background{0.45f, 0.6f, 0.8f, 1};
  int depth = 0;  // higher draws later

  static Camera* main(const Engine& engine);

  Mat4 viewMatrix() const;
  Mat4 projectionMatrix(float aspect) const;
  // Screen pixels (origin bottom-left, z = distance along the view) to world and back.
  Vec3 screenToWorldPoint(Vec3 screen) const;
  Vec3 worldToScreenPoint(Vec3 world) const;
  Ray screenPointToRay(Vec2 screen) const;
};

// Draws a mesh with materials at its object's transform.
class MeshRenderer : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<MeshRenderer>& t);

  std::shared_ptr<Mesh> mesh;
  std::vector<std::shared_ptr<Material>> materials;
  bool castShadows = true;

  std::shared_ptr<Material> material() const { return materials.empty() ? nullptr : materials[0]; }
  void setMaterial(std::shared_ptr<Material> m) {
    if (materials.empty())
      materials.push_back(std::move(m));
    else
      materials[0] = std::move(m);
  }
};

class Light : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<Light>& t);

  enum class Kind { Directional, Point } kind = Kind::Directional;
  Color color{1, 0.97f, 0.9f, 1};
  float intensity = 1;
  float range = 10;  // point lights
};

// A burst or stream of small coloured quads (splashes, confetti, sparks).
class ParticleSystem : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<ParticleSystem>& t);

  bool playOnAwake = true;
  bool loop = false;
  float duration = 1;  // seconds of emission
  float rate = 40;     // particles per second
  int burst = 0;       // particles at the start
  float lifetime = 1;
  float speed = 3;
  float size = 0.15f;
  float gravity = 1;  // multiples of world gravity
  Color color{1, 1, 1, 1};
  Color colorEnd{1, 1, 1, 0};
  int seed = 1;

  struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age;
    float lifetime;
  };

  void play();
  void stop();  // stops emitting; living particles fade out
  bool isPlaying() const { return m_playing; }
  const std::vector<Particle>& particles() const { return m_particles; }

  void onEnable() override;
  void onUpdate() override;

 private:
  bool m_playing = false;
  float m_elapsed = 0;
  float m_emitDebt = 0;
  uint32_t m_rng = 1;
  std::vector<Particle> m_particles;
};

}  // namespace engine
