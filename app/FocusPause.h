#pragma once

namespace engine {
class Engine;
}

// Pauses play when the player switches away: runs the scene controller's "Pause" operation if the
// game is on its gameplay screen and not already paused.
void pauseIfPlaying(engine::Engine& engine);
