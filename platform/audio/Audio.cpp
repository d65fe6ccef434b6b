/*
 * Keeps each source's playing state and the global volume itself and forwards changes to a backend
 * if one is set, so the state can be followed without sound.
 */
#include "platform/audio/Audio.h"

#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"

namespace engine {

void AudioSystem::setVolume(float v) {
  m_volume = std::clamp(v, 0.0f, 1.0f);
  if (m_backend) m_backend->setGlobalVolume(m_volume);
}

void AudioSystem::setBackend(AudioBackend* backend) {
  m_backend = backend;
  // A backend attached late still gets the volume set before it.
  if (m_backend) m_backend->setGlobalVolume(m_volume);
}

void AudioSource::play() {
  ++m_playCount;
  m_playing = true;
  m_startedAt = engine().time().realtimeSinceStartup();
  if (AudioBackend* b = engine().audio().backend()) b->play(*this);
}

void AudioSource::stop() {
  if (!m_playing) return;
  // Cleared first, so the state is right even when no engine is left to tell.
  m_playing = false;
  // A source that outlives every engine has nothing left to stop.
  if (!gameObject().world() && !Engine::hasCurrent()) return;
  if (AudioBackend* b = engine().audio().backend()) b->stop(*this);
}

bool AudioSource::isPlaying() const {
  if (!m_playing) return false;
  if (AudioBackend* b = engine().audio().backend()) return b->isPlaying(*this);
  // With no backend the clock decides: a 2 second clip started at 10.0 counts as playing until
  // 12.0. A looping clip, or one of unknown length, plays until stop().
  if (!loop && clip && clip->lengthSeconds > 0) {
    double elapsed = engine().time().realtimeSinceStartup() - m_startedAt;
    return elapsed < clip->lengthSeconds;
  }
  return true;
}

void AudioSource::onEnable() {
  if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::bindType([[maybe_unused]] engine::TypeBuilder<AudioSource>& t) {
  t.field("clip", &AudioSource::clip);
  t.field("loop", &AudioSource::loop);
  t.field("playOnAwake", &AudioSource::playOnAwake);
  t.field("volume", &AudioSource::volume);
  t.op("Play", &AudioSource::play);
  t.op("Stop", &AudioSource::stop);
}

}  // namespace engine
