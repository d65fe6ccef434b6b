#include "platform/device/Device.h"

#include "platform/core/Log.h"

#include <cctype>

namespace engine {
namespace {
bool hasWebScheme(std::string_view url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}
bool hasControlCharacters(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}
}  // namespace

void Device::vibrate(int64_t milliseconds) {
  m_vibrations.push_back(milliseconds);
  if (onVibrate) onVibrate(milliseconds);
}

bool Device::openUrl(std::string_view url) {
  if (!hasWebScheme(url) || hasControlCharacters(url)) {
    Log::write("Device: refused to open a link that is not a plain http or https address");
    return false;
  }
  m_openedUrls.emplace_back(url);
  if (onOpenUrl) onOpenUrl(m_openedUrls.back());
  return true;
}

}  // namespace engine
