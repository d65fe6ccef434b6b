#pragma once

// Registers the component types of gameplay/ (the ball, hazards, checkpoints, obstacles, cameras
// and course records), so scene files can name them. Call once at start-up, after the layers below
// and before the first scene loads; calling it again does nothing.
void registerGameplayTypes();
