#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <functional>
#include <map>

// Watches the screen's safe area (the part no notch, rounded corner or system bar covers) and
// announces each change to every subscriber in the process. One per scene that needs it. Game
// thread only.
class SafeAreaDetection : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<SafeAreaDetection>& t);

  using SafeAreaChanged = std::function<void(engine::Rect safeArea)>;

  // The process-wide change event: add returns a token for remove.
  class SafeAreaEvent {
   public:
    int add(SafeAreaChanged handler);
    void remove(int token);
    bool empty() const { return m_handlers.empty(); }
    void raise(engine::Rect safeArea);

   private:
    std::map<int, SafeAreaChanged> m_handlers;
    int m_next = 1;
  };
  static SafeAreaEvent OnSafeAreaChanged;

  // Notes the current safe area without announcing it.
  void onCreate() override;
  // Announces the safe area once, in the first frame that sees it changed.
  void onUpdate() override;

 private:
  engine::Rect _safeArea;
};
