#pragma once

#include <cstdint>

namespace engine {
class KeyValueStore;
}

// The player's coins, the one owner of the stored balance: everything that pays, charges or shows
// coins goes through here. A view over the store, so any number of wallets over one store agree;
// it holds nothing of its own. Game thread only.
class Wallet {
 public:
  explicit Wallet(engine::KeyValueStore& store) : m_store(&store) {}

  int balance() const;
  // Adds `coins` (a negative amount takes them away); the balance stays within 0 and the int
  // maximum instead of wrapping. Returns the new balance.
  int add(std::int64_t coins);
  // Takes `coins` when the balance covers them; otherwise changes nothing and returns false.
  bool spend(int coins);
  // Stores `coins` as the balance as it stands (the developer seed), without any check.
  void set(int coins);
  // Whether the stored balance was ever written (the fresh install has none).
  bool exists() const;

  // Moves on whenever the balance may have changed (a payment, a charge, a wiped store, any
  // write to the store); a label redraws only when it differs from the one it last showed.
  std::uint64_t revision() const;

 private:
  engine::KeyValueStore* m_store;
};
