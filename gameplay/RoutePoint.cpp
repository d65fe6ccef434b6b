/*
 * Binds each setting of a route step to the name scene files use for it; the step has no behaviour
 * here, only data for whoever reads the route.
 */
#include "gameplay/RoutePoint.h"

#include "platform/core/TypeInfo.h"

void RoutePoint::bindType([[maybe_unused]] engine::TypeBuilder<RoutePoint>& t) {
  t.field("speed", &RoutePoint::speed);
  t.field("radius", &RoutePoint::radius);
  t.field("jump", &RoutePoint::jump);
  t.field("stop", &RoutePoint::stop);
  t.field("waitFor", &RoutePoint::waitFor);
  t.field("waitAt", &RoutePoint::waitAt);
  t.field("waitWithin", &RoutePoint::waitWithin);
  t.field("waitDelay", &RoutePoint::waitDelay);
  t.field("resumeAt", &RoutePoint::resumeAt);
}
