/*
 * Loads the build settings from a JSON file and keeps one copy for the run. current() fills the
 * slot on first use through load(), which starts from the struct's defaults and lets readText and
 * readTexts overwrite a field only when its entry is valid. setCurrent() fills the same slot, so
 * calling it first means the file is not read. A reference from current() lasts only until the
 * slot is replaced or reset.
 */
#include "gameplay/GameSettings.h"

#include "platform/core/Log.h"
#include "platform/core/ProcessRecords.h"
#include "platform/core/SourceTree.h"
#include "platform/engine/Engine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>

namespace {
// A function-local static is built on the first call, so callers do not depend on the order in
// which globals of different source files are initialised.
std::unique_ptr<GameSettings>& slot() {
  static std::unique_ptr<GameSettings> settings;
  return settings;
}
// Read again from the next engine's content folder.
const bool kGameSettingsRecord =
    engine::ProcessRecords::add("GameSettings", [] { slot().reset(); });

void readText(const nlohmann::json& doc, const std::string& file, const char* key, std::string& out,
              bool mustBeLink) {
  auto it = doc.find(key);
  if (it == doc.end()) {
    engine::Log::warning(file + ": " + key + ": missing; using " + (out.empty() ? "\"\"" : out));
    return;
  }
  if (!it->is_string()) {
    engine::Log::warning(file + ": " + key + ": not a text; using " + (out.empty() ? "\"\"" : out));
    return;
  }
  std::string value = it->get<std::string>();
  // A match at position 0 is the only one rfind can return here, so this is a prefix test. It is
  // case-sensitive and refuses leading spaces.
  if (mustBeLink && value.rfind("https://", 0) != 0 && value.rfind("http://", 0) != 0) {
    engine::Log::warning(file + ": " + key + ": not an http or https address; using " + out);
    return;
  }
  out = std::move(value);
}

void readTexts(const nlohmann::json& doc, const std::string& file, const char* key,
               std::vector<std::string>& out) {
  auto it = doc.find(key);
  // All or nothing: an empty list, or one empty or non-text entry, rejects the whole list and
  // leaves `out` as it was.
  const bool texts = it != doc.end() && it->is_array() && !it->empty() &&
                     std::all_of(it->begin(), it->end(), [](const auto& v) {
                       return v.is_string() && !v.template get<std::string>().empty();
                     });
  if (!texts) {
    engine::Log::warning(file + ": " + key + ": expected a list of ids; the scenes' own stay");
    return;
  }
  out = it->get<std::vector<std::string>>();
}
}  // namespace

std::string urlEscape(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Reading each byte as unsigned keeps c >> 4 within 0..15 for bytes above 127. A space (0x20)
  // gives the digits 2 and 0, so "a b" becomes "a%20b".
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string GameSettings::productPageUrl(const std::string& devicePackageId) const {
  // Only the id is escaped; escaping the prefix as well would destroy its slashes and question
  // mark.
  return storeProductPrefix + urlEscape(packageId.empty() ? devicePackageId : packageId);
}

GameSettings GameSettings::load(const std::filesystem::path& file) {
  GameSettings settings;
  const std::string name = file.string();
  std::ifstream in(file);
  if (!in) {
    engine::Log::warning(name + ": cannot be read; using the default link addresses");
    return settings;
  }
  // The last argument turns parse exceptions off, so malformed text comes back as a discarded
  // value, tested next.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    engine::Log::warning(name + ": not a JSON object; using the default link addresses");
    return settings;
  }
  readText(doc, name, "privacyPolicyUrl", settings.privacyPolicyUrl, true);
  readText(doc, name, "storeProductPrefix", settings.storeProductPrefix, true);
  readText(doc, name, "storeDeveloperPage", settings.storeDeveloperPage, true);
  readText(doc, name, "packageId", settings.packageId, false);
  readText(doc, name, "leaderboardId", settings.leaderboardId, false);
  readText(doc, name, "crossPromotionUrl", settings.crossPromotionUrl, true);
  readText(doc, name, "adBannerId", settings.adBannerId, false);
  readTexts(doc, name, "adInterstitialIds", settings.adInterstitialIds);
  readText(doc, name, "adRewardedId", settings.adRewardedId, false);
  // This entry is optional: its absence is not logged, unlike that of the texts above.
  if (auto it = doc.find("developer"); it != doc.end()) {
    if (it->is_boolean()) {
      settings.developer = it->get<bool>();
    } else {
      engine::Log::warning(name +
                           ": developer: expected true or false; the developer tools stay off");
    }
  }
  engine::Log::write(name + ": links " + settings.privacyPolicyUrl + " " +
                     settings.storeProductPrefix + " " + settings.storeDeveloperPage);
  return settings;
}

const GameSettings& GameSettings::current() {
  auto& s = slot();
  if (!s) {
    // With no engine running, the source tree's content folder is used instead. The choice is made
    // only while the slot is empty.
    std::filesystem::path dir = engine::Engine::hasCurrent()
                                    ? engine::Engine::current().contentDir()
                                    : engine::sourceTree() / "content";
    s = std::make_unique<GameSettings>(load(dir / "settings.json"));
  }
  return *s;
}

void GameSettings::setCurrent(GameSettings settings) {
  slot() = std::make_unique<GameSettings>(std::move(settings));
}
