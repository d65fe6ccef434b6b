/*
 * Wraps one engine for a test and keeps process-wide state from leaking between tests.
 * Construction clears the shared records, installs the recorders and then builds the engine;
 * destruction takes the engine down first, then clears the records again. Scene loads turn the
 * engine's error text into GoogleTest failures, and objects are looked up by path.
 */
#include "tests/support/SceneTestContext.h"

#include "platform/core/ObjectPath.h"
#include "platform/core/ProcessRecords.h"
#include "platform/core/SourceTree.h"
#include "platform/games/LocalGamesService.h"
#include "tests/support/Recorders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tiderun::test {

SceneTestContext::SceneTestContext(std::filesystem::path contentDir,
                                   engine::EngineOptions options) {
  options.contentDir = std::move(contentDir);
  // A store file named in the caller's options is dropped, so a test does not touch saved data on
  // disk.
  options.storeFile.clear();
  // Records are cleared before the engine exists, so whatever it records while being built is
  // kept.
  resetProcessRecords();
  recorders::install();
  m_engine = std::make_unique<engine::Engine>(std::move(options));
  // The games service of this machine, as the game installs it.
  m_engine->setGames(std::make_unique<engine::LocalGamesService>(*m_engine));
}

SceneTestContext::~SceneTestContext() {
  // Objects going down may still raise flags or record commands.
  m_engine.reset();
  resetProcessRecords();
  recorders::uninstall();
}

void SceneTestContext::resetProcessRecords() {
  engine::ProcessRecords::resetAll();
  recorders::reset();
}

std::filesystem::path SceneTestContext::sourceDirectory() {
  if (const char* env = std::getenv("TIDERUN_SOURCE_DIR")) return env;
  return engine::sourceTree();
}

std::filesystem::path SceneTestContext::contentDirectory() { return sourceDirectory() / "content"; }

std::filesystem::path SceneTestContext::fixtureDirectory() {
  return sourceDirectory() / "tests" / "fixtures";
}

// ADD_FAILURE does not end the test, so a caller that needs the scene must check the result, for
// instance with ASSERT_TRUE.
bool SceneTestContext::loadText(std::string_view json, std::string_view label) {
  std::string error;
  if (m_engine->loadSceneText(json, label, &error)) return true;
  ADD_FAILURE() << "scene did not load: " << error;
  return false;
}

bool SceneTestContext::loadFile(const std::filesystem::path& file) {
  std::string error;
  if (m_engine->loadSceneFile(file, &error)) return true;
  ADD_FAILURE() << "scene did not load: " << error;
  return false;
}

std::string SceneTestContext::loadError(std::string_view json, std::string_view label) {
  std::string error;
  if (m_engine->loadSceneText(json, label, &error)) {
    ADD_FAILURE() << "scene loaded but was expected to fail";
    return {};
  }
  return error;
}

engine::GameObject* SceneTestContext::object(std::string_view path) const {
  return engine::ObjectPath(path).findIn(m_engine->objects());
}

}  // namespace tiderun::test
