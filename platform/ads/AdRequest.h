#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// What an ad load asks for: keywords that describe the app and extras (key, value) that the ad
// network reads, such as the non-personalised flag.
struct AdRequest {
  std::vector<std::string> keywords;
  std::map<std::string, std::string> extras;

  bool hasKeyword(const std::string& k) const {
    for (const std::string& w : keywords) {
      if (w == k) return true;
    }
    return false;
  }
  // The extra's value, or "" when the request has none under that key.
  std::string extra(const std::string& key) const {
    auto it = extras.find(key);
    return it == extras.end() ? std::string() : it->second;
  }
};

class AdRequestBuilder {
 public:
  AdRequestBuilder& addKeyword(std::string keyword) {
    m_request.keywords.push_back(std::move(keyword));
    return *this;
  }
  AdRequestBuilder& addExtra(std::string key, std::string value) {
    m_request.extras[std::move(key)] = std::move(value);
    return *this;
  }
  AdRequest build() const { return m_request; }

 private:
  AdRequest m_request;
};

// Banner sizes: the smart banner spans the screen's width.
enum class AdSize { SmartBanner, Banner320x50 };
enum class AdPosition { Top, Bottom };

}  // namespace engine
