#pragma once

// What the game sent out during a test, seen from the test side: the analytics events through a
// recording service installed at the analytics seam, and the controller's ad commands and actions
// through the lines it writes to the log. Every scene test context starts them empty.

#include <string>
#include <vector>

namespace tiderun::test {

// One analytics event as the service received it: the event's name (the scene), its one
// parameter's key (the event) and value.
struct AnalyticsReport {
  std::string scene;
  std::string event;
  std::string value;
};

// The events sent since the context started, oldest first; empty while another service (a test's
// own) is installed in its place.
std::vector<AnalyticsReport> analyticsReports();

// The ad commands ("ShowBanner") and ad actions ("Banner_Ad") the controller issued since the
// context started, in order.
std::vector<std::string> adCommands();
void clearAdCommands();

namespace recorders {
// Called by the scene test context: start empty, and put the analytics recorder in the slot
// unless a test has its own service there; `uninstall` takes it out again if it is still there.
void reset();
void install();
void uninstall();
}  // namespace recorders

}  // namespace tiderun::test
