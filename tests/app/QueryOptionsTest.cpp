// The browser build's command line: a page address's query read as options.
#include "app/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(QueryOptions, AQueryReadsAsTheOptionsItSpells) {
  struct Case {
    std::string query;
    std::vector<std::string> args;
  };
  // A switch set to 1, true or nothing becomes a bare option, and one set to 0 or false
  // disappears. Options that take a value keep it percent-decoded as a separate argument. Empty
  // pairs are skipped, and repeats stay in their order.
  const Case cases[] = {
      {"?level=3&autoplay=1&seed=7&ad-offline=1",
       {"--level", "3", "--autoplay", "--seed", "7", "--ad-offline"}},
      {"autoplay=true&headless", {"--autoplay", "--headless"}},
      {"?autoplay=0&offline=false", {}},
      {"?scene-file=my%20course.json", {"--scene-file", "my course.json"}},
      {"?sign-in=accept&notch=80", {"--sign-in", "accept", "--notch", "80"}},
      {"?&&level=2&", {"--level", "2"}},
      {"?window=800x600&window=1024x768", {"--window", "800x600", "--window", "1024x768"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(argumentsFromQuery(c.query), c.args) << c.query;
}

TEST(QueryOptions, WhatTheCommandLineRefusesTheQueryCannotSlipPast) {
  struct Case {
    std::string query;
    std::string error;
  };
  // The query reader reports no errors itself; parseOptions refuses what it passes on. In
  // `ad-offline=yes` the value is left as an argument of its own, so the message names "yes".
  const Case cases[] = {
      {"?level=", "--level needs a value"},
      {"?bogus=1", "unknown option \"--bogus\""},
      {"?ad-offline=yes", "unknown option \"yes\""},
      {"?cross-promotion-url=file%3A%2F%2F%2Fetc%2Fpasswd",
       "--cross-promotion-url: expected an http or https address"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so an earlier message cannot satisfy a later check.
    Options o;
    std::string error;
    EXPECT_FALSE(parseOptions(argumentsFromQuery(c.query), o, error)) << c.query;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.query << ": " << error;
  }
}
