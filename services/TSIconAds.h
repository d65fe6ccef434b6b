#pragma once

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

// An icon that shows one cross-promotion record once its picture is ready and opens the promoted
// app's store page when tapped. Its object also carries an Image and a Button.
class TSIconAds : public engine::Component {
 public:
  // Fields and operations a scene file reaches; listed in the layer's register function.
  static void bindType(engine::TypeBuilder<TSIconAds>& t);

  int indexOfAd = 0;
  bool showingAd = false;

  void onStart() override;

  engine::Routine WaitForAdsToBeFetched();
  void ShowAdIcon();
  // The tap handler ShowAdIcon puts on the button.
  void IconClicked();
};
