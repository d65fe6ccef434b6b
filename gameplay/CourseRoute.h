#pragma once

#include "platform/core/Component.h"

#include <vector>

class RoutePoint;

// The way through a course as a player would take it, stored with the course for the autoplay
// bot: the points in order and the time a good run takes.
class CourseRoute : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<CourseRoute>& t);

  std::vector<engine::Ref<RoutePoint>> points;
  // Seconds a good run takes from the end of the countdown to the boat. An untimed course counts
  // as played well when the bot needs at most twice this.
  float parSeconds = 60;
};
