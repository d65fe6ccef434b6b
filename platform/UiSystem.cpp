#include "platform/UiSystem.h"

namespace engine {

void UiSystem::dispatch() {}

}  // namespace engine
