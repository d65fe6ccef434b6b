/*
 * Registers no fields, since the marker declares none of its own.
 */
#include "platform/ui/BackKey.h"

namespace engine {

void BackKey::bindType([[maybe_unused]] engine::TypeBuilder<BackKey>& t) {}

}  // namespace engine
