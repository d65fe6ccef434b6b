#pragma once

#include <filesystem>
#include <string>

// Build settings read from content/settings.json: the addresses behind the game's links and
// fetches, and the leaderboard identifier.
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
