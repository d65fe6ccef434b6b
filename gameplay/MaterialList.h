#pragma once

#include "platform/core/Component.h"

// Registration-only component: the first one created stays registered.
class MaterialList : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<MaterialList>& t);

  static MaterialList* Instance();
  void onCreate() override;
};
