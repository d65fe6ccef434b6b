#pragma once

#include "platform/core/Result.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Sprite;
class Texture2D;
}  // namespace engine

// One promoted app: the record the cross-promotion server sends, and its picture once downloaded.
class IconAd {
 public:
  int id = 0;
  std::string bundle_id;
  std::string image_url;
  bool active = false;
  std::string image_link;
  std::string hit_link;

  std::shared_ptr<engine::Texture2D> myTexture;
  bool ready = false;
  std::shared_ptr<engine::Sprite> spriteRunTime;

  // One record from the text of one JSON object; keys the record does not name are ignored and
  // missing ones keep their defaults. Fails when the text is not such an object.
  static engine::Result<IconAd> CreateIconFromJSON(const std::string& jsonString);

  // The server's whole answer: a JSON array of records, in order. Fails when the answer is not a
  // JSON array; an entry that is not a record is left out and named in `skipped`.
  static engine::Result<std::vector<std::shared_ptr<IconAd>>> ReadAnswer(
      const std::string& body, std::vector<std::string>* skipped = nullptr);

  // The promoted app's page on the store's web site; bundle_id is escaped for the query.
  std::string storePageUrl() const;
  // Opens that page.
  void CallIcon() const;
};
