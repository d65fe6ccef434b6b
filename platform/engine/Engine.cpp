/*
 * Runs the game one frame at a time and swaps scenes at the end of a frame. step() advances the
 * clock, then goes through input, the physics steps that are due, per-frame work and drawing, and
 * leaves destruction and scene changes for last, when nothing else in the frame still needs the
 * old objects. Scene requests made during a frame wait in m_pendingSceneIndex or m_asyncLoads
 * until processSceneRequests. Each load is fully staged before commitScene touches the current
 * scene, so a failed one leaves it as it was.
 */
#include "platform/engine/Engine.h"

#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/core/SourceTree.h"
#include "platform/device/Device.h"
#include "platform/games/NoGamesService.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/RenderBackend.h"
#include "platform/scene/SceneLoader.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cstdlib>

namespace engine {
namespace {

// Slack for comparing the accumulator with the fixed step: a sum that rounding left 5e-7 short
// still counts as a full step instead of slipping to the next frame.
constexpr double kTimeEpsilon = 1e-6;

std::filesystem::path defaultContentDir() {
  if (const char* env = std::getenv("TIDERUN_CONTENT_DIR")) return env;
  return engine::sourceTree() / "content";
}

}  // namespace

Engine::Engine(EngineOptions options) : m_options(std::move(options)) {
  if (m_options.contentDir.empty()) m_options.contentDir = defaultContentDir();
  m_physics = std::make_unique<PhysicsWorld>();
  m_input = std::make_unique<Input>();
  // The interface system gets the engine while audio, device, games and store are still null, so
  // its constructor must not reach for them.
  m_ui = std::make_unique<UiSystem>(*this);
  m_audio = std::make_unique<AudioSystem>();
  m_device = std::make_unique<Device>();
  m_games = std::make_unique<NoGamesService>();
  m_store = m_options.storeFile.empty() ? KeyValueStore::inMemory()
                                        : std::make_unique<KeyValueStore>(m_options.storeFile);
}

// Objects go first, while the subsystems still exist: an open sign-in question, for one, answers
// the games service from onDestroy, and that asks the device about the network. releaseCurrent
// comes last so that Engine::current() holds throughout.
Engine::~Engine() {
  shutdownObjects();
  m_physics.reset();
  releaseCurrent();
}

// There is no fallback as in setGames: store() dereferences this pointer, so it must not be null.
void Engine::setStore(std::unique_ptr<KeyValueStore> store) { m_store = std::move(store); }

void Engine::setGames(std::unique_ptr<GamesService> games) {
  m_games = games ? std::move(games) : std::make_unique<NoGamesService>();
}

// ---------------------------------------------------------------------------------------------
// Frame loop

void Engine::step(float realSeconds) {
  if (realSeconds < 0) realSeconds = 0;
  Time& t = time();
  ++t.m_frame;
  t.m_realTime += realSeconds;
  // Real time keeps the full duration, but game time is capped, so a long stall cannot make the
  // loop below catch up with an unbounded number of physics steps.
  t.m_unscaledDeltaTime = std::min(realSeconds, Time::kMaximumDeltaTime);
  t.m_deltaTime = t.m_unscaledDeltaTime * t.m_timeScale;
  t.m_time += t.m_deltaTime;

  m_input->poll();
  runPendingStarts();

  t.m_fixedAccumulator += t.m_deltaTime;
  // With a fixed step of 0.02 and 0.05 accumulated, two steps run and 0.01 is left, which gives an
  // alpha of 0.5. A short frame may run none.
  while (t.m_fixedAccumulator + kTimeEpsilon >= Time::kFixedDeltaTime) {
    t.m_fixedAccumulator -= Time::kFixedDeltaTime;
    t.m_inFixedStep = true;
    m_physics->beginStep();
    runFixedUpdates();
    m_physics->simulate(Time::kFixedDeltaTime);
    t.m_inFixedStep = false;
  }
  // The slack above can take slightly more than was there; without this the alpha could turn
  // negative.
  if (t.m_fixedAccumulator < 0) t.m_fixedAccumulator = 0;
  t.m_physicsAlpha = static_cast<float>(t.m_fixedAccumulator / Time::kFixedDeltaTime);

  // A second pass, for objects created during the physics steps, so that they start before this
  // frame's updates.
  runPendingStarts();
  m_ui->dispatch();
  // Platform services answer before the frame steps, as their callbacks would arrive between
  // frames on a phone.
  m_device->update(realSeconds);
  // Gets real time, not scaled time, so results still come due while the time scale is 0.
  m_games->update(realSeconds);
  runUpdates();
  runInvokes();
  runRoutines(false);
  runLateUpdates();
  if (m_render) m_render->draw(*this);
  // Routines waiting for the end of the frame resume after drawing but before destruction.
  runRoutines(true);
  processDestroys();
  processSceneRequests();
}

void Engine::stepFrames(int frames, float realSeconds) {
  for (int i = 0; i < frames; ++i) step(realSeconds);
}

void Engine::stepSeconds(float seconds, float realSeconds) {
  if (!(realSeconds > 0) || !(seconds > 0)) return;
  // Rounds up to whole frames: 1.01 seconds at 0.02 is 50.5, so 51 frames. The small subtraction
  // keeps a quotient such as 60.000004 from costing an extra frame.
  int frames = static_cast<int>(std::ceil(seconds / realSeconds - 1e-4));
  stepFrames(frames, realSeconds);
}

// ---------------------------------------------------------------------------------------------
// Scenes

void Engine::commitScene(std::unique_ptr<StagedScene> staged, int index) {
  unloadObjects();
  m_sceneIndex = index;
  m_sceneName = staged->name;
  m_renderSettings = staged->renderSettings;
  adoptScene(staged->templates, staged->objects);
}

bool Engine::loadSceneFile(const std::filesystem::path& file, std::string* error, int index) {
  return commitLoaded(SceneLoader(m_options.contentDir).loadFile(file), error, index);
}

bool Engine::loadSceneText(std::string_view text, std::string_view label, std::string* error) {
  return commitLoaded(SceneLoader(m_options.contentDir).loadText(text, label), error, -1);
}

bool Engine::commitLoaded(SceneLoadResult result, std::string* error, int index) {
  if (!result.ok()) {
    Log::error(result.error());
    if (error) *error = result.error();
    return false;
  }
  commitScene(std::move(result).value(), index);
  return true;
}

// Only records the index, so the last valid request in a frame wins; the file is read in
// processSceneRequests.
void Engine::loadScene(int index) {
  if (index < 0 || index >= static_cast<int>(m_options.buildList.size())) {
    Log::error("LoadScene: no scene with index " + std::to_string(index) + " in the build list");
    return;
  }
  m_pendingSceneIndex = index;
}

// The file is read and staged here, within the call; only the reported progress is spread over
// frames. The handle is never null: on failure it carries the error and never becomes done.
std::shared_ptr<AsyncLoad> Engine::loadSceneAsync(int index) {
  auto load = std::make_shared<AsyncLoad>();
  load->m_sceneIndex = index;
  if (index < 0 || index >= static_cast<int>(m_options.buildList.size())) {
    load->m_error =
        "LoadSceneAsync: no scene with index " + std::to_string(index) + " in the build list";
    Log::error(load->m_error);
    return load;
  }
  SceneLoader loader(m_options.contentDir);
  SceneLoadResult result = loader.loadFile(m_options.buildList[static_cast<size_t>(index)]);
  if (!result.ok()) {
    load->m_error = result.error();
    Log::error(result.error());
    return load;
  }
  load->m_staged = std::move(result).value();
  m_asyncLoads.push_back(load);
  return load;
}

void Engine::processSceneRequests() {
  // Background loads advance once a frame and activate when they reach 0.9.
  std::shared_ptr<AsyncLoad> activate;
  // With 10 frames each pass adds 0.09. The tolerance allows for rounding in that sum. If several
  // loads are ready, the first in the list activates and the others stay at 0.9 for a later frame.
  for (auto& load : m_asyncLoads) {
    load->m_progress =
        std::min(0.9f, load->m_progress + 0.9f / static_cast<float>(m_options.asyncLoadFrames));
    if (!activate && load->m_progress >= 0.9f - 1e-6f) activate = load;
  }
  if (m_pendingSceneIndex >= 0) {
    int index = m_pendingSceneIndex;
    // Cleared before loading, so a bad file is not tried again every frame. Returning afterwards
    // leaves a ready background load in the list for a later frame.
    m_pendingSceneIndex = -1;
    loadSceneFile(m_options.buildList[static_cast<size_t>(index)], nullptr, index);
    return;
  }
  if (activate) {
    std::erase(m_asyncLoads, activate);
    activate->m_done = true;
    activate->m_progress = 1.0f;
    commitScene(std::move(activate->m_staged), activate->m_sceneIndex);
  }
}

}  // namespace engine
