// Ball, deck and water told apart on every course: the colour difference (CIELAB, 1976) of every
// ball skin against every piece the ball rolls on and against the water, and of those pieces
// against the water, with the luminance contrast (as web accessibility measures it) of deck and
// water. The table is printed for the record.
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Rgb = std::array<double, 3>;
using Lab = std::array<double, 3>;

// Least difference to count as told apart at a glance. Luminance contrast alone would fail a blue
// ball on a green deck, which no one mistakes; it is printed beside it.
constexpr double kLeastDifference = 25;

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const Rgb& c) {
  return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

double contrast(const Rgb& a, const Rgb& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Lab lab(const Rgb& c) {
  double r = linear(c[0]), g = linear(c[1]), b = linear(c[2]);
  double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double difference(const Rgb& a, const Rgb& b) {
  Lab p = lab(a), q = lab(b);
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

json read(const fs::path& file) {
  std::ifstream in(file);
  return json::parse(in, nullptr, false);
}

// "materials/deck_sand" -> its colour.
struct Materials {
  fs::path content;
  std::map<std::string, Rgb> colours;
  Rgb operator[](const std::string& path) {
    auto it = colours.find(path);
    if (it != colours.end()) return it->second;
    json m = read(content / (path + ".json"));
    Rgb c{0, 0, 0};
    if (m.is_object() && m.contains("color"))
      for (int i = 0; i < 3; ++i) c[static_cast<size_t>(i)] = m["color"][static_cast<size_t>(i)];
    return colours[path] = c;
  }
};

// The materials drawn on a course's pieces: under Track, under Moving (blades aside) and the water.
void collect(const json& o, const std::string& under, std::set<std::string>& rolled,
             std::string& water) {
  std::string name = o.value("name", "");
  bool blade = o.value("tag", "") == "Blade";
  for (const json& c : o.value("components", json::array())) {
    if (c.value("type", "") != "MeshRenderer" || !c.contains("materials")) continue;
    std::string m = c["materials"][0];
    if (name == "Water") water = m;
    if ((under == "Track" || under == "Moving") && !blade) rolled.insert(m);
  }
  for (const json& child : o.value("children", json::array())) {
    std::string next = under.empty() && (name == "Track" || name == "Moving") ? name : under;
    collect(child, next, rolled, water);
  }
}

}  // namespace

TEST(Palette, BallDeckAndWaterAreToldApartOnEveryCourse) {
  fs::path content = tiderun::test::SceneTestContext::contentDirectory();
  Materials materials{content, {}};
  std::vector<std::string> skins;
  for (const auto& e : fs::directory_iterator(content / "materials")) {
    std::string stem = e.path().stem().string();
    if (stem.rfind("ball_", 0) == 0) skins.push_back("materials/" + stem);
  }
  std::sort(skins.begin(), skins.end());
  ASSERT_GE(skins.size(), 2u);

  std::printf("course  ball/deck          ball/water         deck/water (difference, contrast)\n");
  int courses = 0;
  for (int n = 1;
       fs::exists(content / "courses" /
                  ("course" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".json"));
       ++n) {
    std::string file =
        "courses/course" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".json";
    json course = read(content / file);
    ASSERT_TRUE(course.is_object()) << file;
    std::set<std::string> rolled;
    std::string water;
    collect(course, "", rolled, water);
    ASSERT_FALSE(water.empty()) << file << ": no Water";
    ASSERT_FALSE(rolled.empty()) << file << ": nothing to roll on";
    Rgb sea = materials[water];
    struct Worst {
      double value = 1e9;
      std::string what;
    } ballDeck, ballWater, deckWater, deckWaterContrast;
    auto keep = [](Worst& w, double v, const std::string& what) {
      if (v < w.value) w = {v, what};
    };
    for (const std::string& s : skins) {
      keep(ballWater, difference(materials[s], sea), s);
      for (const std::string& d : rolled)
        keep(ballDeck, difference(materials[s], materials[d]), s + " on " + d);
    }
    for (const std::string& d : rolled) {
      keep(deckWater, difference(materials[d], sea), d);
      keep(deckWaterContrast, contrast(materials[d], sea), d);
    }
    std::printf("%4d    %5.1f              %5.1f              %5.1f, %4.2f\n", n, ballDeck.value,
                ballWater.value, deckWater.value, deckWaterContrast.value);
    EXPECT_GE(ballDeck.value, kLeastDifference) << file << ": " << ballDeck.what;
    EXPECT_GE(ballWater.value, kLeastDifference)
        << file << ": " << ballWater.what << " on " << water;
    EXPECT_GE(deckWater.value, kLeastDifference)
        << file << ": " << deckWater.what << " on " << water;
    ++courses;
  }
  EXPECT_EQ(courses, 32);
}
