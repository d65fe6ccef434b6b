// Sound through the real mixer on SDL's dummy device: broken files cost one log line, not one a
// play.
#include "platform/audio/Audio.h"
#include "platform/backend/MixerAudio.h"
#include "platform/core/Asset.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A well-formed 16-bit mono WAV whose data chunk holds nothing.
std::string wavWithoutFrames() {
  std::string w = "RIFF";
  le(w, 36, 4);
  w += "WAVEfmt ";
  le(w, 16, 4);
  le(w, 1, 2);      // PCM
  le(w, 1, 2);      // mono
  le(w, 22050, 4);  // rate
  le(w, 44100, 4);  // bytes a second
  le(w, 2, 2);      // block
  le(w, 16, 2);     // bits
  w += "data";
  le(w, 0, 4);
  return w;
}

TEST(MixerAudio, ASoundWithoutFramesIsSaidOnceAndPlaysSilence) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  tiderun::test::TempDir content;
  std::filesystem::create_directories(content / "sounds");
  std::ofstream(content / "sounds" / "empty.wav", std::ios::binary) << wavWithoutFrames();

  tiderun::test::SceneTestContext ctx;
  engine::LogCapture log;
  engine::MixerAudio audio(content.path());
  if (!audio.open()) GTEST_SKIP() << "no dummy audio device: " << log.lines().front();
  auto clip = std::make_shared<engine::AudioClip>();
  clip->path = clip->file = "sounds/empty.wav";
  auto& source = ctx.engine().createObject("Speaker").addComponent<engine::AudioSource>();
  source.clip = clip;
  for (int i = 0; i < 5; ++i) audio.play(source);
  int lines = 0;
  for (const std::string& l : log.lines()) lines += l.find("empty.wav") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace
