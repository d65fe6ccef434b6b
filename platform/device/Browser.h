#pragma once

#include <string>

namespace engine {

// Opens an http or https address in the desktop's browser through xdg-open, started directly (no
// shell, the address is one argument). Returns whether the opener started. Any thread.
bool openInBrowser(const std::string& url);

}  // namespace engine
