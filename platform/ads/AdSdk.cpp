/*
 * Holds the process-wide SDK pointer in an atomic, null until install; nothing here owns it.
 */
#include "platform/ads/AdSdk.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<AdSdk*> g_installed{nullptr};
}

AdSdk* AdSdk::installed() { return g_installed.load(); }

void AdSdk::install(AdSdk* sdk) { g_installed.store(sdk); }

}  // namespace engine
