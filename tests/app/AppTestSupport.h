#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tiderun::test {

// A fresh, empty folder under the system temp folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tiderun executable built beside the tests with these arguments.
// `env` entries ("NAME=value") are set for that run only.
RunResult runTiderun(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});
std::filesystem::path tiderunExecutable();

std::filesystem::path appFixture(const std::string& name);     // tests/fixtures/app/<name>
std::filesystem::path scriptFixture(const std::string& name);  // tests/fixtures/scripts/<name>

// The end of a run's log, where a failed check says what went wrong.
std::string tailOf(const std::string& log, size_t chars = 2000);

}  // namespace tiderun::test
