// The shipped screens at the screen sizes players bring, judged by the layout check (`expect
// layout` in the scripts): nothing covers a button, all sits in the safe area, texts fit, dialogs
// do not show through one another.
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace tiderun::test;

namespace {

struct Screen {
  const char* name;
  const char* size;
  int notch;
};

const Screen kScreens[] = {
    {"Small4x3", "800x600", 0},     {"Hd", "1280x720", 0},       {"FullHd", "1920x1080", 0},
    {"WideNotch", "2340x1080", 80}, {"Upright", "1080x1920", 0},
};

struct Tour {
  const char* name;
  const char* script;
  std::vector<std::string> ads;
};

const Tour kTours[] = {
    {"Menu",
     "layout_menu.txt",
     {"--ad-fill-rate", "1", "--ad-load-failure", "0", "--ad-show-failure", "0"}},
    {"Course", "layout_course.txt", {"--ad-offline"}},
    {"Mode", "layout_mode.txt", {"--ad-offline"}},
    {"Endless", "layout_endless.txt", {"--ad-offline"}},
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.size << (s.notch ? " notched" : ""); }
void PrintTo(const Tour& t, std::ostream* os) { *os << t.script; }

class LayoutCheck : public testing::TestWithParam<std::tuple<Screen, Tour>> {};

TEST_P(LayoutCheck, EveryScreenAndDialogOnTheTour) {
  const auto& [screen, tour] = GetParam();
  TempDir data;
  std::vector<std::string> args = {
      "--headless", "--window",           screen.size,
      "--data-dir", data.path().string(), "--seed",
      "1",          "--script",           scriptFixture(tour.script).string()};
  if (screen.notch > 0) {
    args.push_back("--notch");
    args.push_back(std::to_string(screen.notch));
  }
  args.insert(args.end(), tour.ads.begin(), tour.ads.end());
  RunResult r = runTiderun(args);
  const std::string all = r.out + r.err;
  // Every problem is one "layout:" line; list them all, not only the one that stopped the run.
  std::string problems;
  for (size_t at = all.find("layout: "); at != std::string::npos;
       at = all.find("layout: ", at + 1)) {
    problems += all.substr(at, all.find('\n', at) - at) + "\n";
  }
  EXPECT_EQ(r.status, 0) << screen.size << (screen.notch ? " with a notch" : "") << "\n"
                         << problems << tailOf(r.err, 600);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutCheck,
                         testing::Combine(testing::ValuesIn(kScreens), testing::ValuesIn(kTours)),
                         [](const testing::TestParamInfo<LayoutCheck::ParamType>& info) {
                           return std::string(std::get<1>(info.param).name) +
                                  std::get<0>(info.param).name;
                         });

}  // namespace
