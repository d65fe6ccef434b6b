#include "gameplay/MaterialList.h"

#include "platform/core/ProcessRecords.h"

namespace {
engine::Ref<MaterialList> g_materialList;
bool g_materialListRegistered = false;
const bool kMaterialListRecord = engine::ProcessRecords::add("MaterialList", [] {
  g_materialList.reset();
  g_materialListRegistered = false;
});
}  // namespace

MaterialList* MaterialList::Instance() { return g_materialList.get(); }

void MaterialList::onCreate() {
  // The first one stays registered for good, even after its scene is gone.
  if (g_materialListRegistered) return;
  g_materialListRegistered = true;
  g_materialList = this;
}

void MaterialList::bindType([[maybe_unused]] engine::TypeBuilder<MaterialList>& t) {}
