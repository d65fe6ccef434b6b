/*
 * Turns settings JSON into an AdNetworkSettings that is complete whatever the input holds. load
 * reads the file and passes its text to fromJson, with the path as the label for log lines.
 * fromJson starts from the defaults and replaces a field only after its value passes a type check
 * and, for numbers, a range check, so one bad value leaves the others unaffected.
 */
#include "platform/ads/AdNetworkSettings.h"

#include "platform/core/Log.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace engine {
namespace {

// `key` is the setting's path under adNetwork; `o` the object holding its last part.
void readNumber(const nlohmann::json& o, const std::string& label, const std::string& key,
                float low, float high, float& out) {
  // Only the last part of the path is looked up: "interstitialCap.spacingSeconds" finds
  // "spacingSeconds". Without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole key is
  // used.
  auto it = o.find(key.substr(key.rfind('.') + 1));
  if (it == o.end()) return;
  // The type is tested first because get<double> throws on a value that is not a number.
  if (!it->is_number() || !(it->get<double>() >= low && it->get<double>() <= high)) {
    Log::warning(label + ": adNetwork." + key + ": expected a number from " + std::to_string(low) +
                 " to " + std::to_string(high) + "; using " + std::to_string(out));
    return;
  }
  out = it->get<float>();
}

}  // namespace

AdNetworkSettings AdNetworkSettings::fromJson(std::string_view text, const std::string& label) {
  AdNetworkSettings s;
  // With exceptions off, malformed text comes back as a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::warning(label + ": not a JSON object; the ad network keeps its defaults");
    return s;
  }
  auto it = doc.find("adNetwork");
  if (it == doc.end()) return s;
  if (!it->is_object()) {
    Log::warning(label + ": adNetwork: expected an object; the ad network keeps its defaults");
    return s;
  }
  const nlohmann::json& o = *it;
  readNumber(o, label, "fillRate", 0, 1, s.fillRate);
  readNumber(o, label, "loadLatency", 0, 60, s.loadLatencySeconds);
  readNumber(o, label, "loadFailure", 0, 1, s.loadFailureRate);
  readNumber(o, label, "showFailure", 0, 1, s.showFailureRate);
  readNumber(o, label, "rewardedSeconds", 0.1f, 120, s.rewardedSeconds);
  if (auto cap = o.find("interstitialCap"); cap != o.end()) {
    if (cap->is_object()) {
      AdFrequencyCap::Settings& c = s.interstitialCap;
      readNumber(*cap, label, "interstitialCap.newPlayerSeconds", 0, 86400, c.newPlayerSeconds);
      readNumber(*cap, label, "interstitialCap.spacingSeconds", 0, 86400, c.spacingSeconds);
    } else {
      Log::warning(label +
                   ": adNetwork.interstitialCap: expected an object; using the default cap");
    }
  }
  if (auto off = o.find("offline"); off != o.end()) {
    if (off->is_boolean()) {
      s.offline = off->get<bool>();
    } else {
      Log::warning(label + ": adNetwork.offline: expected true or false; using false");
    }
  }
  return s;
}

AdNetworkSettings AdNetworkSettings::load(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    Log::warning(file + ": cannot be read; the ad network keeps its defaults");
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return fromJson(text.str(), file);
}

}  // namespace engine
