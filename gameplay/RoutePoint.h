#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

// One step of a course's stored route: where the ball goes next and how. Read by the autoplay bot;
// the game itself never looks at it. The point's own position is the target, so a point placed
// under a moving platform moves with it.
class RoutePoint : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<RoutePoint>& t);

  float speed = 5;       // metres per second to arrive with
  float radius = 0.75f;  // reached when the ball's centre is this close, measured flat
  bool jump = false;     // press the jump button on reaching it
  bool stop = false;     // arrive at rest (brake on the way in) instead of passing through
  // Once reached, hold here until `waitFor` comes within `waitWithin` of `waitAt`: the moment a
  // moving platform docks or an obstacle swings clear.
  engine::Ref<engine::Transform> waitFor;
  engine::Ref<engine::Transform> waitAt;
  float waitWithin = 0.5f;
  float waitDelay = 0;  // seconds more to hold once that moment has come: a beat before going
  // The checkpoint a respawn here puts the ball back at: the route resumes at this point.
  engine::Ref<engine::GameObject> resumeAt;
};
