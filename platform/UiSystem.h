#pragma once

namespace engine {

class Engine;

// Routes pointer presses, drags and releases to the widget under the pointer. Run once a frame by
// the engine, after input and before the frame steps.
class UiSystem {
 public:
  explicit UiSystem(Engine& engine) : m_engine(engine) {}
  void dispatch();

 private:
  Engine& m_engine;
};

}  // namespace engine
