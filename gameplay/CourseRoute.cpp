/*
 * Exposes the route's points and its par time to scene files by name.
 */
#include "gameplay/CourseRoute.h"

#include "gameplay/RoutePoint.h"
#include "platform/core/TypeInfo.h"

void CourseRoute::bindType([[maybe_unused]] engine::TypeBuilder<CourseRoute>& t) {
  t.field("points", &CourseRoute::points);
  t.field("parSeconds", &CourseRoute::parSeconds);
}
