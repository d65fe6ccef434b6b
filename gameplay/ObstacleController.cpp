/*
 * Moves or turns a scene piece each frame according to its mode flags. onUpdate picks the
 * transform for the active mode, sets rates in units or degrees per second, and applies both at
 * the end, scaled by the frame time. Toggle and ToggleR hold the current direction between frames,
 * and stroke() and the Rz branch flip them at the limits. Nothing moves while IsMovable is off or
 * a popup is open.
 */
#include "gameplay/ObstacleController.h"

#include "gameplay/Game_Manager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"

using engine::Vec3;

void ObstacleController::onStart() {
  // Gives the first unscaled frame a starting point; from zero, its step would span the whole time
  // since start-up.
  m_LastRealTime = static_cast<float>(engine().time().realtimeSinceStartup());
}

// Sets the velocity along one axis so that p swings between -Max and Max. The frame that passes a
// limit only flips Toggle and keeps the old velocity; the next one reverses. With Max 3 and Speed
// 2, p = 3.01 still moves at +2 once, then at -2.
void ObstacleController::stroke(float p, int axis) {
  Vec3 v(0);
  if (Toggle) {
    if (p > -Max) {
      v[axis] = -Speed;
      moveUnitsPerSecond.value = v;
    } else {
      Toggle = false;
    }
  } else {
    if (p < Max) {
      v[axis] = Speed;
      moveUnitsPerSecond.value = v;
    } else {
      Toggle = true;
    }
  }
}

void ObstacleController::onUpdate() {
  if (!IsMovable || Game_Manager::Instance().IsPopup) return;

  float dt = engine().time().deltaTime();
  if (ignoreTimescale) {
    float now = static_cast<float>(engine().time().realtimeSinceStartup());
    dt = now - m_LastRealTime;
    m_LastRealTime = now;
  }

  // A back-and-forth mode reads its transform's position; without one the piece cannot move.
  auto missing = [this](const char* what) {
    if (!m_warnedMissing) {
      engine::Log::warning("ObstacleController on " + gameObject().name + ": " + what +
                           " is not assigned; the piece stays still");
      m_warnedMissing = true;
    }
  };

  engine::Transform* moving = nullptr;  // Tranx, looked up once
  if (Mx) {
    // Clearing the other two flags makes the back-and-forth modes exclusive: with Mx and My both
    // set, X wins and My is off from then on.
    My = Mz = false;
    Tranx = X_Axis;
    if ((moving = X_Axis.get()))
      stroke(moving->localPosition().x, 0);
    else
      missing("X_Axis");
  }
  if (My) {
    Mx = Mz = false;
    Tranx = Y_Axis;
    if ((moving = Y_Axis.get()))
      stroke(moving->localPosition().y, 1);
    else
      missing("Y_Axis");
  }
  if (Mz) {
    Mx = My = false;
    Tranx = Z_Axis;
    if ((moving = Z_Axis.get()))
      stroke(moving->localPosition().z, 2);
    else
      missing("Z_Axis");
  }
  // The turning modes are not exclusive. Each replaces the chosen transform and the whole turn
  // rate, so with Rx and Ry both set only the Y turn is applied.
  if (Rx) {
    Tranx = X_Axis;
    moving = X_Axis.get();
    rotateDegreesPerSecond.value = Vec3(ToggleR ? -Speed : Speed, 0, 0);
  }
  if (Ry) {
    Tranx = Y_Axis;
    moving = Y_Axis.get();
    rotateDegreesPerSecond.value = Vec3(0, ToggleR ? -Speed : Speed, 0);
  }
  if (Rz) {
    Tranx = Z_Axis;
    if ((moving = Z_Axis.get())) {
      float a = moving->eulerAngles().z;  // 0..360
      if (ToggleR) {
        // The swing runs between Max / 12 and Max degrees: with Max 60, it turns back at 60 and
        // again at 5.
        if (a > Max / 12.0f)
          rotateDegreesPerSecond.value = Vec3(0, 0, -Speed);
        else
          ToggleR = false;
      } else {
        if (a < Max)
          rotateDegreesPerSecond.value = Vec3(0, 0, Speed);
        else
          ToggleR = true;
      }
    } else {
      missing("Z_Axis");
    }
  }
  if (!Mx && !My && !Mz && !Rx && !Ry && !Rz) {
    moveUnitsPerSecond.value = Vec3(0);
    rotateDegreesPerSecond.value = Vec3(0);
    Tranx.reset();
    moving = nullptr;
  }

  if (moving) {
    moving->translate(moveUnitsPerSecond.value * dt, moveUnitsPerSecond.space);
    moving->rotate(rotateDegreesPerSecond.value * dt, rotateDegreesPerSecond.space);
  }
}

void ObstacleController::bindType([[maybe_unused]] engine::TypeBuilder<ObstacleController>& t) {
  using C = ObstacleController;
  t.fieldAccess("moveUnitsPerSecond.value",
                [](C& c) -> engine::Vec3& { return c.moveUnitsPerSecond.value; });
  t.fieldAccess("moveUnitsPerSecond.space",
                [](C& c) -> engine::Space& { return c.moveUnitsPerSecond.space; });
  // Refers to the field added last, so it must directly follow the fieldAccess call for that
  // space.
  t.info().fields.back().type.enumNames = {"Self", "World"};
  t.fieldAccess("rotateDegreesPerSecond.value",
                [](C& c) -> engine::Vec3& { return c.rotateDegreesPerSecond.value; });
  t.fieldAccess("rotateDegreesPerSecond.space",
                [](C& c) -> engine::Space& { return c.rotateDegreesPerSecond.space; });
  t.info().fields.back().type.enumNames = {"Self", "World"};
  t.field("ignoreTimescale", &C::ignoreTimescale);
  t.field("X_Axis", &C::X_Axis);
  t.field("Y_Axis", &C::Y_Axis);
  t.field("Z_Axis", &C::Z_Axis);
  t.field("Tranx", &C::Tranx);
  t.field("IsMovable", &C::IsMovable);
  t.field("Mx", &C::Mx);
  t.field("My", &C::My);
  t.field("Mz", &C::Mz);
  t.field("Rx", &C::Rx);
  t.field("Ry", &C::Ry);
  t.field("Rz", &C::Rz);
  t.field("Toggle", &C::Toggle);
  t.field("ToggleR", &C::ToggleR);
  t.field("Max", &C::Max);
  t.field("Speed", &C::Speed);
}
