// Every test program starts here: the game's types are registered before any scene loads.
#include "gameplay/GameplayTypes.h"
#include "platform/PlatformTypes.h"
#include "platform/core/Log.h"
#include "progression/ProgressionTypes.h"
#include "services/ServicesTypes.h"
#include "shell/ShellTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Keeps the log off the terminal for the whole run; LogCapture still sees every line.
// TIDERUN_TEST_LOG=1 shows it again, for reading along with a failing test.
class QuietLog : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* show = std::getenv("TIDERUN_TEST_LOG");
    engine::Log::setEcho(show && *show && std::string_view(show) != "0");
  }
};

std::atomic<bool> g_threadStarted{false};

// One positive --gtest_filter pattern: '*' any run of characters, '?' one.
bool matches(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++, resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1, n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Only the tests that start threads run again under the thread sanitizer. TIDERUN_THREADED_TESTS
// (a filter of ':'-separated patterns, kept in tests/CMakeLists.txt) names them; a test that starts
// a thread without being named there fails the program, so a new threaded test cannot slip past.
class ThreadWatch : public ::testing::EmptyTestEventListener {
 public:
  explicit ThreadWatch(std::string_view filter) {
    while (!filter.empty()) {
      size_t colon = filter.find(':');
      if (colon > 0) m_patterns.emplace_back(filter.substr(0, colon));
      filter = colon == std::string_view::npos ? std::string_view() : filter.substr(colon + 1);
    }
  }
  void OnTestStart(const ::testing::TestInfo&) override { g_threadStarted = false; }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!g_threadStarted.exchange(false)) return;
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (const std::string& p : m_patterns) {
      if (matches(p, name)) return;
    }
    m_unlisted.push_back(name);
  }
  // Prints the unlisted tests; true when there were none.
  bool report() const {
    for (const std::string& name : m_unlisted) {
      std::fprintf(stderr,
                   "thread check: %s starts a thread but is not in this program's "
                   "threaded tests (tests/CMakeLists.txt), so the thread sanitizer never sees it\n",
                   name.c_str());
    }
    return m_unlisted.empty();
  }

 private:
  std::vector<std::string> m_patterns;
  std::vector<std::string> m_unlisted;
};

}  // namespace

// Every thread of a test program (std::thread, the audio and GL drivers' own) starts here. The
// sanitizers intercept pthread_create under the same name, weakly; their interceptor is called so
// that they still see every thread.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                                            void*) __attribute__((weak));

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = __interceptor_pthread_create
                                 ? &__interceptor_pthread_create
                                 : reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  g_threadStarted = true;
  return next(thread, attr, start, arg);
}

int main(int argc, char** argv) {
  engine::registerPlatformTypes();
  registerGameplayTypes();
  registerServicesTypes();
  registerProgressionTypes();
  registerShellTypes();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new QuietLog);  // GoogleTest owns it
  ThreadWatch* watch = nullptr;
  if (const char* threaded = std::getenv("TIDERUN_THREADED_TESTS")) {
    watch = new ThreadWatch(threaded);
    ::testing::UnitTest::GetInstance()->listeners().Append(watch);  // GoogleTest owns it
  }
  int status = RUN_ALL_TESTS();
  if (watch && !watch->report()) status = 1;
  return status;
}
