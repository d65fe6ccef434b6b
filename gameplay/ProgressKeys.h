#pragma once

// Every key the game keeps in the progress store, spelled once, with the type stored under it.
// The names and types are the format of players' saved progress: renaming one, or storing a float
// where an int was, silently resets that progress on every device. A missing key reads 0, the
// fresh-install state; "Music", "Sound" and "Vibration" use 0 for on.

#include "platform/store/KeyValueStore.h"

#include <concepts>
#include <string>
#include <string_view>

namespace progress {

// An int under one fixed name.
struct IntKey {
  std::string_view name;
  int get(const engine::KeyValueStore& store) const { return store.getInt(name); }
  void set(engine::KeyValueStore& store, int value) const { store.setInt(name, value); }
  bool exists(const engine::KeyValueStore& store) const { return store.hasKey(name); }
};

// One key per index: the prefix followed by the index in decimal, no separator, no padding
// ("Unlocked_Level" and 12 make "Unlocked_Level12").
template <class Value>
struct IndexedKey {
  std::string_view prefix;
  template <std::integral Index>
  std::string name(Index index) const {
    return std::string(prefix) + std::to_string(index);
  }
  template <std::integral Index>
  Value get(const engine::KeyValueStore& store, Index index) const {
    if constexpr (std::same_as<Value, float>) {
      return store.getFloat(name(index));
    } else {
      return store.getInt(name(index));
    }
  }
  template <std::integral Index>
  void set(engine::KeyValueStore& store, Index index, Value value) const {
    if constexpr (std::same_as<Value, float>) {
      store.setFloat(name(index), value);
    } else {
      store.setInt(name(index), value);
    }
  }
};
using IndexedIntKey = IndexedKey<int>;
using IndexedFloatKey = IndexedKey<float>;

// An int whose name starts with a text the scene gives (a button's object name, a skin tile's
// name): that text, then the key's own part, then the index if there is one.
struct NamedIntKey {
  std::string_view prefix;
  std::string_view suffix;
  std::string name(std::string_view given) const {
    return std::string(prefix) + std::string(given) + std::string(suffix);
  }
  template <std::integral Index>
  std::string name(std::string_view given, Index index) const {
    return name(given) + std::to_string(index);
  }
  int get(const engine::KeyValueStore& store, std::string_view given) const {
    return store.getInt(name(given));
  }
  void set(engine::KeyValueStore& store, std::string_view given, int value) const {
    store.setInt(name(given), value);
  }
  bool exists(const engine::KeyValueStore& store, std::string_view given) const {
    return store.hasKey(name(given));
  }
  template <std::integral Index>
  int get(const engine::KeyValueStore& store, std::string_view given, Index index) const {
    return store.getInt(name(given, index));
  }
  template <std::integral Index>
  void set(engine::KeyValueStore& store, std::string_view given, Index index, int value) const {
    store.setInt(name(given, index), value);
  }
};

// Levels: the index the gameplay screen builds, its stars and recorded time, which can be chosen.
inline constexpr IntKey MySelected_Level{"MySelected_Level"};
inline constexpr IntKey LevelDisplayNo{"LevelDisplayNo"};  // endless mode: levels completed
inline constexpr IntKey HowToPlay{"HowToPlay"};            // 1 once the tutorial is over
inline constexpr IntKey LevelTray_index{"LevelTray_index"};
inline constexpr IndexedIntKey Unlocked_Level{"Unlocked_Level"};
inline constexpr IndexedIntKey Star{"Star"};
inline constexpr IndexedFloatKey Minutes{"Minutes"};
inline constexpr IndexedFloatKey Seconds{"Seconds"};

// Coins. Only the Wallet (gameplay/Wallet.h) reads or writes them.
inline constexpr IntKey MyBalance{"MyBalance"};

// The shop.
inline constexpr IndexedIntKey Unlocked_Item{"Unlocked_Item"};
inline constexpr IntKey Total_UnlockedItems{"Total_UnlockedItems"};
inline constexpr IntKey MySelected_Item{"MySelected_Item"};

// The unlock flag of a button in a list: "Unlocked_" + its object name + its position. Level
// buttons are named "Level" and item buttons "Item", so these are the two families above.
inline constexpr NamedIntKey ButtonUnlocked{"Unlocked_", ""};
static_assert(Unlocked_Level.prefix.starts_with(ButtonUnlocked.prefix));
static_assert(Unlocked_Item.prefix.starts_with(ButtonUnlocked.prefix));

// Settings, the control layout and the privacy and consent answers.
inline constexpr IntKey Music{"Music"};
inline constexpr IntKey Sound{"Sound"};
inline constexpr IntKey Vibration{"Vibration"};
inline constexpr IntKey ControllerId{"ControllerId"};
inline constexpr IntKey PolicyAccept{"PolicyAccept"};
inline constexpr IntKey ConsentAccept{"ConsentAccept"};
inline constexpr IntKey ConsentSet{"ConsentSet"};

// Game modes.
inline constexpr IntKey MySelected_Mode{"MySelected_Mode"};
inline constexpr IndexedIntKey Unlocked_Mode{"Unlocked_Mode"};

// Ball skins: the random pick, and each tile's two keys under the name its scene gives it.
inline constexpr IntKey selectRandom{"selectRandom"};
inline constexpr NamedIntKey SkinUnlocked{"", ""};
inline constexpr NamedIntKey SkinSelected{"", "Selected"};

// The games service.
inline constexpr IntKey LoggedInToLeaderBoard{"LoggedInToLeaderBoard"};

}  // namespace progress
