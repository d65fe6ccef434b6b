// Every test program starts here: the game's types are registered before any scene loads.
#include "shell/GameTypes.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  registerGameTypes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
