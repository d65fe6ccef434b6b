/*
 * Plays vibration patterns against real time and passes web links on to a handler. Starting a
 * pattern stores it and calls update(0); later update calls use up the elapsed time segment by
 * segment, with nextSegment starting each vibration through startVibration. An empty m_pattern
 * means nothing is playing.
 */
#include "platform/device/Device.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace engine {
namespace {
bool hasWebScheme(std::string_view url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}
bool hasControlCharacters(std::string_view url) {
  for (char c : url) {
    // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from turning negative where char
    // is signed and passing for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}
}  // namespace

void Device::startVibration(int64_t milliseconds) {
  m_vibrations.push_back(milliseconds);
  if (onVibrate && onVibrate(milliseconds)) return;
  Log::write("vibration " + std::to_string(milliseconds) + " ms: no gamepad to rumble");
}

void Device::vibrate(int64_t milliseconds) {
  // Without this, update would carry on an earlier pattern after the single vibration.
  m_pattern.clear();
  startVibration(milliseconds < 0 ? 0 : milliseconds);
}

void Device::vibrate(std::vector<int64_t> pattern, int repeat) {
  cancelVibration();
  if (pattern.empty()) return;
  for (int64_t& ms : pattern) ms = std::max<int64_t>(ms, 0);
  if (repeat >= static_cast<int>(pattern.size())) {
    Log::warning("vibration pattern: repeat index " + std::to_string(repeat) + " is past its " +
                 std::to_string(pattern.size()) + " entries; playing it once");
    repeat = -1;
  }
  if (repeat >= 0) {
    int64_t loop = 0;
    for (size_t i = static_cast<size_t>(repeat); i < pattern.size(); ++i) loop += pattern[i];
    if (loop == 0) {
      // A loop of no length would never let a frame end.
      Log::warning("vibration pattern: the repeated part lasts 0 ms; playing it once");
      repeat = -1;
    }
  }
  m_pattern = std::move(pattern);
  m_repeat = repeat;
  m_segment = 0;
  m_segmentLeftMs = static_cast<double>(m_pattern[0]);
  update(0);  // zero-length pauses start their vibration now
}

void Device::cancelVibration() {
  m_pattern.clear();
  if (onCancelVibration) onCancelVibration();
}

// Parity goes by the index in the pattern, not by segments played, so entries keep their roles
// after a jump back to m_repeat.
bool Device::nextSegment() {
  ++m_segment;
  if (m_segment >= m_pattern.size()) {
    if (m_repeat < 0) {
      m_pattern.clear();
      return false;
    }
    m_segment = static_cast<size_t>(m_repeat);
  }
  const int64_t ms = m_pattern[m_segment];
  m_segmentLeftMs = static_cast<double>(ms);
  // Odd entries vibrate, even ones pause.
  if (m_segment % 2 == 1 && ms > 0) startVibration(ms);
  return true;
}

// One long step may cross several segments: for {0, 200, 100} with 200 ms left in entry 1,
// update(0.25) has 250 ms to spend, finishes that entry and leaves 50 ms of the final pause.
void Device::update(float realSeconds) {
  double left = realSeconds > 0 ? static_cast<double>(realSeconds) * 1000.0 : 0.0;
  while (!m_pattern.empty()) {
    if (m_segmentLeftMs > left) {
      m_segmentLeftMs -= left;
      return;
    }
    left -= m_segmentLeftMs;
    if (!nextSegment()) return;
  }
}

bool Device::openUrl(std::string_view url) {
  if (!hasWebScheme(url) || hasControlCharacters(url)) {
    Log::warning("Device: refused to open a link that is not a plain http or https address");
    return false;
  }
  m_openedUrls.emplace_back(url);
  if (onOpenUrl) onOpenUrl(m_openedUrls.back());
  return true;
}

}  // namespace engine
