#pragma once

#include "platform/core/Asset.h"
#include "platform/core/Component.h"

#include <memory>

namespace engine {

class AudioSource;

// Plays audio sources for real. Without one every source is silent but keeps its playing state.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void play(AudioSource& source) = 0;
  virtual void stop(AudioSource& source) = 0;
  virtual bool isPlaying(const AudioSource& source) const = 0;
  virtual void setGlobalVolume(float volume) = 0;
};

// Global volume and the backend. Game thread only.
class AudioSystem {
 public:
  float volume() const { return m_volume; }
  void setVolume(float v);
  void setBackend(AudioBackend* backend);
  AudioBackend* backend() const { return m_backend; }

 private:
  float m_volume = 1;
  AudioBackend* m_backend = nullptr;
};

// A sound in the scene: music, an effect, a jingle.
class AudioSource : public Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<AudioSource>& t);

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool playOnAwake = false;
  float volume = 1;

  void play();
  void stop();
  // A non-looping clip of known length stops playing once it has run out.
  bool isPlaying() const;
  int playCount() const { return m_playCount; }  // times play() was called

  void onEnable() override;
  void onDisable() override;

 private:
  bool m_playing = false;
  double m_startedAt = 0;
  int m_playCount = 0;
};

}  // namespace engine
