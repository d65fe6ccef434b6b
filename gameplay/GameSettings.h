#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Build settings read from content/settings.json: the addresses behind the game's links and
// fetches, the leaderboard identifier and the ad unit ids.
// Missing or bad entries are logged and take the defaults below. Game thread only.
struct GameSettings {
  std::string privacyPolicyUrl = "https://tiderun.example.com/privacy-policy.html";
  std::string storeProductPrefix = "https://store.example.com/store/apps/details?id=";
  std::string storeDeveloperPage =
      "https://store.example.com/store/apps/developer?id=Tiderun+Games";
  std::string packageId;  // empty: the device's own package identifier
  // The games service's identifier of the game's one leaderboard (the coin balance).
  std::string leaderboardId = "tiderun_coins";
  // The cross-promotion list, for a fetcher whose scene names none.
  std::string crossPromotionUrl = "https://tiderun.example.com/cross-promotion/apps.json";
  // The ad units of this build, for an ad manager whose scene keeps the sample placeholders. Empty:
  // the settings name none, and the placeholders stay.
  std::string adBannerId;
  std::vector<std::string> adInterstitialIds;
  std::string adRewardedId;
  // Developer tools in the player's screens (the ad test panel): "developer" in the settings, or
  // --developer on the command line. Off when the settings say nothing.
  bool developer = false;

  // The store's page for this app; the package id is escaped for the query.
  std::string productPageUrl(const std::string& devicePackageId) const;

  // Reads `file`; never throws.
  static GameSettings load(const std::filesystem::path& file);
  // The settings of this run, read once from the running engine's content folder.
  static const GameSettings& current();
  // Replaces the settings of this run (tests, tools).
  static void setCurrent(GameSettings settings);
};

// Percent-escapes everything but unreserved characters, for a query value.
std::string urlEscape(const std::string& text);
