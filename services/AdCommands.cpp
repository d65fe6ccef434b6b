#include "services/AdCommands.h"

#include <utility>

namespace {
RewardedVideoProvider* g_provider = nullptr;
std::vector<std::string>& log() {
  static std::vector<std::string> entries;
  return entries;
}
}  // namespace

void AdCommands::setRewardedVideoProvider(RewardedVideoProvider* provider) {
  g_provider = provider;
}

RewardedVideoProvider* AdCommands::rewardedVideoProvider() { return g_provider; }

void AdCommands::record(std::string entry) {
  // A long session keeps only the latest entries.
  constexpr size_t kKept = 1000;
  auto& entries = log();
  if (entries.size() >= kKept) entries.erase(entries.begin(), entries.begin() + kKept / 2);
  entries.push_back(std::move(entry));
}

const std::vector<std::string>& AdCommands::recorded() { return log(); }

void AdCommands::clearRecorded() { log().clear(); }
