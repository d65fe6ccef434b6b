/*
 * Builds a staged scene from JSON text in two passes. The first creates the objects with their
 * components, opens prefabs in place and converts values that stand alone, such as numbers and
 * assets. Values that name other objects are queued with the scope they were written in, and the
 * second pass converts them once the scene's objects exist. Prefabs named by fields become
 * templates during that pass and can queue further values. A problem anywhere throws Failure,
 * which abandons the staged scene and reaches the caller as a failed result.
 */
#include "platform/scene/SceneLoader.h"

#include "platform/core/Log.h"
#include "platform/core/ObjectPath.h"
#include "platform/scene/Assets.h"
#include "platform/scene/JsonValues.h"
#include "platform/scene/SceneJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <system_error>

namespace engine {
namespace {

using nlohmann::json;
using scene_json::checkKeys;
using scene_json::describe;
using scene_json::Failure;
using scene_json::parseDocument;
using scene_json::readFile;

// Bounds that no real scene comes near; they keep a damaged or hostile file from exhausting the
// stack or memory.
constexpr int kMaxObjectDepth = 64;
// Eight prefabs may be open inside one another; the ninth is refused. A template's own file counts
// as the first.
constexpr int kMaxPrefabDepth = 8;
// Counted over the whole load, templates included, so prefabs that multiply each other run into it
// as well.
constexpr size_t kMaxObjects = 100000;
// Applies to one list or action array at a time, not to their sum.
constexpr size_t kMaxListLength = 100000;

// Where paths resolve: the roots of one scene file or of one prefab instance.
struct Scope {
  // Starts each error message, so a problem inside a prefab names the prefab's file and not the
  // scene's.
  std::string file;
  std::vector<PathRoot> roots;  // named as written in the file
};

// A field value to convert once every object exists, so references can resolve. It keeps its
// own copy of the value so each prefab's parse tree can go as soon as the prefab is built.
struct FieldJob {
  // Points at a component of an object already built; the staged scene keeps that object alive
  // while jobs run.
  Component* component;
  const FieldInfo* field;
  json value;
  // Points into Builder::m_scopes. The scope's roots are filled in after its objects are built, so
  // it must not be searched before the job runs.
  Scope* scope;
  std::string where;
};

// Values that name objects wait for the whole scene; the rest convert on the spot.
bool needsScene(const FieldType& t) {
  switch (t.kind) {
    case FieldKind::Object:
    case FieldKind::Transform:
    case FieldKind::Component:
    case FieldKind::Actions:
      return true;
    case FieldKind::List:
      return !t.element || needsScene(*t.element);
    default:
      return false;
  }
}

// Extends a field path for messages: "objects[2]" and "tag" give "objects[2].tag". At the top of a
// file the path is empty and no dot is written.
std::string join(const std::string& where, const std::string& part) {
  return where.empty() ? part : where + "." + part;
}

std::string indexed(const std::string& where, size_t i) {
  return where + "[" + std::to_string(i) + "]";
}

// Holds the state of a single load: the scopes, the queued jobs, the templates and the prefabs now
// open. Create a new one for each document, because nothing here is reset and the first scope has
// to be the scene's own.
class Builder {
 public:
  explicit Builder(const std::filesystem::path& contentDir) : m_contentDir(contentDir) {}

  // Runs both passes and hands over the staged scene. When something throws, the local unique_ptr
  // destroys what was built so far.
  std::unique_ptr<StagedScene> build(const json& doc, const std::string& file) {
    auto scene = std::make_unique<StagedScene>();
    m_scene = scene.get();
    scene->file = file;
    if (!doc.is_object())
      fail(file, "", "a scene file must hold a JSON object, got " + describe(doc));
    checkKeys(doc, {"name", "renderSettings", "objects"}, file, "");
    if (!doc.contains("name") || !doc["name"].is_string())
      fail(file, "name", "a scene needs a 'name' string");
    scene->name = doc["name"].get<std::string>();

    // This must be the first scope created, since objectAt() takes the front of m_scopes as the
    // scene's top level.
    Scope& scope = m_scopes.emplace_back();
    scope.file = file;
    // These settings can be converted before any object exists, because none of them refers to an
    // object.
    if (doc.contains("renderSettings")) readRenderSettings(doc["renderSettings"], scope);
    if (!doc.contains("objects") || !doc["objects"].is_array())
      fail(file, "objects", "a scene needs an 'objects' array");
    const json& objects = doc["objects"];
    for (size_t i = 0; i < objects.size(); ++i) {
      // Children go into the same flat list, each parent ahead of its children; the returned
      // pointer is the entry's root, which path lookups start from.
      GameObject* g =
          buildObject(objects[i], scope, indexed("objects", i), nullptr, 0, 0, scene->objects);
      // Path lookups use the name a prefab instance was given here.
      scope.roots.push_back({g->name, g});
    }
    // Index loop: templates met on the way add jobs of their own.
    for (size_t i = 0; i < m_jobs.size(); ++i) {
      FieldJob& job = m_jobs[i];  // a deque: jobs added meanwhile leave it in place
      // By now the roots of the scene and of each prefab placed in it are complete, so a field may
      // refer to an object that comes later in the file.
      FieldValue v = convert(job.field->type, job.value, *job.scope, job.field->name, job.where);
      job.field->assign(*job.component, v);
    }
    return scene;
  }

 private:
  [[noreturn]] static void fail(const std::string& file, const std::string& where,
                                const std::string& problem) {
    throw Failure{file + ": " + (where.empty() ? "" : where + ": ") + problem};
  }

  // Called just before an object is created, so object 100,001 is refused without being built. An
  // entry that places a prefab is not counted itself; the prefab's root is.
  void countObject(const std::string& file, const std::string& where) {
    if (++m_objectCount > kMaxObjects)
      fail(file, where, "more than " + std::to_string(kMaxObjects) + " objects");
  }

  // Parsed afresh for each use and dropped once built: a course scene places dozens of prefabs
  // and keeping every tree until the end of the load was most of its peak.
  json prefabDocument(const std::string& path) {
    Result<std::string> text = readFile(m_contentDir / path);
    if (!text) throw Failure{path + ": " + text.error()};
    return parseDocument(*text, path);
  }

  // Returns the normalised path, so "p//a.json" and "p/a.json" compare equal in the cycle check
  // and share one template. The file is looked for here so that a missing prefab is reported at
  // the field that names it.
  std::string prefabPath(const json& v, const std::string& file, const std::string& where) {
    if (!v.is_string()) fail(file, where, "'prefab' expects a path string, got " + describe(v));
    Result<std::string> normalised = Assets::normalise(v.get<std::string>());
    if (!normalised) fail(file, where, normalised.error());
    const std::string& norm = *normalised;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_contentDir / norm, ec))
      fail(file, where, "prefab '" + norm + "' not found");
    return norm;
  }

  // Changes just what the entry mentions. For a placed prefab it runs first with the prefab's own
  // entry and then with the placing one, so the placement overrides single values and the rest
  // stay as the prefab has them.
  void applyPlacement(const json& j, GameObject& g, Scope& scope, const std::string& where) {
    if (j.contains("tag")) {
      if (!j["tag"].is_string())
        fail(scope.file, join(where, "tag"), "'tag' expects a string, got " + describe(j["tag"]));
      g.tag = j["tag"].get<std::string>();
    }
    if (j.contains("active")) {
      if (!j["active"].is_boolean())
        fail(scope.file, join(where, "active"),
             "'active' expects a bool, got " + describe(j["active"]));
      g.setActive(j["active"].get<bool>());
    }
    // The three placement vectors go through convert(), which gives them the same checks and
    // messages as component fields.
    static const FieldType kVec3{FieldKind::Vec3};
    if (j.contains("position"))
      g.transform().setLocalPosition(std::get<Vec3>(
          convert(kVec3, j["position"], scope, "position", join(where, "position")).value));
    if (j.contains("rotation"))
      g.transform().setLocalEulerAngles(std::get<Vec3>(
          convert(kVec3, j["rotation"], scope, "rotation", join(where, "rotation")).value));
    if (j.contains("scale"))
      g.transform().setLocalScale(
          std::get<Vec3>(convert(kVec3, j["scale"], scope, "scale", join(where, "scale")).value));
  }

  // Creates the object for one entry, and everything below it, and returns it. `out` takes
  // ownership, `scope` decides how paths inside the entry resolve, and `depth` and `prefabDepth`
  // are compared with the two nesting limits.
  GameObject* buildObject(const json& j, Scope& scope, const std::string& where, Transform* parent,
                          int depth, int prefabDepth,
                          std::vector<std::unique_ptr<GameObject>>& out) {
    const std::string& file = scope.file;
    if (!j.is_object())
      fail(file, where, "an object entry must be a JSON object, got " + describe(j));
    // Top-level entries have depth 0, so depth 64 is still accepted and 65 is refused.
    if (depth > kMaxObjectDepth)
      fail(file, where,
           "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");

    // An entry with "prefab" can rename and place the prefab's root but not add components or
    // children to it.
    if (j.contains("prefab")) {
      checkKeys(j, {"prefab", "name", "tag", "active", "position", "rotation", "scale"}, file,
                where);
      std::string path = prefabPath(j["prefab"], file, join(where, "prefab"));
      // Walks the prefabs now open, outermost first. If a.json places b.json and b.json places
      // a.json again, the message reads "a.json -> b.json -> a.json". Placing one prefab twice
      // side by side is fine, as each is taken off the stack when done.
      for (const std::string& open : m_prefabStack) {
        if (open == path) {
          std::string chain;
          for (const std::string& p : m_prefabStack) chain += p + " -> ";
          fail(file, join(where, "prefab"), "prefab cycle: " + chain + path);
        }
      }
      if (prefabDepth >= kMaxPrefabDepth)
        fail(file, join(where, "prefab"),
             "prefabs nested deeper than " + std::to_string(kMaxPrefabDepth) + " levels");
      // The parse tree lives until this call returns, so nested prefabs keep several trees alive
      // at once. Queued jobs do not rely on it, because they hold copies of their values.
      const json doc = prefabDocument(path);
      // Each instance gets its own scope, so equal paths in two copies of a prefab lead to the
      // objects of their own copy.
      Scope& inner = m_scopes.emplace_back();
      inner.file = path;
      m_prefabStack.push_back(path);
      // The prefab's root takes the place of this entry: it gets the same parent and the same
      // depth, and just the prefab depth grows. The field path starts empty because messages now
      // name the prefab's file.
      GameObject* g = buildObject(doc, inner, "", parent, depth, prefabDepth + 1, out);
      m_prefabStack.pop_back();
      // The root must be recorded before the rename below: paths written inside the prefab use the
      // name in its own file, while the scene uses the new one.
      inner.roots.push_back({g->name, g});
      if (j.contains("name")) {
        if (!j["name"].is_string())
          fail(file, join(where, "name"), "'name' expects a string, got " + describe(j["name"]));
        g->name = j["name"].get<std::string>();
      }
      applyPlacement(j, *g, scope, where);
      return g;
    }

    checkKeys(j,
              {"name", "tag", "active", "position", "rotation", "scale", "components", "children"},
              file, where);
    if (!j.contains("name") || !j["name"].is_string())
      fail(file, where, "an object needs a 'name' string");
    // Counting comes after the cheap checks and before the allocation.
    countObject(file, where);
    auto owned = std::make_unique<GameObject>(j["name"].get<std::string>());
    GameObject* g = owned.get();
    // Ownership moves to `out` before components and children are added, so the object is already
    // held there if something later throws. The raw pointer stays valid because the vector moves
    // the unique_ptr, not the object.
    out.push_back(std::move(owned));
    // The parent is set before the placement, so the local position, rotation and scale are the
    // last values written.
    if (parent) g->transform().setParent(parent, false);
    applyPlacement(j, *g, scope, where);

    if (j.contains("components")) {
      const json& list = j["components"];
      if (!list.is_array())
        fail(file, join(where, "components"),
             "'components' expects an array, got " + describe(list));
      for (size_t i = 0; i < list.size(); ++i)
        buildComponent(list[i], *g, scope, indexed(join(where, "components"), i));
    }
    if (j.contains("children")) {
      const json& list = j["children"];
      if (!list.is_array())
        fail(file, join(where, "children"), "'children' expects an array, got " + describe(list));
      // Children share the scope of this entry: an ordinary nested object does not open a new
      // place for paths to start from.
      for (size_t i = 0; i < list.size(); ++i)
        buildObject(list[i], scope, indexed(join(where, "children"), i), &g->transform(), depth + 1,
                    prefabDepth, out);
    }
    return g;
  }

  // Adds one component to the object and fills its fields from the same JSON object that names its
  // type.
  void buildComponent(const json& j, GameObject& g, Scope& scope, const std::string& where) {
    const std::string& file = scope.file;
    if (!j.is_object())
      fail(file, where, "a component entry must be a JSON object, got " + describe(j));
    if (!j.contains("type") || !j["type"].is_string())
      fail(file, where, "a component needs a 'type' string");
    std::string typeName = j["type"].get<std::string>();
    const TypeInfo* type = TypeInfo::find(typeName);
    if (!type) fail(file, where, "unknown component type '" + typeName + "'");
    // A type can be registered without a way to create it. Such a type may still be named in
    // references, but not as a component entry.
    if (!type->create)
      fail(file, where, "component type '" + typeName + "' cannot be created from a scene");
    Component& c = g.addComponent(*type);
    if (j.contains("enabled")) {
      if (!j["enabled"].is_boolean())
        fail(file, join(where, "enabled"),
             "'enabled' expects a bool, got " + describe(j["enabled"]));
      c.setEnabled(j["enabled"].get<bool>());
    }
    // The component is enabled or disabled before its fields are assigned, and fields that name
    // objects are assigned later still, in the second pass.
    collectFields(c, *type, j, "", scope, where);
  }

  // The prefix comes with its trailing dot, so "fog." matches "fog.start" but not "foggy". The
  // size test leaves out a field named exactly like the prefix.
  static bool hasFieldsUnder(const TypeInfo& type, const std::string& prefix) {
    for (const FieldInfo& f : type.fields) {
      if (f.name.size() > prefix.size() && f.name.compare(0, prefix.size(), prefix) == 0)
        return true;
    }
    return false;
  }

  // Fields named "a.b" are written as {"a": {"b": ...}}.
  void collectFields(Component& c, const TypeInfo& type, const json& j, const std::string& prefix,
                     Scope& scope, const std::string& where) {
    for (const auto& [key, v] : j.items()) {
      // These two keys belong to the component entry itself and are skipped just at its top level;
      // inside a group they are looked up as ordinary fields.
      if (prefix.empty() && (key == "type" || key == "enabled")) continue;
      std::string name = prefix + key;
      // An exact field name wins over a group, so a field whose value is itself an object gets
      // that object whole.
      if (const FieldInfo* f = type.field(name)) {
        if (needsScene(f->type)) {
          // The value is copied into the job, while the component, field and scope are kept as
          // pointers and must outlive the queue.
          m_jobs.push_back({&c, f, v, &scope, join(where, key)});
        } else {
          FieldValue value = convert(f->type, v, scope, f->name, join(where, key));
          f->assign(c, value);
        }
      } else if (v.is_object() && hasFieldsUnder(type, name + ".")) {
        collectFields(c, type, v, name + ".", scope, join(where, key));
      } else {
        fail(scope.file, where, "unknown field '" + name + "' on " + type.name);
      }
    }
  }

  // Overwrites the settings that are present and leaves the others at their defaults. The values
  // pass through convert() with field types made up here, since these settings are not component
  // fields.
  void readRenderSettings(const json& j, Scope& scope) {
    const std::string where = "renderSettings";
    if (!j.is_object())
      fail(scope.file, where, "'renderSettings' expects an object, got " + describe(j));
    checkKeys(j, {"skybox", "fog", "fogColor", "fogStart", "fogEnd", "ambient"}, scope.file, where);
    RenderSettings& rs = m_scene->renderSettings;
    // Not static like the types below, because its asset kind is filled in after construction.
    FieldType material{FieldKind::Asset};
    material.asset = AssetKind::Material;
    static const FieldType kBool{FieldKind::Bool}, kColor{FieldKind::Color},
        kFloat{FieldKind::Float};
    auto at = [&](const char* key) { return join(where, key); };
    // A null in the file gives an empty pointer, and the cast keeps it empty, so "skybox": null
    // clears the skybox.
    if (j.contains("skybox"))
      rs.skybox = std::dynamic_pointer_cast<Material>(std::get<std::shared_ptr<Asset>>(
          convert(material, j["skybox"], scope, "skybox", at("skybox")).value));
    if (j.contains("fog"))
      rs.fog = std::get<bool>(convert(kBool, j["fog"], scope, "fog", at("fog")).value);
    if (j.contains("fogColor"))
      rs.fogColor =
          std::get<Color>(convert(kColor, j["fogColor"], scope, "fogColor", at("fogColor")).value);
    if (j.contains("ambient"))
      rs.ambient =
          std::get<Color>(convert(kColor, j["ambient"], scope, "ambient", at("ambient")).value);
    // Field values carry floats as double. convert() has already brought the number to float
    // precision, so casting back loses nothing.
    if (j.contains("fogStart"))
      rs.fogStart = static_cast<float>(std::get<double>(
          convert(kFloat, j["fogStart"], scope, "fogStart", at("fogStart")).value));
    if (j.contains("fogEnd"))
      rs.fogEnd = static_cast<float>(
          std::get<double>(convert(kFloat, j["fogEnd"], scope, "fogEnd", at("fogEnd")).value));
  }

  // ---- values ----

  static std::string expectation(const FieldType& t) {
    switch (t.kind) {
      case FieldKind::Bool:
        return "a bool";
      case FieldKind::Int:
        return "an integer";
      case FieldKind::Float:
        return "a number";
      case FieldKind::String:
        return "a string";
      case FieldKind::Vec2:
        return "[x, y]";
      case FieldKind::Vec3:
        return "[x, y, z]";
      case FieldKind::Color:
        return "a colour [r, g, b], [r, g, b, a] or \"#rrggbb\"";
      case FieldKind::Enum: {
        std::string names;
        for (size_t i = 0; i < t.enumNames.size(); ++i)
          names += (i ? ", '" : "'") + t.enumNames[i] + "'";
        return names.empty() ? "an integer" : "one of " + names + " or an index";
      }
      case FieldKind::Object:
        return "an object path, {\"prefab\": path} or null";
      case FieldKind::Transform:
        return "an object path or null";
      case FieldKind::Component:
        return "an object path (\"Path\" or \"Path#Type\") or null";
      case FieldKind::Asset:
        return "an asset path or null";
      case FieldKind::List:
        return "an array";
      case FieldKind::Actions:
        return "an array of actions";
    }
    return "something else";
  }

  [[noreturn]] static void mismatch(const FieldType& t, const json& v, const Scope& scope,
                                    const std::string& label, const std::string& where) {
    fail(scope.file, where,
         "field '" + label + "' expects " + expectation(t) + ", got " + describe(v));
  }

  static bool number(const json& v, float& out) { return json_values::readFloat(v, out); }

  // Non-negative numbers are tested as unsigned first, because a value beyond the int64_t range
  // would turn negative if read as signed: 18446744073709551615 would come out as -1 and pass.
  // False means either no integer or one out of range, so callers test the type beforehand when
  // the message should differ.
  static bool int32(const json& v, int64_t& out) {
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > uint64_t(std::numeric_limits<int32_t>::max())) return false;
      out = static_cast<int64_t>(u);
      return true;
    }
    if (!v.is_number_integer()) return false;
    int64_t i = v.get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
      return false;
    out = i;
    return true;
  }

  static bool color(const json& v, Color& out) { return json_values::readColor(v, out); }

  // Finds the object a path names, or fails with the path in the message. It gives full results
  // just in the second pass, because a scope's roots are recorded after its objects are built.
  GameObject& objectAt(const Scope& scope, const std::string& path,
                       const std::string& where) const {
    // A leading slash starts at the scene's own top level, also from inside a prefab: a course
    // piece can name the one checkpoint controller of the scene that places it.
    const Scope& from = !path.empty() && path.front() == '/' ? m_scopes.front() : scope;
    GameObject* g = ObjectPath(path).findFrom(from.roots);
    if (!g) fail(scope.file, where, "no object at path '" + path + "'");
    return *g;
  }

  // Returns the prefab's root for a field that holds a prefab rather than a scene object. One
  // template is built per path and shared by all fields naming it, and its objects are stored in
  // the staged scene's templates, apart from its objects.
  GameObject& templateFor(const std::string& path) {
    auto it = m_templates.find(path);
    if (it != m_templates.end()) return *it->second;
    const json doc = prefabDocument(path);
    Scope& inner = m_scopes.emplace_back();
    inner.file = path;
    std::vector<std::unique_ptr<GameObject>> built;
    // The stack is empty here because templates are requested from queued jobs, after ordinary
    // building is done. Starting with the template's own path catches a prefab that places itself.
    m_prefabStack = {path};
    GameObject* root = nullptr;
    try {
      // There is no parent, and the prefab depth starts at 1 because the template's file is
      // already open.
      root = buildObject(doc, inner, "", nullptr, 0, 1, built);
    } catch (...) {
      // Keep ownership so the objects go with the staged scene.
      for (auto& o : built) m_scene->templates.push_back(std::move(o));
      throw;
    }
    m_prefabStack.clear();
    inner.roots.push_back({root->name, root});
    for (auto& o : built) m_scene->templates.push_back(std::move(o));
    // Recorded before the fields queued for this template are converted. A template whose field
    // names its own prefab, or two that name each other, therefore find the finished entry instead
    // of building forever.
    m_templates.emplace(path, root);
    return *root;
  }

  // Turns a JSON value into the field value its type asks for, or throws with the field's label
  // and path. Wrong types and numbers out of range get different messages where the type is a
  // plain number. Types for which needsScene() is true must come here just from the second pass.
  FieldValue convert(const FieldType& t, const json& v, Scope& scope, const std::string& label,
                     const std::string& where) {
    FieldValue out;
    switch (t.kind) {
      case FieldKind::Bool:
        if (!v.is_boolean()) mismatch(t, v, scope, label, where);
        out.value = v.get<bool>();
        break;
      case FieldKind::Int: {
        int64_t i = 0;
        // A number written with a fraction part, such as 2.0, is a float to the JSON library and
        // is refused for an integer field.
        if (!v.is_number_integer()) mismatch(t, v, scope, label, where);
        if (!int32(v, i))
          fail(scope.file, where, "field '" + label + "': " + v.dump() + " is out of range");
        out.value = i;
        break;
      }
      case FieldKind::Float: {
        float f = 0;
        if (!v.is_number()) mismatch(t, v, scope, label, where);
        // 1e39 is a number but exceeds the largest float, about 3.4e38, so it fails here and not
        // as a type mismatch.
        if (!number(v, f))
          fail(scope.file, where, "field '" + label + "': " + v.dump() + " is out of range");
        out.value = static_cast<double>(f);
        break;
      }
      case FieldKind::String:
        if (!v.is_string()) mismatch(t, v, scope, label, where);
        out.value = v.get<std::string>();
        break;
      case FieldKind::Vec2: {
        Vec2 x;
        // The size is tested before the elements are read, and || stops at the first failure, so a
        // short array is not indexed past its end.
        if (!v.is_array() || v.size() != 2 || !number(v[0], x.x) || !number(v[1], x.y))
          mismatch(t, v, scope, label, where);
        out.value = x;
        break;
      }
      case FieldKind::Vec3: {
        Vec3 x;
        if (!v.is_array() || v.size() != 3 || !number(v[0], x.x) || !number(v[1], x.y) ||
            !number(v[2], x.z))
          mismatch(t, v, scope, label, where);
        out.value = x;
        break;
      }
      case FieldKind::Color: {
        Color c;
        if (!color(v, c)) mismatch(t, v, scope, label, where);
        out.value = c;
        break;
      }
      case FieldKind::Enum: {
        int64_t i = -1;
        // Accepts a name or its index and stores the index: with the names A and B, both "B" and 1
        // give 1, while 2 is out of range. An enum type without names accepts any 32-bit integer
        // but no string.
        if (v.is_string()) {
          for (size_t k = 0; k < t.enumNames.size(); ++k) {
            if (t.enumNames[k] == v.get_ref<const std::string&>()) i = static_cast<int64_t>(k);
          }
          if (i < 0)
            fail(scope.file, where,
                 "field '" + label + "': '" + v.get<std::string>() + "' is not " + expectation(t));
        } else if (v.is_number_integer()) {
          if (!int32(v, i) ||
              (!t.enumNames.empty() && (i < 0 || i >= static_cast<int64_t>(t.enumNames.size()))))
            fail(scope.file, where, "field '" + label + "': " + v.dump() + " is out of range");
        } else {
          mismatch(t, v, scope, label, where);
        }
        out.value = i;
        break;
      }
      case FieldKind::Object:
        // Null is a valid value and gives an empty id. References are stored as ids, not as
        // pointers.
        if (v.is_null()) {
          out.value = ObjectId{};
        } else if (v.is_string()) {
          out.value = objectAt(scope, v.get<std::string>(), where).id();
        } else if (v.is_object() && v.contains("prefab")) {
          checkKeys(v, {"prefab"}, scope.file, where);
          // The field gets the id of the template's root, which is not among the scene's objects.
          out.value = templateFor(prefabPath(v["prefab"], scope.file, where)).id();
        } else {
          mismatch(t, v, scope, label, where);
        }
        break;
      case FieldKind::Transform:
        if (v.is_null())
          out.value = ObjectId{};
        else if (v.is_string())
          out.value = objectAt(scope, v.get<std::string>(), where).transform().id();
        else
          mismatch(t, v, scope, label, where);
        break;
      case FieldKind::Component:
        if (v.is_null())
          out.value = ObjectId{};
        else if (v.is_string())
          out.value = componentAt(t, scope, v.get<std::string>(), where)->id();
        else
          mismatch(t, v, scope, label, where);
        break;
      case FieldKind::Asset:
        if (v.is_null()) {
          out.value = std::shared_ptr<Asset>();
        } else if (v.is_string()) {
          // A bad path, material or model ends the load, while a missing picture or sound yields a
          // placeholder and a log line. The warning arrives without a location, so file and field
          // path are added here, and it comes with the first load alone, so later fields sharing
          // the asset log nothing.
          Result<Assets::Loaded> r = Assets::load(m_contentDir, v.get<std::string>(), t.asset);
          if (!r) fail(scope.file, where, r.error());
          if (!r->warning.empty()) Log::warning(scope.file + ": " + where + ": " + r->warning);
          out.value = r->asset;
        } else {
          mismatch(t, v, scope, label, where);
        }
        break;
      case FieldKind::List: {
        if (!v.is_array() || !t.element) mismatch(t, v, scope, label, where);
        // The length is checked before reserve(), so an oversized array allocates nothing for its
        // converted values.
        if (v.size() > kMaxListLength)
          fail(
              scope.file, where,
              "field '" + label + "' has more than " + std::to_string(kMaxListLength) + " entries");
        FieldValue::List list;
        list.reserve(v.size());
        // Label and path both get the index, so a bad third entry is reported as "[2]". Lists of
        // lists work through the same recursion.
        for (size_t i = 0; i < v.size(); ++i)
          list.push_back(convert(*t.element, v[i], scope, indexed(label, i), indexed(where, i)));
        out.value = std::move(list);
        break;
      }
      case FieldKind::Actions: {
        if (!v.is_array()) mismatch(t, v, scope, label, where);
        if (v.size() > kMaxListLength)
          fail(
              scope.file, where,
              "field '" + label + "' has more than " + std::to_string(kMaxListLength) + " entries");
        std::vector<ActionValue> actions;
        for (size_t i = 0; i < v.size(); ++i)
          actions.push_back(action(v[i], scope, indexed(where, i)));
        out.value = std::move(actions);
        break;
      }
    }
    return out;
  }

  // Reads "Path" or "Path#Type". The text is split at the last '#', so a '#' earlier in the path
  // belongs to an object's name.
  Component* componentAt(const FieldType& t, const Scope& scope, const std::string& text,
                         const std::string& where) {
    size_t hash = text.rfind('#');
    std::string path = hash == std::string::npos ? text : text.substr(0, hash);
    GameObject& g = objectAt(scope, path, where);
    // The type the field demands, or null when any component will do.
    const TypeInfo* wanted = t.component;
    if (hash != std::string::npos) {
      std::string typeName = text.substr(hash + 1);
      const TypeInfo* named = TypeInfo::find(typeName);
      if (!named) fail(scope.file, where, "unknown component type '" + typeName + "'");
      Component* c = g.getComponent(*named);
      if (!c) fail(scope.file, where, "object at path '" + path + "' has no " + typeName);
      // Naming a type does not get around the field's own demand: the component found must also be
      // an instance of `wanted`.
      if (wanted && !wanted->isInstance(*c))
        fail(scope.file, where, typeName + " is not a " + wanted->name);
      return c;
    }
    // Without a type in the text, the first component that fits is taken, in the order the object
    // lists them. Use "#Type" when an object has several that would fit.
    for (auto& c : g.components()) {
      if (!wanted || wanted->isInstance(*c)) return c.get();
    }
    fail(scope.file, where,
         "object at path '" + path + "' has no " + (wanted ? wanted->name : "component"));
  }

  // The words fill the gap in "does not take ... argument" in action().
  static const char* argName(ArgKind k) {
    switch (k) {
      case ArgKind::None:
        return "no";
      case ArgKind::Int:
        return "an integer";
      case ArgKind::Float:
        return "a number";
      case ArgKind::String:
        return "a string";
      case ArgKind::Object:
        return "an object";
    }
    return "an unknown";
  }

  // Checks one action entry against the type information, so a misspelled operation or an argument
  // of the wrong kind fails the load instead of the later call. The checks go from target to
  // component type, operation, argument and finally overload.
  ActionValue action(const json& a, Scope& scope, const std::string& where) {
    const std::string& file = scope.file;
    if (!a.is_object()) fail(file, where, "an action must be a JSON object, got " + describe(a));
    checkKeys(a, {"target", "component", "op", "arg", "argType"}, file, where);
    for (const char* key : {"target", "component", "op"}) {
      if (!a.contains(key) || !a[key].is_string())
        fail(file, where, std::string("an action needs a '") + key + "' string");
    }
    ActionValue out;
    GameObject& target = objectAt(scope, a["target"].get<std::string>(), join(where, "target"));
    out.target = target.id();
    out.component = a["component"].get<std::string>();
    out.operation = a["op"].get<std::string>();
    const TypeInfo* named = TypeInfo::find(out.component);
    if (!named)
      fail(file, join(where, "component"), "unknown component type '" + out.component + "'");
    // Clicks call the operation on the component actually present, which may be a subtype.
    Component* present = target.getComponent(*named);
    // When the target has no such component, the named type itself is used for the checks and the
    // action is still accepted. The stored component name stays as written in the file.
    const TypeInfo& type = present ? present->type() : *named;
    // This looks at the name alone, so a wrong name and a wrong argument kind get different
    // messages; the overload is chosen further down.
    bool hasOp = !type.overloads(out.operation).empty();
    if (!hasOp)
      fail(file, join(where, "op"), type.name + " has no operation '" + out.operation + "'");

    OpArg& arg = out.argument;
    const json* value = a.contains("arg") ? &a["arg"] : nullptr;
    bool asObject = false;
    if (a.contains("argType")) {
      if (a["argType"] != "object")
        fail(file, join(where, "argType"), "'argType' may only be \"object\"");
      asObject = true;
    }
    std::string argWhere = join(where, "arg");
    // An object argument has two spellings with the same meaning: {"arg": "Door", "argType":
    // "object"} and {"arg": {"object": "Door"}}. Without either mark, a string stays plain text.
    if (asObject || (value && value->is_object())) {
      const json* path = value;
      if (value && value->is_object()) {
        checkKeys(*value, {"object"}, file, argWhere);
        path = value->contains("object") ? &(*value)["object"] : nullptr;
      }
      // With "argType" set, leaving out "arg" is an error, but an explicit null is accepted and
      // leaves the object id empty.
      if (!path || (!path->is_string() && !path->is_null()))
        fail(file, argWhere, "an object argument expects a path string or null");
      arg.kind = ArgKind::Object;
      if (path->is_string()) arg.object = objectAt(scope, path->get<std::string>(), argWhere).id();
    } else if (!value || value->is_null()) {
      arg.kind = ArgKind::None;
    } else if (value->is_number_integer()) {
      int64_t i = 0;
      if (!int32(*value, i)) fail(file, argWhere, value->dump() + " is out of range");
      // JSON writers often drop the fraction, so 3 is passed as 3.0 when the operation has a float
      // form and no integer form. With both forms the integer one is used. There is no conversion
      // the other way: 1.5 for an integer operation fails below.
      if (!type.op(out.operation, ArgKind::Int) && type.op(out.operation, ArgKind::Float)) {
        arg.kind = ArgKind::Float;
        arg.f = static_cast<float>(i);
      } else {
        arg.kind = ArgKind::Int;
        arg.i = static_cast<int>(i);
      }
    } else if (value->is_number()) {
      if (!number(*value, arg.f)) fail(file, argWhere, value->dump() + " is out of range");
      arg.kind = ArgKind::Float;
    } else if (value->is_string()) {
      arg.kind = ArgKind::String;
      arg.s = value->get<std::string>();
    } else {
      fail(file, argWhere,
           "an action argument is a number, a string or {\"object\": path}, got " +
               describe(*value));
    }
    // Picks the overload by the final argument kind, after any change from integer to float.
    const Operation* op = type.op(out.operation, arg.kind);
    if (!op)
      fail(file, where,
           "operation '" + out.operation + "' of " + type.name + " does not take " +
               argName(arg.kind) + " argument");
    // An operation may demand that the object passed carries a certain component. A null argument
    // skips this check. The cast relies on the id having come from objectAt() above, which returns
    // game objects.
    if (arg.kind == ArgKind::Object && op->argComponent && arg.object.valid()) {
      auto* g = static_cast<GameObject*>(detail::resolve(arg.object));
      if (!g->getComponent(*op->argComponent))
        fail(file, argWhere, "object at path '" + g->name + "' has no " + op->argComponent->name);
    }
    return out;
  }

  // A reference, so the path passed to the constructor must outlive the builder.
  const std::filesystem::path& m_contentDir;
  StagedScene* m_scene = nullptr;
  std::deque<Scope> m_scopes;  // stable addresses for jobs
  // Grows while it is being processed; a deque keeps references to earlier jobs valid when more
  // are added at the end.
  std::deque<FieldJob> m_jobs;
  // Keyed by normalised prefab path; the objects belong to the staged scene.
  std::map<std::string, GameObject*> m_templates;
  // The prefabs being built right now, outermost first, for the cycle check.
  std::vector<std::string> m_prefabStack;
  size_t m_objectCount = 0;
};

// The one place where exceptions from parsing and building become a failed result. Failure does
// not derive from std::exception and its message is already complete, so it is caught on its own.
// std::bad_alloc must stand ahead of std::exception, its base, or its handler would not be
// reached.
SceneLoadResult run(const std::filesystem::path& contentDir, std::string_view text,
                    const std::string& file) {
  try {
    json doc = parseDocument(text, file);
    Builder builder(contentDir);
    return builder.build(doc, file);
  } catch (const Failure& f) {
    return SceneLoadResult::failure(f.message);
  } catch (const std::bad_alloc&) {
    return SceneLoadResult::failure(file + ": out of memory while loading");
  } catch (const std::exception& e) {
    return SceneLoadResult::failure(file + ": " + e.what());
  }
}

}  // namespace

SceneLoader::SceneLoader(std::filesystem::path contentDir) : m_contentDir(std::move(contentDir)) {}

// A relative path is resolved against the content folder, while messages and the scene's file name
// keep the path as given, with forward slashes.
SceneLoadResult SceneLoader::loadFile(const std::filesystem::path& file) {
  std::string label = file.generic_string();
  std::filesystem::path full = file.is_absolute() ? file : m_contentDir / file;
  Result<std::string> text = Result<std::string>::failure({});
  // readFile reports ordinary problems through its result; the catch covers what can still be
  // thrown, such as running out of memory for the text.
  try {
    text = readFile(full);
  } catch (const std::exception& e) {
    return SceneLoadResult::failure(label + ": cannot read the file (" + e.what() + ")");
  }
  if (!text) return SceneLoadResult::failure(label + ": " + text.error());
  return run(m_contentDir, *text, label);
}

// The label stands in for a file name in messages and in the staged scene. Prefabs and assets
// named in the text are still read from the content folder.
SceneLoadResult SceneLoader::loadText(std::string_view text, std::string_view label) {
  return run(m_contentDir, text, std::string(label));
}

}  // namespace engine
