#include "tests/support/Recorders.h"

#include "platform/analytics/Analytics.h"
#include "platform/core/Log.h"

#include <mutex>
#include <string_view>

namespace tiderun::test {

namespace {

class RecordingAnalytics : public engine::Analytics {
 public:
  // As the game runs without a service that starts with the app.
  bool initializeOnStartup() const override { return false; }
  void customEvent(const std::string& name, const Parameters& parameters) override {
    AnalyticsReport report{name, "", ""};
    if (!parameters.empty()) {
      report.event = parameters.begin()->first;
      report.value = parameters.begin()->second;
    }
    reports.push_back(std::move(report));
  }
  void flush() override {}

  std::vector<AnalyticsReport> reports;
};

RecordingAnalytics& analytics() {
  static RecordingAnalytics recorder;
  return recorder;
}

// Log sinks run on the writing thread; ad lines come from the game thread, other lines from any.
struct AdLines {
  std::mutex mutex;
  std::vector<std::string> entries;
};

AdLines& adLines() {
  static AdLines* lines = [] {
    auto* l = new AdLines();  // the sink outlives every test
    engine::Log::addSink([l](std::string_view line) {
      for (std::string_view prefix : {"Ad command: ", "Ad action: "}) {
        if (line.starts_with(prefix)) {
          std::lock_guard lock(l->mutex);
          l->entries.emplace_back(line.substr(prefix.size()));
        }
      }
    });
    return l;
  }();
  return *lines;
}

}  // namespace

std::vector<AnalyticsReport> analyticsReports() { return analytics().reports; }

std::vector<std::string> adCommands() {
  AdLines& l = adLines();
  std::lock_guard lock(l.mutex);
  return l.entries;
}

void clearAdCommands() {
  AdLines& l = adLines();
  std::lock_guard lock(l.mutex);
  l.entries.clear();
}

namespace recorders {

void reset() {
  analytics().reports.clear();
  clearAdCommands();
}

void install() {
  if (!engine::Analytics::installed()) engine::Analytics::install(&analytics());
}

void uninstall() {
  if (engine::Analytics::installed() == &analytics()) engine::Analytics::install(nullptr);
}

}  // namespace recorders

}  // namespace tiderun::test
