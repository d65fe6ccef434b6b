#include "platform/analytics/Analytics.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<Analytics*> g_installed{nullptr};
}

Analytics* Analytics::installed() { return g_installed.load(); }

void Analytics::install(Analytics* analytics) { g_installed.store(analytics); }

}  // namespace engine
