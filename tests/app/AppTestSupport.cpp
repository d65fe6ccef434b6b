/*
 * Runs the built game as a separate process for tests and collects what it printed. runTiderun
 * builds one shell command, sends both output streams to files in a TempDir and reads them back
 * before that folder is removed on return. The executable is found through /proc/self/exe, so this
 * needs Linux and the build layout noted below.
 */
#include "tests/app/AppTestSupport.h"

#include "tests/support/SceneTestContext.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tiderun::test {

TempDir::TempDir() {
  std::random_device rd;
  // The process id and a random number together keep the folders of parallel test processes, and
  // of one process, apart.
  m_path = std::filesystem::temp_directory_path() /
           ("tiderun-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal through ec instead of throwing from a destructor.
  std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path tiderunExecutable() {
  // build/<name>/tests/test_app -> build/<name>/tiderun
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tiderun";
}

std::filesystem::path appFixture(const std::string& name) {
  return SceneTestContext::fixtureDirectory() / "app" / name;
}

std::filesystem::path scriptFixture(const std::string& name) {
  return SceneTestContext::fixtureDirectory() / "scripts" / name;
}

std::string tailOf(const std::string& log, size_t chars) {
  return log.size() > chars ? log.substr(log.size() - chars) : log;
}

namespace {
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
// Single quotes keep the shell from expanding the text. A quote inside it closes, escapes and
// reopens the string, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
}  // namespace

RunResult runTiderun(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  TempDir io;
  std::string cmd;
  for (const std::string& e : env) cmd += quote(e) + " ";
  if (!env.empty()) cmd = "env " + cmd;
  cmd += quote(tiderunExecutable().string());
  // A test never reaches past this machine: the shipped cross-promotion address is a real server's.
  // First, so that a test's own last argument stays last.
  if (std::find(args.begin(), args.end(), "--cross-promotion-url") == args.end())
    cmd += " --cross-promotion-url http://127.0.0.1:9/apps.json";
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " >" + quote((io / "out").string()) + " 2>" + quote((io / "err").string()) + " </dev/null";
  RunResult r;
  int raw = std::system(cmd.c_str());
  // -1 cannot be confused with a real exit status, which lies between 0 and 255.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(io / "out");
  r.err = slurp(io / "err");
  return r;
}

}  // namespace tiderun::test
