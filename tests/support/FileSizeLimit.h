#pragma once

#include <cstdint>
#include <functional>

namespace engine::test {

// Runs `body` in a child process whose files cannot grow past `bytes` (writes past it fail as on a
// full disk) and hands back the child's exit status: what `body` returns, or -1 when the child did
// not end normally.
int withFileSizeLimit(std::uint64_t bytes, const std::function<int()>& body);

}  // namespace engine::test
