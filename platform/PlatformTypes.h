#pragma once

namespace engine {

// Registers every component type of the engine layer, so scene files can name them. Call once at
// start-up, before the first scene loads; calling it again does nothing.
void registerPlatformTypes();

}  // namespace engine
