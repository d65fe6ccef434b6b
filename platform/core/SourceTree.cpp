/*
 * Returns the folder compiled in as TIDERUN_SOURCE_DIR, as a path.
 */
#include "platform/core/SourceTree.h"

namespace engine {

std::filesystem::path sourceTree() { return TIDERUN_SOURCE_DIR; }

}  // namespace engine
