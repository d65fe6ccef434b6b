#pragma once

#include <filesystem>

namespace engine {

// The checkout this build was configured in, where a game run from its build folder finds its
// content. Only SourceTree.cpp is compiled knowing the folder, so every other object is the same
// in any checkout and a compiler cache can share it.
std::filesystem::path sourceTree();

}  // namespace engine
