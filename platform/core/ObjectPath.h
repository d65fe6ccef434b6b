#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

// A top-level object a path may start from, under the name the path calls it by: the root of a
// prefab answers to the name its own file gives it, whatever the instance is called.
struct PathRoot {
  std::string name;
  GameObject* object = nullptr;
};

// How a lookup by path reads the world.
struct PathLookup {
  bool activeOnly = false;    // only objects active in the hierarchy, as a player sees them
  bool nameAnywhere = false;  // a lone plain name is the first object so called, at any depth
};

// A path to a scene object, the one form every lookup by path reads (scene references, the
// engine's find, scripts, tests): names from a top-level object down with '/' between them,
// "Canvas/Panel/Title"; a leading '/' is ignored. "Name[k]" is the k-th (from 0) of the siblings
// called Name, at any level; a plain name is the first of them under which the rest of the path is
// found. Objects destroyed this frame are neither found nor counted. A path with an empty step or
// brackets around anything but a number ("A//B", "Level[x]", "Level[2") is malformed and names
// nothing.
class ObjectPath {
 public:
  struct Step {
    std::string name;
    size_t index = 0;
    bool indexed = false;
  };

  explicit ObjectPath(std::string_view text);

  bool valid() const { return !m_steps.empty(); }
  const std::vector<Step>& steps() const { return m_steps; }

  // Among a world's objects, parents before children: the path starts at one without a parent.
  GameObject* findIn(const std::vector<std::unique_ptr<GameObject>>& objects,
                     PathLookup lookup = {}) const;
  // From these top-level objects, in order.
  GameObject* findFrom(std::span<const PathRoot> roots, bool activeOnly = false) const;

  // "Root/Child/Leaf" of an object, for messages.
  static std::string of(const GameObject& object);

 private:
  // The first of some siblings that step `step` names and under which the rest of the path is
  // found. forEach(visit) calls visit(name, object) for each sibling in order until it returns
  // true.
  template <class ForEach>
  GameObject* firstOf(ForEach&& forEach, size_t step, bool activeOnly) const;

  std::vector<Step> m_steps;
};

}  // namespace engine
