#pragma once

// Registry of component types: how a scene file creates a component, assigns its fields by name and
// binds a button to one of its operations. Each component binds its own fields beside its class:
//
//   void LevelManager::bindType(engine::TypeBuilder<LevelManager>& t) {
//     t.field("IsMenu", &LevelManager::IsMenu);
//     t.op("EnableMainMenu", &LevelManager::EnableMainMenu);
//     t.op<int>("LoadScene", &LevelManager::LoadScene);  // pick one overload by its argument
//   }
//
// and one register function per folder names its types (registerPlatformTypes,
// registerGameplayTypes, registerServicesTypes, registerProgressionTypes, registerShellTypes), each
// called at start-up:
//
//   engine::registerComponent<LevelManager>("LevelManager");

#include "platform/core/Asset.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

class Component;
class GameObject;
class Transform;
class TypeInfo;

enum class FieldKind {
  Bool,
  Int,
  Float,
  String,
  Vec2,
  Vec3,
  Color,
  Enum,
  Object,
  Transform,
  Component,
  Asset,
  List,
  Actions
};

// Shape of a field's value, for the loader's checks and messages.
struct FieldType {
  FieldKind kind = FieldKind::Int;
  const FieldType* element = nullptr;     // List
  const TypeInfo* component = nullptr;    // Component: the referenced type
  AssetKind asset = AssetKind::Material;  // Asset
  std::vector<std::string> enumNames;     // Enum: names by value
};

enum class ArgKind { None, Int, Float, String, Object };

struct OpArg {
  ArgKind kind = ArgKind::None;
  int i = 0;
  float f = 0;
  std::string s;
  ObjectId object;  // a scene object
};

// A click action as a scene file states it: operation `operation` of the component named
// `component` on object `target`, with an argument.
struct ActionValue {
  ObjectId target;
  std::string component;
  std::string operation;
  OpArg argument;
};

// A value as the loader produced it; the field's setter converts it to the member's type.
struct FieldValue {
  using List = std::vector<FieldValue>;
  std::variant<std::monostate, bool, int64_t, double, std::string, Vec2, Vec3, Color, ObjectId,
               std::shared_ptr<Asset>, List, std::vector<ActionValue>>
      value;
};

struct FieldInfo {
  std::string name;
  FieldType type;
  std::function<void(Component&, const FieldValue&)> assign;
  // Rewrites object references of a fresh clone to point into the clone. Empty for plain values.
  std::function<void(Component&, const std::function<ObjectId(ObjectId)>&)> remap;
};

struct Operation {
  std::string name;
  ArgKind arg = ArgKind::None;
  const TypeInfo* argComponent = nullptr;  // Object arguments that are a component of this type
  std::function<void(Component&, const OpArg&)> call;
};

class TypeInfo {
 public:
  std::string name;
  std::vector<FieldInfo> fields;
  std::vector<Operation> ops;
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::function<bool(const Component&)> isInstance;
  uint32_t hooks = 0;  // which lifecycle hooks the type overrides (Hook bits)
  uint32_t id = 0;     // small number, unique per type in this process

  // Whether a component of this type is also a `base`; `self` is such a component. Cached per pair,
  // so finding components by type costs no dynamic_cast after the first question.
  bool is(const TypeInfo& base, const Component& self) const;

  const FieldInfo* field(std::string_view n) const;
  // The operation of that name taking that kind of argument (None for no argument).
  const Operation* op(std::string_view n, ArgKind arg) const;
  // Every overload of that name.
  std::vector<const Operation*> overloads(std::string_view n) const;

  // A registered type by its name, or nullptr.
  static const TypeInfo* find(std::string_view name);
  static std::vector<const TypeInfo*> all();

  template <class T>
  static TypeInfo& of();

  template <class T>
  static bool registerType(const char* name, void (*build)(class TypeBuilderBase&));

 private:
  static void addToRegistry(TypeInfo& info);
  static uint32_t nextId();
  mutable std::vector<int8_t> m_isCache;  // by base id: -1 unknown, 0 no, 1 yes
};

// Bits of TypeInfo::hooks.
enum Hook : uint32_t {
  kHookUpdate = 1u << 0,
  kHookFixedUpdate = 1u << 1,
  kHookLateUpdate = 1u << 2,
  kHookContacts = 1u << 3,
  kHookTrigger = 1u << 4,
  kHookPointer = 1u << 5,
};

// ---- value conversion per member type ----

template <class M>
struct FieldTraits;  // specialised below; an unsupported member type fails to compile

namespace detail {
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Element = T;
};
template <class T>
struct IsSharedAsset : std::false_type {};
template <class T>
requires std::is_base_of_v<Asset, T>
struct IsSharedAsset<std::shared_ptr<T>> : std::true_type {
  using Target = T;
};

template <class T>
constexpr AssetKind assetKindOf() {
  if constexpr (std::is_same_v<T, Material>) return AssetKind::Material;
  if constexpr (std::is_same_v<T, Sprite>) return AssetKind::Sprite;
  if constexpr (std::is_same_v<T, AudioClip>) return AssetKind::AudioClip;
  if constexpr (std::is_same_v<T, Mesh>) return AssetKind::Mesh;
}

}  // namespace detail

template <>
struct FieldTraits<bool> {
  static FieldType type() { return {FieldKind::Bool}; }
  static void set(bool& m, const FieldValue& v) { m = std::get<bool>(v.value); }
};
template <>
struct FieldTraits<int> {
  static FieldType type() { return {FieldKind::Int}; }
  static void set(int& m, const FieldValue& v) { m = static_cast<int>(std::get<int64_t>(v.value)); }
};
template <>
struct FieldTraits<float> {
  static FieldType type() { return {FieldKind::Float}; }
  static void set(float& m, const FieldValue& v) {
    m = static_cast<float>(std::get<double>(v.value));
  }
};
template <>
struct FieldTraits<std::string> {
  static FieldType type() { return {FieldKind::String}; }
  static void set(std::string& m, const FieldValue& v) { m = std::get<std::string>(v.value); }
};
template <>
struct FieldTraits<Vec2> {
  static FieldType type() { return {FieldKind::Vec2}; }
  static void set(Vec2& m, const FieldValue& v) { m = std::get<Vec2>(v.value); }
};
template <>
struct FieldTraits<Vec3> {
  static FieldType type() { return {FieldKind::Vec3}; }
  static void set(Vec3& m, const FieldValue& v) { m = std::get<Vec3>(v.value); }
};
template <>
struct FieldTraits<Color> {
  static FieldType type() { return {FieldKind::Color}; }
  static void set(Color& m, const FieldValue& v) { m = std::get<Color>(v.value); }
};

template <class T>
requires detail::IsRef<T>::value struct FieldTraits<T> {
  using Target = typename detail::IsRef<T>::Target;
  static FieldType type() {
    if constexpr (std::is_same_v<Target, GameObject>) {
      return {FieldKind::Object};
    } else if constexpr (std::is_same_v<Target, Transform>) {
      return {FieldKind::Transform};
    } else {
      FieldType t{FieldKind::Component};
      t.component = &TypeInfo::of<Target>();
      return t;
    }
  }
  static void set(T& m, const FieldValue& v) { m = T::fromId(std::get<ObjectId>(v.value)); }
  static void remap(T& m, const std::function<ObjectId(ObjectId)>& f) { m = T::fromId(f(m.id())); }
};

template <class T>
requires detail::IsSharedAsset<T>::value struct FieldTraits<T> {
  using Target = typename detail::IsSharedAsset<T>::Target;
  static FieldType type() {
    FieldType t{FieldKind::Asset};
    t.asset = detail::assetKindOf<Target>();
    return t;
  }
  static void set(T& m, const FieldValue& v) {
    m = std::dynamic_pointer_cast<Target>(std::get<std::shared_ptr<Asset>>(v.value));
  }
};

template <class T>
requires detail::IsVector<T>::value struct FieldTraits<T> {
  using Element = typename detail::IsVector<T>::Element;
  static FieldType type() {
    static const FieldType element = FieldTraits<Element>::type();
    FieldType t{FieldKind::List};
    t.element = &element;
    return t;
  }
  static void set(T& m, const FieldValue& v) {
    const auto& list = std::get<FieldValue::List>(v.value);
    m.clear();
    m.reserve(list.size());
    for (const FieldValue& e : list) {
      Element x{};
      FieldTraits<Element>::set(x, e);
      m.push_back(std::move(x));
    }
  }
  static void remap(
      T& m, const std::function<ObjectId(ObjectId)>& f) requires detail::IsRef<Element>::value {
    for (auto& e : m) FieldTraits<Element>::remap(e, f);
  }
};

template <class T>
requires std::is_enum_v<T>
struct FieldTraits<T> {
  static FieldType type() { return {FieldKind::Enum}; }
  static void set(T& m, const FieldValue& v) { m = static_cast<T>(std::get<int64_t>(v.value)); }
};

// ---- operation arguments ----

namespace detail {
template <class A>
struct ArgTraits;
template <>
struct ArgTraits<int> {
  static constexpr ArgKind kind = ArgKind::Int;
  static int get(const OpArg& a) { return a.i; }
};
template <>
struct ArgTraits<float> {
  static constexpr ArgKind kind = ArgKind::Float;
  static float get(const OpArg& a) { return a.f; }
};
template <>
struct ArgTraits<std::string> {
  static constexpr ArgKind kind = ArgKind::String;
  static std::string get(const OpArg& a) { return a.s; }
};
template <>
struct ArgTraits<const std::string&> : ArgTraits<std::string> {};
template <>
struct ArgTraits<std::string_view> {
  static constexpr ArgKind kind = ArgKind::String;
  static std::string_view get(const OpArg& a) { return a.s; }
};
// Scene objects and components arrive as object handles; a missing one arrives as nullptr.
GameObject* objectArg(const OpArg& a);
Component* componentArg(const OpArg& a, const TypeInfo& type);
template <>
struct ArgTraits<GameObject*> {
  static constexpr ArgKind kind = ArgKind::Object;
  static GameObject* get(const OpArg& a) { return objectArg(a); }
};
template <class C>
requires std::is_base_of_v<Component, C>
struct ArgTraits<C*> {
  static constexpr ArgKind kind = ArgKind::Object;
  static C* get(const OpArg& a) { return static_cast<C*>(componentArg(a, TypeInfo::of<C>())); }
};
template <class C>
struct ArgTraits<Ref<C>> {
  static constexpr ArgKind kind = ArgKind::Object;
  static Ref<C> get(const OpArg& a) { return Ref<C>(ArgTraits<C*>::get(a)); }
};
}  // namespace detail

class TypeBuilderBase {
 public:
  explicit TypeBuilderBase(TypeInfo& info) : m_info(info) {}
  TypeInfo& info() { return m_info; }

 protected:
  TypeInfo& m_info;
};

template <class T>
class TypeBuilder : public TypeBuilderBase {
 public:
  using TypeBuilderBase::TypeBuilderBase;

  // A field set by name from scene files.
  template <class M, class Base>
  requires std::is_base_of_v<Base, T> TypeBuilder& field(std::string name, M Base::*member) {
    return fieldAccess(std::move(name), [member](T& c) -> M& { return c.*member; });
  }

  // A field reached through an accessor, for members of nested records: ("move.space", [](T& c) ->
  // Space& { return c.move.space; }).
  template <class Accessor>
  TypeBuilder& fieldAccess(std::string name, Accessor access) {
    using M = std::remove_cvref_t<decltype(access(std::declval<T&>()))>;
    FieldInfo f;
    f.name = std::move(name);
    f.type = FieldTraits<M>::type();
    f.assign = [access](Component& c, const FieldValue& v) {
      FieldTraits<M>::set(access(static_cast<T&>(c)), v);
    };
    if constexpr (requires(M & m, const std::function<ObjectId(ObjectId)>& fn) {
                    FieldTraits<M>::remap(m, fn);
                  }) {
      f.remap = [access](Component& c, const std::function<ObjectId(ObjectId)>& fn) {
        FieldTraits<M>::remap(access(static_cast<T&>(c)), fn);
      };
    }
    m_info.fields.push_back(std::move(f));
    return *this;
  }

  // An enum field whose scene value may be a name or a number.
  template <class E, class Base>
  requires std::is_base_of_v<Base, T> TypeBuilder& enumField(std::string name, E Base::*member,
                                                             std::vector<std::string> names) {
    field(std::move(name), member);
    m_info.fields.back().type.enumNames = std::move(names);
    return *this;
  }

  // An operation without argument, for buttons and deferred calls.
  template <class Base>
  requires std::is_base_of_v<Base, T> TypeBuilder& op(std::string name, void (Base::*fn)()) {
    Operation o;
    o.name = std::move(name);
    o.call = [fn](Component& c, const OpArg&) { (static_cast<T&>(c).*fn)(); };
    m_info.ops.push_back(std::move(o));
    return *this;
  }

  // An operation with one argument: int, float, text, a scene object or a component.
  template <class A, class Base>
  requires std::is_base_of_v<Base, T> TypeBuilder& op(std::string name, void (Base::*fn)(A)) {
    using Traits = detail::ArgTraits<A>;
    Operation o;
    o.name = std::move(name);
    o.arg = Traits::kind;
    if constexpr (requires { typename std::remove_pointer_t<A>; } && std::is_pointer_v<A> &&
                  std::is_base_of_v<Component, std::remove_pointer_t<A>>) {
      o.argComponent = &TypeInfo::of<std::remove_pointer_t<A>>();
    }
    o.call = [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(Traits::get(a)); };
    m_info.ops.push_back(std::move(o));
    return *this;
  }
};

namespace detail {
template <class T>
constexpr uint32_t hookMaskOf();
void setTypeName(TypeInfo& info, const char* name);
}  // namespace detail

template <class T>
bool TypeInfo::registerType(const char* name, void (*build)(TypeBuilderBase&)) {
  TypeInfo& info = of<T>();
  detail::setTypeName(info, name);
  TypeBuilder<T> builder(info);
  build(builder);
  addToRegistry(info);
  return true;
}

// Registers T under name with the fields and operations of T::bindType. Registering a type again
// is a no-op, so a register function may run more than once in a process.
template <class T>
void registerComponent(const char* name) {
  if (TypeInfo::find(name) == &TypeInfo::of<T>()) return;
  TypeInfo::registerType<T>(
      name, [](TypeBuilderBase& b) { T::bindType(static_cast<TypeBuilder<T>&>(b)); });
}

}  // namespace engine
