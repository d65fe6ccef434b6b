#pragma once

#include "platform/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

enum class Links : std::uint8_t { Follow, Refuse };

// The whole of `file` when it is a regular file of at most `maxBytes`. A fifo, a device, a folder,
// a larger file (or, with Links::Refuse, a symbolic link) fails at once with the reason, without
// blocking and without reading more than `maxBytes` + 1 bytes: whatever lies at the path, a
// start-up read costs at most its cap. The message is the reason alone; the caller names the file.
Result<std::string> readBoundedFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                    Links links = Links::Follow);

// "12 MiB", "640 KiB", "37 bytes", for messages about caps.
std::string byteSize(std::uint64_t bytes);

}  // namespace engine
