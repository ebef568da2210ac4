#include "sketchup/entity_registry.h"

#include <algorithm>

#include "sketchup/entity.h"

namespace Vorlux {
namespace {

// Waiting entries go in once they are this many, or an eighth of the
// table's slots if that is more: a batch that large lands on every third
// cache line of the table or closer, so its sorted inserts read the table
// about as a sweep does, and the sort stays linear. ExtInstance.add, 30k
// against 1M instances (bench/instance_add_bench.rb, alternated): 241-258
// -> 263-275 ns in batches, 242-262 -> 317-392 ns inserting each at once
// (growth 1.03-1.12x against 1.21-1.56x).
constexpr size_t kMinBatch = 4096;
// At most this share of the slots is taken (four fifths): linear probing
// stays short, and a table costs 1.25 to 1.9 slots per entity.
constexpr size_t kLoadNumerator = 4, kLoadDenominator = 5;

}  // namespace

EntityRegistry::~EntityRegistry() { Clear(); }

std::shared_ptr<Entity> EntityRegistry::Get(int id) {
  if (!waiting_.empty()) Settle();
  if (size_ == 0) return nullptr;
  for (size_t i = Home(id);; i = Next(i)) {
    Entry const& slot = slots_[i];
    if (!slot.second) return nullptr;
    if (slot.first == id) return slot.second;
  }
}

void EntityRegistry::Set(int id, std::shared_ptr<Entity> entity) {
  if (!entity) {
    Erase(id);
    return;
  }
  waiting_.emplace_back(id, std::move(entity));
  if (waiting_.size() >= std::max(kMinBatch, capacity_ / 8)) Settle(true);
}

bool EntityRegistry::Erase(int id) {
  if (!waiting_.empty()) Settle();
  if (size_ == 0) return false;
  size_t i = Home(id);
  for (;; i = Next(i)) {
    if (!slots_[i].second) return false;
    if (slots_[i].first == id) break;
  }
  std::shared_ptr<Entity> const gone = std::move(slots_[i].second);
  Count(*gone, -1);
  --size_;
  // Backward shift: every later entry of the run that may sit in the hole
  // moves into it, so that no run has a gap and there are no tombstones.
  auto const distance = [this](size_t from, size_t to) { return to >= from ? to - from : to + capacity_ - from; };
  for (size_t j = Next(i); slots_[j].second; j = Next(j)) {
    if (distance(Home(slots_[j].first), j) >= distance(i, j)) {
      slots_[i] = std::move(slots_[j]);
      i = j;
    }
  }
  slots_[i].first = 0;
  return true;  // `gone` is released with the table whole again
}

void EntityRegistry::Clear() {
  std::vector<Entry> slots, waiting;
  slots.swap(slots_);
  waiting.swap(waiting_);
  capacity_ = size_ = instances_ = 0;
  // The owners are released here, the registry already empty.
}

size_t EntityRegistry::Size() {
  if (!waiting_.empty()) Settle();
  return size_;
}

size_t EntityRegistry::InstanceCount() {
  if (!waiting_.empty()) Settle();
  return instances_;
}

EntityRegistry::Iterator EntityRegistry::begin() {
  if (!waiting_.empty()) Settle();
  return Iterator(slots_.data(), slots_.data() + capacity_);
}

EntityRegistry::Iterator EntityRegistry::end() {
  if (!waiting_.empty()) Settle();
  return Iterator(slots_.data() + capacity_, slots_.data() + capacity_);
}

void EntityRegistry::Settle(bool keep_buffer) {
  std::vector<Entry> batch;
  batch.swap(waiting_);
  Reserve(size_ + batch.size());
  size_t const n = batch.size();
  // A stable counting sort into n buckets of slots, in slot order: the
  // inserts then move through the table in one direction, and a later add
  // of an id still replaces an earlier one.
  std::vector<uint32_t> start(n + 1, 0), bucket(n), order(n);
  for (size_t k = 0; k < n; ++k) {
    bucket[k] = static_cast<uint32_t>(((Hash(batch[k].first) >> 32) * n) >> 32);
    ++start[bucket[k] + 1];
  }
  for (size_t b = 0; b < n; ++b) start[b + 1] += start[b];
  for (size_t k = 0; k < n; ++k) order[start[bucket[k]]++] = static_cast<uint32_t>(k);
  for (uint32_t k : order) Insert(std::move(batch[k]));
  // A bulk load's buffer is kept for its next batch; a large one goes
  // when a read ends the load. (A release above may have added entries.)
  batch.clear();
  if (waiting_.empty() && (keep_buffer || batch.capacity() <= kMinBatch)) waiting_.swap(batch);
}

void EntityRegistry::Reserve(size_t count) {
  if (count * kLoadDenominator <= capacity_ * kLoadNumerator) return;
  size_t wanted = std::max<size_t>(capacity_, 16);
  while (count * kLoadDenominator > wanted * kLoadNumerator) wanted += wanted / 2;
  std::vector<Entry> old(wanted);
  old.swap(slots_);
  capacity_ = wanted;
  // The old slots in order are (nearly) in the new table's slot order too.
  for (Entry& entry : old) {
    if (!entry.second) continue;
    size_t i = Home(entry.first);
    while (slots_[i].second) i = Next(i);
    slots_[i] = std::move(entry);
  }
}

std::shared_ptr<Entity> EntityRegistry::Insert(Entry&& entry) {
  for (size_t i = Home(entry.first);; i = Next(i)) {
    Entry& slot = slots_[i];
    if (!slot.second) {
      Count(*entry.second, 1);
      ++size_;
      slot = std::move(entry);
      return nullptr;
    }
    if (slot.first == entry.first) {
      Count(*slot.second, -1);
      Count(*entry.second, 1);
      std::swap(slot.second, entry.second);
      return std::move(entry.second);
    }
  }
}

void EntityRegistry::Count(Entity const& entity, int delta) {
  if (entity.IsInstance()) instances_ += static_cast<size_t>(delta);
}

}  // namespace Vorlux
