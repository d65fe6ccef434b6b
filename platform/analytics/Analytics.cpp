/*
 * Keeps one process-wide analytics pointer in an atomic; install() replaces it without taking
 * ownership.
 */
#include "platform/analytics/Analytics.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<Analytics*> g_analytics{nullptr};
}

Analytics* Analytics::installed() { return g_analytics.load(); }

void Analytics::install(Analytics* analytics) { g_analytics.store(analytics); }

}  // namespace engine
