/*
 * Runs component lifecycles, per-frame hooks, timed routines, deferred calls and object
 * destruction for one world. Objects enter through createObject or adoptObjects; refreshComponent
 * then fires onCreate and onEnable and queues the component for runPendingStarts, after which
 * runPhase calls its frame hooks. Destruction has two steps: destroy marks and queues, and
 * processDestroys runs the hooks and frees the memory. The hook lists and the start queue hold raw
 * component pointers, so destroyComponentNow has to remove them before a component is freed.
 */
#include "platform/core/World.h"

#include "platform/core/Log.h"
#include "platform/core/ObjectPath.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <unordered_map>

namespace engine {
namespace {

World* g_current = nullptr;
// Slack in seconds for due times, so rounding in summed frame times does not cost a whole frame:
// with resumeAt 2.0 and a clock at 1.9999995, the sum 2.0000005 counts as due.
constexpr double kTimeEpsilon = 1e-6;

enum HookList { kListUpdate, kListFixed, kListLate, kListCount };

}  // namespace

namespace detail {
double scaledNow() { return g_current ? g_current->time().time() : 0.0; }
double realNow() { return g_current ? g_current->time().realtimeSinceStartup() : 0.0; }
uint64_t frameNow() { return g_current ? g_current->time().frameCount() : 0; }
}  // namespace detail

// Held through unique_ptr so that a reference to an entry stays valid when a resumed routine
// starts another one and m_routines grows.
struct World::RoutineEntry {
  uint64_t id;
  Ref<Component> owner;
  Routine::Handle handle;
  std::string name;
  bool finished = false;
  bool running = false;
};

struct World::InvokeEntry {
  Ref<Component> owner;
  std::string operation;
  double dueAt;
};

World::World() : m_previous(g_current) {
  g_current = this;
  structureChanged();
}

void World::structureChanged() {
  // Worlds of other threads (tests) draw from the same count.
  static std::atomic<uint64_t> versions{0};
  m_structureVersion = ++versions;
}

World::~World() { releaseCurrent(); }

World& World::current() {
  assert(g_current && "no engine is running");
  return *g_current;
}

bool World::hasCurrent() { return g_current != nullptr; }

void World::releaseCurrent() {
  if (g_current == this) g_current = m_previous;
}

void World::shutdownObjects() {
  // onDestroy may make new objects; they get their hooks too, within reason.
  for (int pass = 0; pass < 8 && !m_objects.empty(); ++pass) {
    // unloadObjects passes over persistent roots, so the mark has to go, in each pass anew, for
    // them to be destroyed too.
    for (auto& o : m_objects) o->m_persistent = false;
    unloadObjects();
    processDestroys();
  }
  if (!m_objects.empty())
    Log::warning("Shutdown: objects made by onDestroy left without their hooks");
  // Whatever remains is freed without hooks; nothing below may call back into the engine.
  for (auto& o : m_objects) o->m_world = nullptr;
  structureChanged();
  // Destroying a suspended coroutine runs the destructors of its locals; m_objects still holds the
  // remaining objects at this point.
  for (auto& r : m_routines) {
    if (r->handle) r->handle.destroy();
  }
  m_routines.clear();
  m_templates.clear();
}

// ---------------------------------------------------------------------------------------------
// Frame phases

// The hook is called directly, not through a member pointer, so the loop is one virtual call a
// component.
template <class Call>
void World::runPhase(uint32_t list, Call call) {
  auto& components = m_hookLists[list];
  // Components added during the phase wait for the next frame (they have not started yet).
  size_t n = components.size();
  // Indexed, with the size read again each round, because a hook may make the list grow, which
  // would invalidate iterators, or shrink.
  for (size_t i = 0; i < n && i < components.size(); ++i) {
    Component* c = components[i];
    // m_runnable caches this condition so the loop tests one flag; code that changes any part of
    // it must call refreshRunnable, or the assert fires.
    assert(c->m_runnable == (c->m_started && c->isActiveAndEnabled()));
    if (c->m_runnable) call(c);
  }
}

void World::runFixedUpdates() {
  runPhase(kListFixed, [](Component* c) { c->onFixedUpdate(); });
}
void World::runUpdates() {
  runPhase(kListUpdate, [](Component* c) { c->onUpdate(); });
}
void World::runLateUpdates() {
  runPhase(kListLate, [](Component* c) { c->onLateUpdate(); });
}

// Swapping the queue out lets onStart enable further components: they land in the emptied
// m_pendingStart and the outer loop starts them in this same call.
void World::runPendingStarts() {
  while (!m_pendingStart.empty()) {
    std::vector<Component*> batch;
    batch.swap(m_pendingStart);
    for (Component* c : batch) {
      // A component switched off and on again before its start is queued twice, and m_started
      // drops the second entry. One that is inactive now can be dropped, because refreshComponent
      // queues it again when it is next enabled.
      if (c->m_started || c->m_destroyPending || !c->isActiveAndEnabled()) continue;
      c->m_started = true;
      c->refreshRunnable();
      c->onStart();
      c->refreshRunnable();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void World::listHooks(Component& c) {
  uint32_t hooks = c.type().hooks;
  if (hooks & kHookUpdate) m_hookLists[kListUpdate].push_back(&c);
  if (hooks & kHookFixedUpdate) m_hookLists[kListFixed].push_back(&c);
  if (hooks & kHookLateUpdate) m_hookLists[kListLate].push_back(&c);
}

void World::componentAttached(Component& c) {
  structureChanged();
  listHooks(c);
  refreshComponent(c);
}

// Compares a component's recorded state with its current one and fires the hooks that are owed.
// onCreate comes first, once, when the object is first active, even if the component itself is
// disabled; onEnable and onDisable then alternate, with m_enabledNotified recording which came
// last.
void World::refreshComponent(Component& c) {
  c.refreshRunnable();
  GameObject& owner = c.gameObject();
  if (!owner.m_world || owner.m_template || c.m_destroyPending) return;
  if (owner.activeInHierarchy() && !c.m_created) {
    // The flags are set before their hooks, so a hook that leads back into this method does not
    // fire twice.
    c.m_created = true;
    c.onCreate();
  }
  // Read after onCreate, which may have switched the component off.
  bool on = c.isActiveAndEnabled();
  if (on && !c.m_enabledNotified) {
    c.m_enabledNotified = true;
    c.onEnable();
    if (!c.m_started) m_pendingStart.push_back(&c);
  } else if (!on && c.m_enabledNotified) {
    c.m_enabledNotified = false;
    c.onDisable();
  }
  c.refreshRunnable();
}

void World::refreshLifecycle(GameObject& object) {
  // Index loop: hooks may add components.
  for (size_t i = 0; i < object.m_components.size(); ++i) refreshComponent(*object.m_components[i]);
}

void World::activeChanged(GameObject& object) {
  structureChanged();
  // Hiding an object finishes its routines for good; they do not resume when it is shown again.
  if (!object.activeInHierarchy()) stopRoutinesOfHierarchy(object);
  refreshLifecycle(object);
}

void World::enabledChanged(Component& c) {
  structureChanged();
  refreshComponent(c);
}

void World::stopRoutinesOfHierarchy(GameObject& object) {
  for (auto& r : m_routines) {
    Component* owner = r->owner.get();
    if (owner && &owner->gameObject() == &object) r->finished = true;
  }
}

// Works in rounds: all objects join the world, then their hooks are listed, and only then do
// lifecycle hooks run, so an onCreate can already find every object of the batch. The raw pointers
// are kept because hooks may create objects and make m_objects reallocate.
void World::adoptObjects(std::vector<std::unique_ptr<GameObject>>& objects) {
  structureChanged();
  std::vector<GameObject*> adopted;
  adopted.reserve(objects.size());
  for (auto& o : objects) {
    o->m_world = this;
    adopted.push_back(o.get());
    m_objects.push_back(std::move(o));
  }
  objects.clear();
  for (GameObject* o : adopted) {
    for (auto& c : o->m_components) listHooks(*c);
  }
  for (GameObject* o : adopted) {
    if (!o->m_destroyPending) refreshLifecycle(*o);
  }
}

GameObject& World::createObject(std::string name, Transform* parent) {
  auto object = std::make_unique<GameObject>(std::move(name));
  GameObject& ref = *object;
  if (parent) ref.transform().setParent(parent, false);
  ref.m_world = this;
  m_objects.push_back(std::move(object));
  structureChanged();
  return ref;
}

namespace {

// Copies one object tree; fills `map` with original id -> copy id for the tree's objects,
// transforms and components.
void copyTree(const GameObject& original, Transform* parent,
              std::vector<std::unique_ptr<GameObject>>& out,
              std::unordered_map<uint64_t, ObjectId>& map) {
  auto copy = std::make_unique<GameObject>(original.name);
  GameObject& c = *copy;
  c.tag = original.tag;
  c.setActive(original.activeSelf());
  const Transform& ot = original.transform();
  if (parent) c.transform().setParent(parent, false);
  c.transform().setLocalPosition(ot.localPosition());
  c.transform().setLocalRotation(ot.localRotation());
  c.transform().setLocalScale(ot.localScale());
  map[original.id().packed()] = c.id();
  map[ot.id().packed()] = c.transform().id();
  // Pushed before its children, so the root is the first entry, which instantiateTree relies on,
  // and parents precede children in m_objects.
  out.push_back(std::move(copy));
  for (auto& comp : original.components()) {
    const TypeInfo& type = comp->type();
    if (!type.clone) {
      Log::warning("Instantiate: " + type.name + " on " + original.name +
                   " cannot be copied; left out");
      continue;
    }
    std::unique_ptr<Component> cc = type.clone(*comp);
    map[comp->id().packed()] = cc->id();
    c.addComponent(std::move(cc), type);
  }
  for (Transform* child : ot.children()) copyTree(child->gameObject(), &c.transform(), out, map);
}

}  // namespace

GameObject& World::instantiate(const GameObject& original, Transform* parent) {
  return instantiateTree(original, parent, nullptr);
}

GameObject& World::instantiate(const GameObject& original, Vec3 position, Quat rotation,
                               Transform* parent) {
  std::pair<Vec3, Quat> pose{position, rotation};
  return instantiateTree(original, parent, &pose);
}

GameObject& World::instantiateTree(const GameObject& original, Transform* parent,
                                   const std::pair<Vec3, Quat>* pose) {
  std::vector<std::unique_ptr<GameObject>> copies;
  std::unordered_map<uint64_t, ObjectId> map;
  // Built apart and hung under the parent afterwards: the parent may lie inside the tree copied.
  copyTree(original, nullptr, copies, map);
  if (parent) copies.front()->transform().setParent(parent, false);
  // Placed before adoption so creation hooks and bodies see the final pose.
  if (pose) copies.front()->transform().setPositionAndRotation(pose->first, pose->second);
  // Ids missing from the map stay as they are, so references out of the tree survive: if original
  // 7 was copied as 20, a field holding 7 becomes 20, while one holding 3 keeps 3.
  auto remap = [&map](ObjectId id) {
    auto it = map.find(id.packed());
    return it == map.end() ? id : it->second;
  };
  // Done before adoption, so onCreate already sees references into the copy.
  for (auto& o : copies) {
    for (auto& c : o->m_components) {
      for (const FieldInfo& f : c->type().fields) {
        if (f.remap) f.remap(*c, remap);
      }
    }
  }
  GameObject& root = *copies.front();
  adoptObjects(copies);
  return root;
}

// Marks the whole subtree as pending at once but queues only the top object, since destroyNow
// walks down to the rest. Repeated requests and requests for templates are ignored.
void World::destroy(GameObject& object) {
  if (object.m_destroyRequested || object.m_template) return;
  object.m_destroyRequested = true;
  structureChanged();
  std::vector<GameObject*> stack{&object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->m_destroyPending = true;
    for (auto& c : o->m_components) c->refreshRunnable();
    for (Transform* c : o->transform().children()) stack.push_back(&c->gameObject());
  }
  m_destroyObjects.emplace_back(&object);
}

void World::destroy(Component& component) {
  if (component.m_destroyPending) return;
  component.m_destroyPending = true;
  structureChanged();
  component.refreshRunnable();
  // Goes with its object; listing it too would leave a pointer to it once the object is freed.
  if (component.gameObject().m_destroyPending) return;
  m_destroyComponents.push_back(&component);
}

void World::dontDestroyOnLoad(GameObject& object) {
  object.transform().root()->gameObject().m_persistent = true;
}

// onDisable and onDestroy run only if their counterparts onEnable and onCreate did. The clean-up
// follows them so that it also catches routines, deferred calls and start requests the hooks made.
// The caller frees the component afterwards.
void World::destroyComponentNow(Component& c) {
  if (c.m_enabledNotified) {
    c.m_enabledNotified = false;
    c.onDisable();
  }
  if (c.m_created) c.onDestroy();
  killRoutinesOf(c);
  for (auto& list : m_hookLists) std::erase(list, &c);
  std::erase(m_pendingStart, &c);
}

void World::destroyNow(GameObject& object) {
  // Children first, so nothing below is left pointing up at a dead parent.
  while (object.transform().childCount() > 0) {
    GameObject& child = object.transform().child(object.transform().childCount() - 1)->gameObject();
    child.m_destroyPending = true;
    destroyNow(child);
  }
  // Index loop: an onDestroy may add a component, which then goes too.
  for (size_t i = 0; i < object.m_components.size(); ++i) {
    Component& c = *object.m_components[i];
    c.m_destroyPending = true;
    c.refreshRunnable();
    destroyComponentNow(c);
  }
  object.m_world = nullptr;  // no more lifecycle for it
  object.transform().setParent(nullptr, false);
}

// Repeats until both queues stay empty, since hooks may request more destruction. The queues are
// swapped out first so that those requests land in emptied vectors, not in the ones being walked.
void World::processDestroys() {
  while (!m_destroyObjects.empty() || !m_destroyComponents.empty()) {
    structureChanged();
    std::vector<Component*> components;
    components.swap(m_destroyComponents);
    for (Component* c : components) {
      GameObject& owner = c->gameObject();
      if (owner.m_destroyPending) continue;  // goes with its object below
      destroyComponentNow(*c);
      auto& list = owner.m_components;
      list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }),
                 list.end());
    }
    std::vector<Ref<GameObject>> objects;
    objects.swap(m_destroyObjects);
    for (const Ref<GameObject>& ref : objects) {
      GameObject* o = ref.get();
      // An object queued on its own may already have gone with an ancestor in this batch, which
      // left its m_world null.
      if (o && o->m_world && o->m_destroyPending) destroyNow(*o);
    }
    std::erase_if(m_objects,
                  [](const std::unique_ptr<GameObject>& o) { return o->m_world == nullptr; });
  }
  dropFinishedRoutines();
}

// ---------------------------------------------------------------------------------------------
// Routines and deferred calls

uint64_t World::startRoutine(Component& owner, Routine routine, std::string_view name) {
  auto entry = std::make_unique<RoutineEntry>();
  entry->id = m_nextRoutineId++;
  entry->owner = Ref<Component>(owner);
  entry->handle = routine.release();
  entry->name = std::string(name);
  RoutineEntry& e = *entry;
  uint64_t id = e.id;
  if (!owner.gameObject().activeInHierarchy() || owner.m_destroyPending) {
    Log::write("Routine " + e.name + " not started: " + owner.gameObject().name + " is hidden");
    entry->handle.destroy();
    // The id is returned even when nothing starts; it matches no entry, so stopping it later does
    // nothing.
    return id;
  }
  m_routines.push_back(std::move(entry));
  // Runs up to its first wait right away, as the caller expects.
  e.running = true;
  e.handle.resume();
  e.running = false;
  if (e.handle.done()) {
    if (e.handle.promise().error) Log::error("Routine " + e.name + " ended with an exception");
    e.finished = true;
  }
  return id;
}

void World::stopRoutine(Component& owner, uint64_t id) {
  for (auto& r : m_routines) {
    if (r->id == id && r->owner == &owner) r->finished = true;
  }
}

void World::stopRoutines(Component& owner, std::string_view name) {
  for (auto& r : m_routines) {
    if (r->owner == &owner && r->name == name) r->finished = true;
  }
}

void World::stopAllRoutines(Component& owner) { killRoutinesOf(owner); }

// Also drops the owner's deferred calls, so stopAllRoutines cancels those too.
void World::killRoutinesOf(const Component& owner) {
  for (auto& r : m_routines) {
    if (r->owner.id() == owner.id()) r->finished = true;
  }
  std::erase_if(m_invokes, [&](const InvokeEntry& e) { return e.owner.id() == owner.id(); });
}

void World::runRoutines(bool endOfFrame) {
  // Fixing the count keeps routines started during this pass out of it; startRoutine has already
  // run them to their first wait.
  size_t n = m_routines.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry& r = *m_routines[i];
    if (r.finished) continue;
    Component* owner = r.owner.get();
    if (!owner || owner->m_destroyPending) {
      r.finished = true;
      continue;
    }
    if (!owner->gameObject().activeInHierarchy()) {
      r.finished = true;
      continue;
    }
    auto& p = r.handle.promise();
    bool ready = false;
    if (endOfFrame) {
      ready = p.wait == WaitKind::EndOfFrame;
    } else {
      switch (p.wait) {
        case WaitKind::Seconds:
          ready = m_time.time() + kTimeEpsilon >= p.resumeAt;
          break;
        case WaitKind::RealSeconds:
          ready = m_time.realtimeSinceStartup() + kTimeEpsilon >= p.resumeAt;
          break;
        case WaitKind::NextFrame:
          // A routine with p.frame 10 stays put for the rest of frame 10 and resumes once the
          // count reaches 11.
          ready = m_time.frameCount() > p.frame;
          break;
        case WaitKind::Until:
          ready = !p.predicate || p.predicate();
          break;
        case WaitKind::None:
          ready = true;
          break;
        case WaitKind::EndOfFrame:
          ready = false;
          break;
      }
    }
    if (!ready) continue;
    r.running = true;
    // Reset first because resume() runs to the next wait, which records its own kind; resetting
    // afterwards would wipe that out.
    p.wait = WaitKind::None;
    r.handle.resume();
    r.running = false;
    if (r.handle.done()) {
      if (r.handle.promise().error) Log::error("Routine " + r.name + " ended with an exception");
      r.finished = true;
    }
  }
  dropFinishedRoutines();
}

void World::invoke(Component& owner, std::string_view operation, float delay) {
  m_invokes.push_back({Ref<Component>(owner), std::string(operation), m_time.time() + delay});
}

void World::cancelInvoke(Component& owner, std::string_view operation) {
  std::erase_if(m_invokes, [&](const InvokeEntry& e) {
    return e.owner == &owner && (operation.empty() || e.operation == operation);
  });
}

bool World::isInvoking(const Component& owner, std::string_view operation) const {
  return std::any_of(m_invokes.begin(), m_invokes.end(), [&](const InvokeEntry& e) {
    return e.owner.id() == owner.id() && (operation.empty() || e.operation == operation);
  });
}

void World::runInvokes() {
  // Calls scheduled while running wait for a later frame, even with no delay.
  std::vector<InvokeEntry> due;
  // Due calls move out of m_invokes before any of them runs, so an operation can schedule or
  // cancel without disturbing the loop below; a cancel no longer reaches calls already taken.
  std::erase_if(m_invokes, [&](const InvokeEntry& e) {
    if (m_time.time() + kTimeEpsilon >= e.dueAt) {
      due.push_back(e);
      return true;
    }
    return false;
  });
  // Stable, so calls due at the same moment keep the order they were scheduled in: with due times
  // 1.0, 0.5 and 1.0, the 0.5 one runs first, then the other two in turn.
  std::stable_sort(due.begin(), due.end(),
                   [](const InvokeEntry& a, const InvokeEntry& b) { return a.dueAt < b.dueAt; });
  for (const InvokeEntry& e : due) {
    Component* owner = e.owner.get();
    // An earlier call may have destroyed the owner. A hidden or disabled owner still gets its
    // call.
    if (!owner || owner->m_destroyPending) continue;
    const Operation* op = owner->type().op(e.operation, ArgKind::None);
    if (!op) {
      Log::warning("Deferred call: " + owner->type().name + " has no operation " + e.operation);
      continue;
    }
    op->call(*owner, OpArg{});
  }
}

// ---------------------------------------------------------------------------------------------
// Finding

GameObject* World::find(std::string_view nameOrPath) const {
  return ObjectPath(nameOrPath).findIn(m_objects, {.activeOnly = true, .nameAnywhere = true});
}

GameObject* World::findWithTag(std::string_view tag) const {
  for (auto& o : m_objects) {
    if (!o->m_destroyPending && o->activeInHierarchy() && o->tag == tag) return o.get();
  }
  return nullptr;
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& o : m_objects) {
    if (!o->m_destroyPending && o->activeInHierarchy() && o->tag == tag) out.push_back(o.get());
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Scenes

void World::unloadObjects() {
  // Only roots are requested; children follow their root, and a child's own persistent mark is not
  // looked at. destroy() merely queues, so m_objects does not change under the loop.
  for (auto& o : m_objects) {
    if (o->transform().parent() || o->m_persistent) continue;
    destroy(*o);
  }
  processDestroys();
  // Dropped after the hooks, which may still instantiate from a template.
  m_templates.clear();
}

void World::adoptScene(std::vector<std::unique_ptr<GameObject>>& templates,
                       std::vector<std::unique_ptr<GameObject>>& objects) {
  // Pending requests for the old scene die with it.
  m_invokes.erase(std::remove_if(m_invokes.begin(), m_invokes.end(),
                                 [](const InvokeEntry& e) { return !e.owner; }),
                  m_invokes.end());
  // Taken in before the objects, whose creation hooks may instantiate from them. Templates stay
  // out of m_objects, so searches pass them over, and m_template makes refreshComponent and
  // destroy ignore them.
  for (auto& t : templates) {
    t->m_template = true;
    m_templates.push_back(std::move(t));
  }
  templates.clear();
  adoptObjects(objects);
}

// A routine can reach this while it runs, and destroying the frame of an executing coroutine is
// undefined behaviour; such an entry is kept for a later call.
void World::dropFinishedRoutines() {
  std::erase_if(m_routines, [](const std::unique_ptr<RoutineEntry>& r) {
    if (r->finished && !r->running) {
      if (r->handle) r->handle.destroy();
      return true;
    }
    return false;
  });
}

}  // namespace engine
