#pragma once
// The entity registry: every mirrored definition and instance by host id,
// owned here. One open-addressed table of (id, owner) slots with linear
// probing, so that a lookup is one cache miss and an entity costs one slot
// and no node of its own.
//
// A model arrives as hundreds of thousands of ExtInstance.add calls in the
// host's id order, which a hash scatters over the table: inserted one by
// one, each add would miss the cache once the table outgrows it, and the
// cost per add would grow with the model. Added entities therefore wait in
// a short list, and go into the table in batches, sorted by the slot they
// hash to, so that a batch sweeps the table in one direction. Every read
// (a lookup, the iteration, the counts, an erasure) puts the waiting ones
// in first, so no caller sees the difference; an entity that an add
// replaces is released when its batch goes in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Vorlux {

class Entity;

class EntityRegistry {
 public:
  // A slot: the host id and its owner; an empty slot has no owner.
  using Entry = std::pair<int, std::shared_ptr<Entity>>;

  EntityRegistry() = default;
  ~EntityRegistry();
  EntityRegistry(EntityRegistry const&) = delete;
  EntityRegistry& operator=(EntityRegistry const&) = delete;

  // The entity registered under `id`, or null.
  Entity* Find(int id) {
    if (!waiting_.empty()) Settle();
    if (size_ == 0) return nullptr;
    for (size_t i = Home(id);; i = Next(i)) {
      Entry const& slot = slots_[i];
      if (!slot.second) return nullptr;
      if (slot.first == id) return slot.second.get();
    }
  }
  std::shared_ptr<Entity> Get(int id);
  // Inserts or replaces the entry of `id`; a null entity erases it.
  void Set(int id, std::shared_ptr<Entity> entity);
  // False when nothing was registered under `id`.
  bool Erase(int id);
  void Clear();

  size_t Size();
  size_t InstanceCount();  // entries that are instances

  // The entries, in no particular order. Changing the registry ends the
  // iteration.
  class Iterator {
   public:
    Entry const& operator*() const { return *at_; }
    Entry const* operator->() const { return at_; }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator==(Iterator const& other) const { return at_ == other.at_; }
    bool operator!=(Iterator const& other) const { return at_ != other.at_; }

   private:
    friend class EntityRegistry;
    Iterator(Entry const* at, Entry const* end) : at_(at), end_(end) { Skip(); }
    void Skip() {
      while (at_ != end_ && !at_->second) ++at_;
    }
    Entry const* at_;
    Entry const* end_;
  };
  Iterator begin();
  Iterator end();

 private:
  // The top bits of a multiplicative hash, scaled to the capacity: a slot
  // order that a larger table keeps, so that growing copies the entries in
  // one sweep as well.
  static uint64_t Hash(int id) { return static_cast<uint64_t>(static_cast<uint32_t>(id)) * 0x9e3779b97f4a7c15ull; }
  size_t Home(int id) const { return static_cast<size_t>(((Hash(id) >> 32) * capacity_) >> 32); }
  size_t Next(size_t i) const { return i + 1 == capacity_ ? 0 : i + 1; }

  // Puts the waiting entries into the table; `keep_buffer`: more adds
  // follow, so their buffer stays however large it is.
  void Settle(bool keep_buffer = false);
  // Room for `count` entries within the table's load limit.
  void Reserve(size_t count);
  // Inserts or replaces; returns the replaced owner (released by the
  // caller, once the table is consistent again).
  std::shared_ptr<Entity> Insert(Entry&& entry);
  void Count(Entity const& entity, int delta);

  std::vector<Entry> slots_;
  size_t capacity_ = 0;  // slots_.size(), below 2^32
  size_t size_ = 0;      // entries in the table
  size_t instances_ = 0;
  std::vector<Entry> waiting_;  // added, not yet in the table, in call order
};

}  // namespace Vorlux
