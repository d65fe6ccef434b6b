#pragma once

#include <string>
#include <vector>

namespace engine {

class Engine;

// Looks at the interface as the last layout pass put it on screen and names what a player would
// trip over: a button, stick or text partly covered by something drawn over it (a full-screen
// blocker, such as a dialog's backdrop, only makes what lies beneath unreachable, which is meant),
// a button, stick, text or dialog panel reaching outside the safe area, a text larger than its box
// however it is fitted, a dialog drawn over another without an opaque backdrop, and a dialog
// panel that can be seen through. Canvases from `overlayOrder` up (the ad network's own) cover
// and block but are not judged. One line per problem; none when all is well. Game thread only.
std::vector<std::string> auditLayout(Engine& engine, int overlayOrder = 1000);

}  // namespace engine
