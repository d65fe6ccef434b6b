/*
 * Reads promoted-app records from JSON and opens an app's store page. Both readers parse without
 * exceptions and share readRecord, but differ on a bad record: CreateIconFromJSON fails, while
 * ReadAnswer leaves that entry out and goes on.
 */
#include "services/IconAd.h"

#include "gameplay/GameSettings.h"
#include "platform/core/Asset.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/render/Texture2D.h"

#include <nlohmann/json.hpp>

namespace {

// Fills `ad` from one object; false with `why` naming the first key of the wrong kind.
bool readRecord(const nlohmann::json& o, IconAd& ad, std::string& why) {
  // Needed because find on an array or a number just finds nothing, and the entry would pass as a
  // record full of defaults.
  if (!o.is_object()) {
    why = "not an object";
    return false;
  }
  // A missing or null key leaves the default and counts as success; only a value of another kind
  // fails.
  auto text = [&](const char* key, std::string& out) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_string()) {
      why = std::string("'") + key + "' is not a text";
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  if (auto it = o.find("id"); it != o.end() && !it->is_null()) {
    // The range is checked before get<int>, which would narrow a larger number without an error.
    // 3000000000 is refused with the same message as 1.5.
    if (!it->is_number_integer() || *it < INT32_MIN || *it > INT32_MAX) {
      why = "'id' is not a whole number";
      return false;
    }
    ad.id = it->get<int>();
  }
  if (auto it = o.find("active"); it != o.end() && !it->is_null()) {
    if (!it->is_boolean()) {
      why = "'active' is not true or false";
      return false;
    }
    ad.active = it->get<bool>();
  }
  // Stops at the first bad key, so `why` names that one. Fields read before it are already filled
  // in, which is why both callers drop the record on false.
  return text("bundle_id", ad.bundle_id) && text("image_url", ad.image_url) &&
         text("image_link", ad.image_link) && text("hit_link", ad.hit_link);
}

}  // namespace

engine::Result<IconAd> IconAd::CreateIconFromJSON(const std::string& jsonString) {
  nlohmann::json o = nlohmann::json::parse(jsonString, nullptr, false);
  std::string reason = "not JSON";
  IconAd ad;
  // The reason stays "not JSON" unless parsing succeeded and readRecord replaced it.
  if (!o.is_discarded() && readRecord(o, ad, reason)) return ad;
  return engine::Result<IconAd>::failure(std::move(reason));
}

engine::Result<std::vector<std::shared_ptr<IconAd>>> IconAd::ReadAnswer(
    const std::string& body, std::vector<std::string>* skipped) {
  using Failure = engine::Result<std::vector<std::shared_ptr<IconAd>>>;
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) return Failure::failure("not JSON");
  if (!doc.is_array()) {
    return Failure::failure(std::string("a JSON ") + doc.type_name() + ", not an array of records");
  }
  std::vector<std::shared_ptr<IconAd>> out;
  for (size_t i = 0; i < doc.size(); ++i) {
    auto ad = std::make_shared<IconAd>();
    std::string reason;
    if (readRecord(doc[i], *ad, reason)) {
      out.push_back(std::move(ad));
    } else if (skipped) {
      // The index is the place in the server's array, not in `out`: if the second of three entries
      // is bad, `out` holds two records and the note starts with "[1]".
      skipped->push_back("[" + std::to_string(i) + "]: " + reason);
    }
  }
  return out;
}

std::string IconAd::storePageUrl() const {
  return GameSettings::current().storeProductPrefix + urlEscape(bundle_id);
}

void IconAd::CallIcon() const {
  if (!engine::Engine::hasCurrent()) return;
  const std::string url = storePageUrl();
  engine::Log::write("ServerIconAD: opening " + url);
  engine::Engine::current().device().openUrl(url);
}
