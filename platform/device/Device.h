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

  void vibrate(int64_t milliseconds);
  const std::vector<int64_t>& vibrations() const { return m_vibrations; }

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

  // Hooks for a backend; empty by default. The app points onOpenUrl at openInBrowser
  // (platform/device/Browser.h) when a person plays.
  std::function<void(int64_t)> onVibrate;
  std::function<void(const std::string&)> onOpenUrl;

 private:
  std::vector<int64_t> m_vibrations;
  std::vector<std::string> m_openedUrls;
  bool m_quitRequested = false;
  bool m_neverSleep = false;
  Reachability m_reachability = Reachability::ViaLocalNetwork;
};

}  // namespace engine
