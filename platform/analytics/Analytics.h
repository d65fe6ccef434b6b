#pragma once

#include <map>
#include <string>

namespace engine {

// The analytics service: custom events with text parameters, queued until flushed. Game thread.
class Analytics {
 public:
  using Parameters = std::map<std::string, std::string>;

  virtual ~Analytics() = default;

  // Whether the service is set to start with the app.
  virtual bool initializeOnStartup() const = 0;
  virtual void customEvent(const std::string& name, const Parameters& parameters) = 0;
  // Sends (here: writes) every queued event.
  virtual void flush() = 0;

  // The service of this run, or nullptr when there is none (reports then go nowhere).
  static Analytics* installed();
  static void install(Analytics* analytics);
};

}  // namespace engine
