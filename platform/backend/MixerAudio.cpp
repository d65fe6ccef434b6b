/*
 * Plays audio sources on mixer channels by keeping a table of voices whose index is the channel
 * number. play() takes the clip's chunk from the cache, picks an idle channel and records the
 * source, start time and length there; stop() and isPlaying() find the voice again by its source.
 * A voice stays in its slot after its sound has ended, until the source is stopped or replayed or
 * the channel is reused. open() has to succeed first: before that, play() and stop() do nothing.
 */
#include "platform/backend/MixerAudio.h"

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
constexpr int kInitialChannels = 16;
}

MixerAudio::MixerAudio(std::filesystem::path contentDir) : m_contentDir(std::move(contentDir)) {}

MixerAudio::~MixerAudio() {
  if (m_open) {
    // Order matters: halting stops the mixer reading the samples, then the chunks are freed, and
    // the device closes last.
    Mix_HaltChannel(-1);
    for (auto& [file, chunk] : m_chunks) {
      if (chunk) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk));
    }
    Mix_CloseAudio();
  }
  if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudio::open() {
  if (m_open) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::warning(std::string("audio unavailable, running silent: ") + SDL_GetError());
    return false;
  }
  m_subsystem = true;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Log::warning(std::string("audio unavailable, running silent: ") + Mix_GetError());
    return false;
  }
  Mix_Init(MIX_INIT_OGG);
  m_voices.resize(static_cast<size_t>(Mix_AllocateChannels(kInitialChannels)));
  m_open = true;
  return true;
}

void* MixerAudio::chunkFor(const AudioClip& clip) {
  const std::string& file = clip.file.empty() ? clip.path : clip.file;
  // A stored nullptr is a hit as well, so a file that failed once is neither read nor logged
  // again.
  if (auto it = m_chunks.find(file); it != m_chunks.end()) return it->second;
  if (clip.missing) return m_chunks[file] = nullptr;  // named in the log when it was loaded
  std::filesystem::path full = m_contentDir / file;
  Mix_Chunk* chunk = Mix_LoadWAV(full.string().c_str());
  if (!chunk) Log::warning(file + ": cannot play sound: " + Mix_GetError());
  if (chunk && chunk->alen == 0) {
    // The mixer refuses to play it, at every play; said once here, and played as silence.
    Log::warning(file + ": the sound has no audio frames; it plays as silence");
    Mix_FreeChunk(chunk);
    chunk = nullptr;
  }
  m_chunks[file] = chunk;
  return chunk;
}

int MixerAudio::channelOf(const AudioSource& source) const {
  for (size_t i = 0; i < m_voices.size(); ++i) {
    if (m_voices[i].source.get() == &source) return static_cast<int>(i);
  }
  return -1;
}

int MixerAudio::freeChannel() {
  for (size_t i = 0; i < m_voices.size(); ++i) {
    if (!Mix_Playing(static_cast<int>(i))) return static_cast<int>(i);
  }
  size_t n = m_voices.size();
  // With 16 channels busy this asks for 32 and returns 16, the first new one; the voice table
  // grows with the channels so that a channel number stays a valid index.
  m_voices.resize(static_cast<size_t>(Mix_AllocateChannels(static_cast<int>(n * 2))));
  return m_voices.size() > n ? static_cast<int>(n) : -1;
}

void MixerAudio::applyVolume(int channel) {
  // A source at 0.5 under a global volume of 0.5 gives 0.25, which is 32 on the mixer's scale of 0
  // to 128.
  float v = std::clamp(m_voices[static_cast<size_t>(channel)].volume * m_globalVolume, 0.0f, 1.0f);
  Mix_Volume(channel, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
}

void MixerAudio::play(AudioSource& source) {
  if (!m_open || !source.clip) return;
  // Playing again restarts the source, as a player of a single voice would.
  if (int ch = channelOf(source); ch >= 0) {
    // Halted before the lookup below, so a source whose new clip turns out silent does not go on
    // with its old sound.
    Mix_HaltChannel(ch);
    m_voices[static_cast<size_t>(ch)] = Voice{};
  }
  Mix_Chunk* chunk = static_cast<Mix_Chunk*>(chunkFor(*source.clip));
  if (!chunk) return;
  int ch = freeChannel();
  if (ch < 0) return;
  Voice& v = m_voices[static_cast<size_t>(ch)];
  double length = source.clip->lengthSeconds;
  // Without a stated length the decoded bytes give it: at 44100 Hz, stereo, 16-bit, a second is
  // 176400 bytes, so a chunk of 88200 lasts 0.5 s.
  if (length <= 0) {
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    double bytesPerSecond = static_cast<double>(freq) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    length = bytesPerSecond > 0 ? chunk->alen / bytesPerSecond : 0;
  }
  v = Voice{Ref<AudioSource>(&source), source.volume, chunk,
            source.engine().time().realtimeSinceStartup(), length};
  // Set before the channel starts, since it may still hold the volume of its last sound.
  applyVolume(ch);
  if (Mix_PlayChannel(ch, chunk, source.loop ? -1 : 0) < 0) {
    Log::warning(source.clip->path + ": cannot play sound: " + Mix_GetError());
    v = Voice{};
  }
}

void MixerAudio::stop(AudioSource& source) {
  if (!m_open) return;
  if (int ch = channelOf(source); ch >= 0) {
    Mix_HaltChannel(ch);
    m_voices[static_cast<size_t>(ch)] = Voice{};
  }
}

bool MixerAudio::isPlaying(const AudioSource& source) const {
  if (!m_open) return true;  // the app sets no backend without a device; be harmless anyway
  int ch = channelOf(source);
  if (ch < 0) {
    if (!source.clip) return true;
    const std::string& file = source.clip->file.empty() ? source.clip->path : source.clip->file;
    auto it = m_chunks.find(file);
    bool silent = it != m_chunks.end() && it->second == nullptr;
    // A silent source of unknown length plays on, as it would with no sound at all.
    return silent && (source.loop || source.clip->lengthSeconds <= 0);
  }
  const Voice& v = m_voices[static_cast<size_t>(ch)];
  if (source.loop) return true;
  return source.engine().time().realtimeSinceStartup() - v.startedAt < v.length;
}

void MixerAudio::setGlobalVolume(float volume) {
  m_globalVolume = std::clamp(volume, 0.0f, 1.0f);
  // The value is kept even while closed; play() applies it to later voices through applyVolume().
  if (!m_open) return;
  for (size_t i = 0; i < m_voices.size(); ++i) applyVolume(static_cast<int>(i));
}

}  // namespace engine
