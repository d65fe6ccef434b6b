// Every test program starts here: the game's types are registered before any scene loads.
#include <gtest/gtest.h>

#include "shell/GameTypes.h"

int main(int argc, char** argv) {
  registerGameTypes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
