#pragma once

#include "platform/audio/Audio.h"
#include "platform/core/Object.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Sound through SDL2_mixer: one mixer channel per playing source, every clip decoded once and kept
// (music included: our tracks are short). Without an audio device it logs once and stays silent;
// a clip that cannot be read or decoded is named once in the log and its sources play silence.
// Whether a source still plays is judged on the engine's clock from the clip's length, never from
// the sound card's progress, so a replayed run sees the same answers as the recorded one.
class MixerAudio : public AudioBackend {
 public:
  explicit MixerAudio(std::filesystem::path contentDir);
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  // Opens the device; false (after one log line) when there is none. Safe to use either way.
  bool open();
  bool isOpen() const { return m_open; }

  void play(AudioSource& source) override;
  void stop(AudioSource& source) override;
  bool isPlaying(const AudioSource& source) const override;
  void setGlobalVolume(float volume) override;

 private:
  struct Voice {
    Ref<AudioSource> source;
    float volume = 1;
    void* chunk = nullptr;  // Mix_Chunk*
    double startedAt = 0;   // engine real time
    double length = 0;      // seconds
  };
  void* chunkFor(const AudioClip& clip);  // nullptr when the file is missing or undecodable
  int channelOf(const AudioSource& source) const;
  int freeChannel();
  void applyVolume(int channel);

  std::filesystem::path m_contentDir;
  bool m_open = false;
  bool m_subsystem = false;
  float m_globalVolume = 1;
  std::map<std::string, void*> m_chunks;  // by file; nullptr remembers a failure
  std::vector<Voice> m_voices;            // by channel
};

}  // namespace engine
