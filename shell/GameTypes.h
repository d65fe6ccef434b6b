#pragma once

// Registers every component type of the game (and the engine layer's beneath it), so scene files
// can name them. Call once at start-up, before the first scene loads; calling it again does
// nothing.
void registerGameTypes();
