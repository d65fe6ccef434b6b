/*
 * Compares the safe area with the last one seen on each update and passes a change to the handlers
 * in one static event. Subscribers such as SafeAreaPanel keep the token from add and hand it back
 * to remove.
 */
#include "progression/SafeAreaDetection.h"

#include "platform/core/ProcessRecords.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"

#include <utility>
#include <vector>

SafeAreaDetection::SafeAreaEvent SafeAreaDetection::OnSafeAreaChanged;

namespace {
const bool kSafeAreaDetectionRecord = engine::ProcessRecords::add("SafeAreaDetection", [] {
  SafeAreaDetection::OnSafeAreaChanged = SafeAreaDetection::SafeAreaEvent();
});
}

int SafeAreaDetection::SafeAreaEvent::add(SafeAreaChanged handler) {
  // Tokens count up from 1, so 0 is free to mean no subscription, as SafeAreaPanel uses it.
  const int token = m_next++;
  m_handlers.emplace(token, std::move(handler));
  return token;
}

void SafeAreaDetection::SafeAreaEvent::remove(int token) { m_handlers.erase(token); }

void SafeAreaDetection::SafeAreaEvent::raise(engine::Rect safeArea) {
  // A handler may subscribe or unsubscribe while the event runs.
  std::vector<SafeAreaChanged> handlers;
  // Because copies are called, a handler removed during the event still runs this once, and one
  // added waits for the next change.
  for (auto& [token, handler] : m_handlers) handlers.push_back(handler);
  for (auto& handler : handlers) handler(safeArea);
}

void SafeAreaDetection::onCreate() { _safeArea = engine().input().safeArea(); }

void SafeAreaDetection::onUpdate() {
  const engine::Rect now = engine().input().safeArea();
  if (now == _safeArea) return;
  _safeArea = now;
  if (!OnSafeAreaChanged.empty()) OnSafeAreaChanged.raise(_safeArea);
}

void SafeAreaDetection::bindType([[maybe_unused]] engine::TypeBuilder<SafeAreaDetection>& t) {}
