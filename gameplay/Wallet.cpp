/*
 * Reads and writes the coin balance straight through the store under one key, with no cached copy.
 * Spending goes through add, so both share its limits, while set bypasses them.
 */
#include "gameplay/Wallet.h"

#include "gameplay/ProgressKeys.h"
#include "platform/store/KeyValueStore.h"

#include <algorithm>
#include <limits>

int Wallet::balance() const { return progress::MyBalance.get(*m_store); }

int Wallet::add(std::int64_t coins) {
  // Widened to 64 bits before adding, so the sum can leave the int range and then be clamped: a
  // balance of 30 with -50 gives -20, stored as 0.
  const std::int64_t sum = static_cast<std::int64_t>(balance()) + coins;
  const int next =
      static_cast<int>(std::clamp<std::int64_t>(sum, 0, std::numeric_limits<int>::max()));
  progress::MyBalance.set(*m_store, next);
  return next;
}

bool Wallet::spend(int coins) {
  if (balance() < coins) return false;
  // A negative price (a slip in a scene) pays out, and must not wrap either.
  add(-static_cast<std::int64_t>(coins));
  return true;
}

void Wallet::set(int coins) { progress::MyBalance.set(*m_store, coins); }

bool Wallet::exists() const { return progress::MyBalance.exists(*m_store); }

std::uint64_t Wallet::revision() const { return m_store->revision(); }
