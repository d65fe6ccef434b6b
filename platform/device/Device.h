#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What the phone would give: vibration, quitting, links, screen sleep, network reachability and the
// app's identity. The stand-in records every request so tests and scripts can check them; a
// backend may hook them (gamepad rumble for vibration, the browser for links). Game thread only.
class Device {
 public:
  enum class Reachability { NotReachable, ViaCarrier, ViaLocalNetwork };

  // One vibration of that length; it replaces a pattern under way. Rumbles a gamepad through the
  // backend's hook; without one that rumbled, the request is written to the log.
  void vibrate(int64_t milliseconds);
  // A pattern of alternating pauses and vibrations in milliseconds, starting with a pause.
  // `repeat` is the index to loop back to at the end, or -1 to play it once. It advances in real
  // time with update() until it ends or cancelVibration() stops it.
  void vibrate(std::vector<int64_t> pattern, int repeat);
  void cancelVibration();
  bool patternPlaying() const { return !m_pattern.empty(); }
  // Every vibration that started, in order (a pattern adds one entry per vibration in it).
  const std::vector<int64_t>& vibrations() const { return m_vibrations; }
  // Called once a frame by the engine with the frame's real duration.
  void update(float realSeconds);

  void quit() { m_quitRequested = true; }
  bool quitRequested() const { return m_quitRequested; }

  // Opens an http or https address in the browser; anything else is refused with a log line.
  // Returns whether the address was accepted.
  bool openUrl(std::string_view url);
  const std::vector<std::string>& openedUrls() const { return m_openedUrls; }

  void setSleepTimeoutNever(bool never) { m_neverSleep = never; }
  bool neverSleep() const { return m_neverSleep; }

  Reachability reachability() const { return m_reachability; }
  void setReachability(Reachability r) { m_reachability = r; }
  bool isNetworkReachable() const { return m_reachability != Reachability::NotReachable; }

  std::string packageId = "com.tiderun.game";

  // Hooks for a backend; empty by default. onVibrate returns whether something rumbled. The app
  // points onOpenUrl at openInBrowser (platform/device/Browser.h) when a person plays.
  std::function<bool(int64_t)> onVibrate;
  std::function<void()> onCancelVibration;
  std::function<void(const std::string&)> onOpenUrl;

 private:
  void startVibration(int64_t milliseconds);
  bool nextSegment();

  std::vector<int64_t> m_vibrations;
  std::vector<int64_t> m_pattern;
  int m_repeat = -1;
  size_t m_segment = 0;
  double m_segmentLeftMs = 0;
  std::vector<std::string> m_openedUrls;
  bool m_quitRequested = false;
  bool m_neverSleep = false;
  Reachability m_reachability = Reachability::ViaLocalNetwork;
};

}  // namespace engine
