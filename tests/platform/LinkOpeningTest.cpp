// Links leave the game only as plain http or https addresses.
#include "platform/device/Browser.h"
#include "platform/device/Device.h"

#include <gtest/gtest.h>

#include <string>

TEST(LinkOpening, OnlyPlainWebAddressesReachTheBrowser) {
  struct Case {
    std::string url;
    bool opened;
  };
  const Case cases[] = {
      {"https://store.example.com/details?id=com.a", true},
      {"http://example.com/", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"intent://x#Intent;end", false},
      {"https://example.com/\n--new-window", false},
      {"", false},
  };
  for (const Case& c : cases) {
    engine::Device device;
    std::string reached;
    device.onOpenUrl = [&](const std::string& url) { reached = url; };
    EXPECT_EQ(device.openUrl(c.url), c.opened) << c.url;
    EXPECT_EQ(reached, c.opened ? c.url : "") << c.url;
    // The browser opener refuses the same links by itself, before starting anything.
    if (!c.opened && c.url.rfind("https://", 0) != 0) {
      EXPECT_FALSE(engine::openInBrowser(c.url)) << c.url;
    }
  }
}
