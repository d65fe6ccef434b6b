/*
 * Shows one record of the live ServerIconAD on this object's Image and Button. onStart turns both
 * off and starts a routine that polls until the list is fetched and the record's picture is ready;
 * ShowAdIcon then sets the picture, hooks the tap and turns both on. Records are looked up through
 * recordAt on every use, so a missing fetcher or an index out of range reads as no record.
 */
#include "services/TSIconAds.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Ui.h"
#include "services/ServerIconAD.h"

#include <algorithm>

namespace {
// The record at `index` of the live fetcher, or nullptr.
IconAd* recordAt(int index) {
  ServerIconAD* s = ServerIconAD::serverAdInstance();
  if (!s || index < 0 || static_cast<size_t>(index) >= s->fetchedAds.size()) return nullptr;
  return s->fetchedAds[static_cast<size_t>(index)].get();
}
}  // namespace

void TSIconAds::bindType(engine::TypeBuilder<TSIconAds>& t) {
  t.field("indexOfAd", &TSIconAds::indexOfAd);
  t.op("ShowAdIcon", &TSIconAds::ShowAdIcon);
  t.op("IconClicked", &TSIconAds::IconClicked);
}

void TSIconAds::onStart() {
  if (auto* image = getComponent<engine::Image>()) image->setEnabled(false);
  if (auto* button = getComponent<engine::Button>()) button->setEnabled(false);
  startRoutine(WaitForAdsToBeFetched(), "WaitForAdsToBeFetched");
}

engine::Routine TSIconAds::WaitForAdsToBeFetched() {
  ServerIconAD* server = ServerIconAD::serverAdInstance();
  co_await engine::waitSeconds(static_cast<float>(server ? server->waitTime : 1));
  // Looked up again because the fetcher may have gone, or a first one appeared, during the wait.
  server = ServerIconAD::serverAdInstance();
  if (!server || !server->adsFetched) {
    // Polling goes on in a fresh routine, which rereads waitTime and so follows the fetcher's
    // growing delay.
    startRoutine(WaitForAdsToBeFetched(), "WaitForAdsToBeFetched");
    co_return;
  }
  IconAd* ad = recordAt(indexOfAd);
  if (!ad || !ad->active) co_return;  // no record for this place: the icon stays off for good
  if (ad->ready) {
    ShowAdIcon();
  } else {
    startRoutine(WaitForAdsToBeFetched(), "WaitForAdsToBeFetched");
  }
}

void TSIconAds::ShowAdIcon() {
  IconAd* ad = recordAt(indexOfAd);
  if (!ad || !ad->ready) {
    startRoutine(WaitForAdsToBeFetched(), "WaitForAdsToBeFetched");
    return;
  }
  auto* image = getComponent<engine::Image>();
  auto* button = getComponent<engine::Button>();
  if (image) image->sprite = ad->spriteRunTime;
  showingAd = true;
  if (button) {
    const bool hooked = std::any_of(button->onClick.begin(), button->onClick.end(), [&](auto& a) {
      return a.target.get() == &gameObject() && a.operation == "IconClicked";
    });
    // Scenes can call ShowAdIcon too, so the hook is added only when absent; a second entry would
    // run IconClicked twice per tap.
    if (!hooked) {
      button->onClick.push_back(
          {engine::Ref<engine::GameObject>(gameObject()), "TSIconAds", "IconClicked", {}});
    }
  }
  if (image) image->setEnabled(true);
  if (button) button->setEnabled(true);
  if (ServerIconAD* server = ServerIconAD::serverAdInstance()) {
    server->attachedObjects.emplace_back(&gameObject());
  }
}

void TSIconAds::IconClicked() {
  if (!showingAd) return;
  if (IconAd* ad = recordAt(indexOfAd)) ad->CallIcon();
}
