#pragma once

// Registers the component types of services/ (ads, rewarded video, cross-promotion and analytics
// reports), so scene files can name them. Call once at start-up, after the layers below and before
// the first scene loads; calling it again does nothing.
void registerServicesTypes();
