#pragma once

#include <string>
#include <vector>

namespace engine {

// State that lives for the whole process rather than with a scene (game-wide flags, service slots,
// caches, the random sequence) registers here how it returns to its start, beside where it is
// defined. Tests reset them all between cases; the game itself never does. Game thread only.
//
// A record registers from its own translation unit (at static initialisation, or when it is first
// created), so the registration is linked exactly when the record is: nothing to keep in step
// with a list elsewhere.
class ProcessRecords {
 public:
  using Reset = void (*)();

  // Registers `reset` under `name`; a second registration of a name keeps the first. Returns true,
  // so it can initialise a namespace-scope constant.
  static bool add(const char* name, Reset reset);
  // Runs every registered reset, in registration order.
  static void resetAll();
  // The registered names, in registration order.
  static std::vector<std::string> names();
};

}  // namespace engine
