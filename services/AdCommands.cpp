/*
 * Keeps one plain pointer for the whole process and does not own it, so a provider must be unset
 * before it is destroyed.
 */
#include "services/AdCommands.h"

#include "platform/core/ProcessRecords.h"

namespace {
RewardedVideoProvider* g_provider = nullptr;
const bool kAdCommandsRecord =
    engine::ProcessRecords::add("AdCommands", [] { g_provider = nullptr; });
}  // namespace

void AdCommands::setRewardedVideoProvider(RewardedVideoProvider* provider) {
  g_provider = provider;
}

RewardedVideoProvider* AdCommands::rewardedVideoProvider() { return g_provider; }
