/*
 * Parses a textual path into steps once, then matches those steps against a tree of scene objects.
 * Both find functions differ only in where the top-level candidates come from: each wraps its
 * source in a visitor and passes it to firstOf, which recurses through children one step at a
 * time. A malformed path has no steps, so the finds must check valid() before firstOf reads the
 * first one.
 */
#include "platform/core/ObjectPath.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace engine {
namespace {

// "Name" or "Name[k]"; false when malformed.
bool parseStep(std::string_view text, ObjectPath::Step& out) {
  size_t open = text.find('[');
  size_t close = text.find(']');
  if (open == std::string_view::npos && close == std::string_view::npos) {
    if (text.empty()) return false;
    out = {std::string(text), 0, false};
    return true;
  }
  // Requiring the first ']' to be the last character also puts it after '[', so the length below
  // cannot wrap. In "Door[2]" open is 4 and close is 6, leaving "2"; "[2]" fails for lack of a
  // name.
  if (open == 0 || open == std::string_view::npos || close != text.size() - 1) return false;
  std::string_view digits = text.substr(open + 1, close - open - 1);
  // Six digits cap the index at 999999, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 6) return false;
  size_t index = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return false;
    index = index * 10 + static_cast<size_t>(d - '0');
  }
  out = {std::string(text.substr(0, open)), index, true};
  return true;
}

// Calls visit(name, object) for each child of `parent` in order, until visit returns true.
auto childrenOf(const GameObject& parent) {
  return [&parent](auto&& visit) {
    for (Transform* t : parent.transform().children()) {
      if (visit(t->gameObject().name, &t->gameObject())) return;
    }
  };
}

}  // namespace

ObjectPath::ObjectPath(std::string_view text) {
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  // Steps collect in a local so that a bad one further on leaves m_steps empty instead of holding
  // half a path.
  std::vector<Step> steps;
  while (true) {
    size_t slash = text.find('/');
    Step step;
    if (!parseStep(text.substr(0, slash), step)) return;
    steps.push_back(std::move(step));
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  m_steps = std::move(steps);
}

template <class ForEach>
GameObject* ObjectPath::firstOf(ForEach&& forEach, size_t step, bool activeOnly) const {
  const Step& s = m_steps[step];
  size_t seen = 0;
  GameObject* found = nullptr;
  forEach([&](std::string_view name, GameObject* object) {
    if (object->isDestroyPending() || name != s.name) return false;
    // An indexed step names one sibling; a plain one tries each of the name in turn.
    if (s.indexed && seen++ != s.index) return false;
    // Inactive siblings have already been counted, so with activeOnly "A[1]" finds nothing when
    // the second A is inactive, rather than moving on to the third.
    if (!activeOnly || object->activeSelf()) {
      found =
          step + 1 == m_steps.size() ? object : firstOf(childrenOf(*object), step + 1, activeOnly);
    }
    // For "A/B" with two A's where only the second has a B, the first A yields null and the search
    // goes on; "A[0]/B" stops there.
    return found != nullptr || s.indexed;
  });
  return found;
}

GameObject* ObjectPath::findIn(const std::vector<std::unique_ptr<GameObject>>& objects,
                               PathLookup lookup) const {
  if (!valid()) return nullptr;
  if (lookup.nameAnywhere && m_steps.size() == 1 && !m_steps[0].indexed) {
    for (const auto& o : objects) {
      // This scan does not descend from the root, so it asks for the whole hierarchy's state;
      // firstOf can use activeSelf because it tests each ancestor on the way down.
      if (o->isDestroyPending() || (lookup.activeOnly && !o->activeInHierarchy())) continue;
      if (o->name == m_steps[0].name) return o.get();
    }
    return nullptr;
  }
  auto roots = [&objects](auto&& visit) {
    for (const auto& o : objects) {
      if (!o->transform().parent() && visit(o->name, o.get())) return;
    }
  };
  return firstOf(roots, 0, lookup.activeOnly);
}

GameObject* ObjectPath::findFrom(std::span<const PathRoot> roots, bool activeOnly) const {
  if (!valid()) return nullptr;
  auto each = [roots](auto&& visit) {
    for (const PathRoot& r : roots) {
      if (visit(r.name, r.object)) return;
    }
  };
  return firstOf(each, 0, activeOnly);
}

std::string ObjectPath::of(const GameObject& object) {
  std::string path = object.name;
  for (const Transform* t = object.transform().parent(); t; t = t->parent())
    path = t->gameObject().name + "/" + path;
  return path;
}

}  // namespace engine
