#pragma once
// A map from a small plain key to a non-negative 32-bit index, built for the
// stream's weld: open addressing with linear probing in one flat array, so a
// lookup touches one cache line and an insert allocates nothing until the
// table grows. Clearing keeps the storage for the next definition.
#include <cstdint>
#include <vector>

namespace Vorlux {

// `Hash` returns a 64-bit hash whose high bits are well mixed.
template <typename Key, typename Hash>
class FlatIndexMap {
 public:
  FlatIndexMap() { Rehash(kMinCapacity); }

  size_t size() const { return size_; }

  // The value stored for `key`, or null.
  int32_t const* Find(Key const& key) const {
    for (size_t i = Slot(key);; i = (i + 1) & mask_) {
      Entry const& e = entries_[i];
      if (e.value < 0) return nullptr;
      if (e.key == key) return &e.value;
    }
  }

  // The value slot for `key`; inserts `value` when the key is new.
  // `inserted` tells which happened.
  int32_t& FindOrInsert(Key const& key, int32_t value, bool* inserted) {
    if ((size_ + 1) * 2 > entries_.size()) Rehash(entries_.size() * 2);
    size_t i = Slot(key);
    for (;; i = (i + 1) & mask_) {
      Entry& e = entries_[i];
      if (e.value < 0) break;
      if (e.key == key) {
        *inserted = false;
        return e.value;
      }
    }
    ++size_;
    entries_[i].key = key;
    entries_[i].value = value;
    *inserted = true;
    return entries_[i].value;
  }

  // Keeps the storage, unless it is far larger than the keys it held need.
  void Clear() {
    if (size_ == 0) return;
    size_t wanted = kMinCapacity;
    while (wanted < size_ * 2) wanted *= 2;
    size_ = 0;
    if (entries_.size() > 4 * wanted) {
      entries_.clear();
      Rehash(wanted);
      return;
    }
    for (Entry& e : entries_) e.value = -1;
  }

 private:
  static constexpr size_t kMinCapacity = 64;

  struct Entry {
    Key key;
    int32_t value = -1;  // negative: empty
  };

  size_t Slot(Key const& key) const { return static_cast<size_t>(Hash()(key) >> shift_); }

  void Rehash(size_t capacity) {
    std::vector<Entry> old;
    old.swap(entries_);
    entries_.assign(capacity, Entry{});
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    size_ = 0;
    for (Entry const& e : old) {
      if (e.value < 0) continue;
      size_t i = Slot(e.key);
      while (entries_[i].value >= 0) i = (i + 1) & mask_;
      entries_[i] = e;
      ++size_;
    }
  }

  std::vector<Entry> entries_;
  size_t size_ = 0;
  size_t mask_ = 0;
  unsigned shift_ = 64;
};

}  // namespace Vorlux
