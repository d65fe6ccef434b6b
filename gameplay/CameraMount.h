#pragma once

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

// Holds every child camera mount of `rig` on the rig's origin each frame for `seconds` of scaled
// time (read anew every frame), so a camera just handed over from a moving rig does not wobble.
// Shared by the hood and wheel view rigs; the routine must be owned by `rig`.
engine::Routine settleMounts(engine::Component& rig, const float& seconds);
