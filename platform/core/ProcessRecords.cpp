#include "platform/core/ProcessRecords.h"

#include <algorithm>
#include <utility>

namespace engine {

namespace {
struct Entry {
  std::string name;
  ProcessRecords::Reset reset;
};
// Built on first use: registrations run during static initialisation, in no fixed order.
std::vector<Entry>& entries() {
  static std::vector<Entry> list;
  return list;
}
}  // namespace

bool ProcessRecords::add(const char* name, Reset reset) {
  auto& list = entries();
  const bool known =
      std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
  if (!known) list.push_back({name, reset});
  return true;
}

void ProcessRecords::resetAll() {
  // A reset may create another record on first use, which registers while we go.
  for (size_t i = 0; i < entries().size(); ++i) entries()[i].reset();
}

std::vector<std::string> ProcessRecords::names() {
  std::vector<std::string> out;
  for (const Entry& e : entries()) out.push_back(e.name);
  return out;
}

}  // namespace engine
