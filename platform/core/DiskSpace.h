#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace engine {

// Room the progress store keeps for itself: the replay and analytics files stop growing before
// the disk's free space falls below it, so on a small disk the store's own writes come first.
constexpr std::uint64_t kStoreReserveBytes = 1u << 20;

// Bytes an ordinary process may still write on the file system holding `path` (a file or a
// folder); the largest value when it cannot be told. Any thread.
std::uint64_t freeBytes(const std::filesystem::path& path);
// Stands in for the file system (tests); an empty function gives it back.
void setFreeBytesProbe(std::function<std::uint64_t(const std::filesystem::path&)> probe);

}  // namespace engine
