#include "sketchup/sync/group_wiring.h"

#include <glog/logging.h>

#include <algorithm>

#include <vorlux/item.h>

#include "materials/su_material.h"
#include "sketchup/definition.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/su_manager.h"
#include "sketchup/sync/runs.h"
#include "sketchup/sync/splice.h"
#include "sketchup/sync/structure.h"
#include "utils/engine_ids.h"

namespace Vorlux {

ApiNode* MaterialNodes::Of(int material_id) {
  auto [it, inserted] = nodes_.try_emplace(material_id, nullptr);
  if (inserted) {
    const std::shared_ptr<SuMaterial> material = SketchupManager::GetMaterial(material_id);
    it->second = material ? material->GetNode() : nullptr;
  }
  return it->second;
}

void ConnectInput(ApiNode* group, uint32_t pin, ApiNode* source) {
  if (group->connectedNodeIx(pin) != source) group->connectToIx(pin, source, true, false);
}

namespace {

// A record's place in the wiring order: its owner's among the definitions
// with geometry (in id order), then its material id.
uint64_t OrderOf(size_t owner, int key) {
  return (static_cast<uint64_t>(owner) << 32) | (static_cast<uint32_t>(key) ^ 0x80000000u);
}

constexpr uint64_t kPastEveryRecord = UINT64_MAX;

// The group's input count: 1 + the placement inputs.
void SetInputCount(ApiNode* group, unsigned n) {
  if (group->getInt(Ids::Attr::kInputCount) != static_cast<int32_t>(n + 1) || group->pinCount() != n + 1)
    group->set(Ids::Attr::kInputCount, static_cast<int32_t>(n + 1), true);
}

}  // namespace

std::pair<size_t, size_t> GroupWiring::TakeWritten() {
  std::pair<size_t, size_t> const written{records_written_, placements_written_};
  records_written_ = placements_written_ = 0;
  return written;
}

ApiNode* GroupWiring::Write(MeshMaterialMap& record, Definition const* definition, uint64_t owner_digest) {
  ++records_written_;
  placements_written_ += record.PlacementCount();
  return record.WritePlaced(definition, owner_digest);
}

void GroupWiring::Forget() {
  valid_ = false;
  group_ = nullptr;
  n_ = 0;
  used_ = 0;
  owners_.clear();
  slot_materials_.clear();
  material_nodes_.clear();
  inputs_.clear();
}

bool GroupWiring::StillWired(ApiNode* group, std::vector<Definition const*> const& definitions,
                             MaterialNodes& materials) const {
  if (!valid_ || group != group_ || MeshMaterialMap::DestroyedCount() != destroyed_) return false;
  // The definitions are those the walk read (it is still valid): it lists
  // them in registry order, in one array, where the registry is a tree. A slot's material is checked once however many
  // slots it fills.
  if (owners_.size() != definitions.size()) return false;
  for (size_t d = 0; d < owners_.size(); ++d) {
    if (d + 4 < owners_.size() && owners_[d + 4].definition) __builtin_prefetch(owners_[d + 4].definition);
    Definition const* definition = owners_[d].definition;
    if (definition != definitions[d]) return false;
    if (!definition) continue;
    if (definition->GetMesh() != owners_[d].mesh || definition->ProxyOf() != owners_[d].proxy ||
        definition->material_slots.size() != owners_[d].slot_count ||
        definition->slots_version != owners_[d].slots_version)
      return false;
  }
  for (auto const& [material, node] : slot_materials_)
    if (material->GetNode() != node) return false;
  for (auto const& [material_id, node] : material_nodes_)
    if (materials.Of(material_id) != node) return false;
  return true;
}

// The touched records that have no input, in touched order: each one's
// place in the wiring order (its owner among the wired definitions, found
// by id, and its key in the owner's records), with its key and its owner's
// digest noted on it. `made` counts those made since the last wiring.
// False when an owner is not among the wired definitions (nothing noted
// then matters: the full wiring notes every record again).
bool GroupWiring::PlaceArrivals(std::vector<MeshMaterialMap*> const& touched, size_t& made) {
  arrivals_.clear();
  made = 0;
  for (MeshMaterialMap* record : touched) {
    if (record->sync.group_pin != 0) continue;
    Definition const* definition = record->owner_definition;
    auto const at = std::lower_bound(wired_definitions_.begin(), wired_definitions_.end(), definition->id,
                                     [](Definition const* wired, int id) { return wired->id < id; });
    if (at == wired_definitions_.end() || *at != definition) return false;
    auto const& records = definition->material_maps;
    auto const entry =
        std::find_if(records.begin(), records.end(), [&](auto const& known) { return known.second.get() == record; });
    if (entry == records.end()) return false;
    const size_t owner = static_cast<size_t>(at - wired_definitions_.begin());
    record->sync.key = entry->first;
    record->sync.owner_digest = owner_digests_[owner];
    if (!record->sync.counted) ++made;
    arrivals_.push_back({nullptr, record, OrderOf(owner, entry->first)});
  }
  return true;
}

// Puts the arrivals that made a scatter among the inputs in wiring order,
// in one pass from the end: only the inputs after the first arrival move,
// each renumbered in its record. The engine's links follow in the check of
// every input. There is room: every arrival is in the input count, and
// none of them has an input yet.
void GroupWiring::InsertArrivals() {
  arrivals_.erase(std::remove_if(arrivals_.begin(), arrivals_.end(), [](Input const& in) { return !in.scatter; }),
                  arrivals_.end());
  if (arrivals_.empty()) return;
  std::sort(arrivals_.begin(), arrivals_.end(), [](Input const& a, Input const& b) { return a.order < b.order; });
  size_t from = used_, to = used_ + arrivals_.size(), a = arrivals_.size();
  DCHECK_LE(to, inputs_.size());
  while (a > 0) {
    --to;
    if (from > 0 && inputs_[from - 1].order > arrivals_[a - 1].order) {
      inputs_[to] = inputs_[--from];
    } else {
      inputs_[to] = arrivals_[--a];
    }
    inputs_[to].record->sync.group_pin = static_cast<uint32_t>(to + 1);
  }
  used_ += arrivals_.size();
}

// The records are scattered in memory: in three steps, each once the last
// is in, the record, then the ends of its slots and its runs, then where
// its first run most likely is. (What these loads buy, with the re-walk's:
// ChangeSet's PrefetchDirty.)
void GroupWiring::PrefetchTouched(std::vector<MeshMaterialMap*> const& touched, size_t i, RunStore const& runs) const {
  if (i + 2 < touched.size()) {
    MeshMaterialMap const& ahead = *touched[i + 2];
    std::vector<uint32_t> const& slots = ahead.slots;
    if (!slots.empty() && runs.HasRuns(ahead)) {
      const uint32_t slot = runs.FirstSlot(ahead);
      if (slots.front() < slot && slot <= slots.back()) {
        const size_t at = SlotGuess(slots, 0, slots.size(), slot);
        __builtin_prefetch(slots.data() + at);
        __builtin_prefetch(ahead.placed.data() + at);
      }
    }
  }
  if (i + 5 < touched.size()) {
    MeshMaterialMap const& ahead = *touched[i + 5];
    if (!ahead.slots.empty()) {
      __builtin_prefetch(ahead.slots.data());
      __builtin_prefetch(ahead.slots.data() + ahead.slots.size() - 1);
    }
    __builtin_prefetch(ahead.placed.data());
    __builtin_prefetch(ahead.scatter);
  }
  if (i + 8 < touched.size()) {
    char const* bytes = reinterpret_cast<char const*>(touched[i + 8]);
    for (size_t line = 0; line < sizeof(MeshMaterialMap); line += 64) __builtin_prefetch(bytes + line);
  }
}

bool GroupWiring::WireTouched(ApiNode* group, std::vector<Definition const*> const& definitions,
                              std::vector<MeshMaterialMap*> const& touched, bool unwired, RunStore& runs,
                              MaterialNodes& materials) {
  if (!StillWired(group, definitions, materials)) return false;
  // Every record made since the last wiring is a touched one: a walk makes
  // a record only to place into it.
  size_t made = 0;
  arrivals_.clear();
  if (unwired && !PlaceArrivals(touched, made)) return false;
  if (MeshMaterialMap::CreatedCount() != created_ + made) return false;
  // The group's count and input 0, then the changed records at their
  // inputs and the arrivals at theirs, then every input checked against the
  // engine (which relinks those that moved).
  n_ += static_cast<unsigned>(made);
  inputs_.resize(n_, Input{nullptr, nullptr, kPastEveryRecord});
  SetInputCount(group, n_);
  SketchupManager::ApplyRootGeometryLocal();
  // The records' materials are a handful: a short list answers faster than
  // the application's map, which is asked once per material.
  touched_nodes_.clear();
  auto node_of = [&](int material_id) {
    for (auto const& [id, node] : touched_nodes_)
      if (id == material_id) return node;
    touched_nodes_.emplace_back(material_id, materials.Of(material_id));
    return touched_nodes_.back().second;
  };
  size_t arrival = 0;
  for (size_t i = 0; i < touched.size(); ++i) {
    PrefetchTouched(touched, i, runs);
    MeshMaterialMap* record = touched[i];
    if (runs.Splice(*record)) record->matrices_changed = true;
    record->ClearMatrices();
    if (record->PlacementCount() != 0) record->SetMaterial(node_of(record->sync.key));
    // Its owner is alive: the walk that touched it found it registered,
    // and the registry has not changed since.
    ApiNode* scatter = Write(*record, record->owner_definition, record->sync.owner_digest);
    if (record->sync.group_pin != 0) {
      if (scatter) inputs_[record->sync.group_pin - 1].scatter = scatter;
    } else if (arrival < arrivals_.size() && arrivals_[arrival].record == record) {
      arrivals_[arrival++].scatter = scatter;
      record->sync.counted = true;
    }
  }
  InsertArrivals();
  // The materials these records took are checked by later applications
  // too: one that had no node (not mirrored yet) and gets one must rewire
  // them, though the last full pass never looked it up.
  for (auto const& entry : touched_nodes_) {
    if (std::none_of(material_nodes_.begin(), material_nodes_.end(),
                     [&](auto const& known) { return known.first == entry.first; }))
      material_nodes_.push_back(entry);
  }
  for (uint32_t k = 1; k <= n_; ++k) ConnectInput(group, k, inputs_[k - 1].scatter);
  created_ = MeshMaterialMap::CreatedCount();
  return true;
}

// The number of records of the definitions that have geometry; on the way,
// every record's `matrices` is emptied (the walk keeps its placements in
// `placed`). Fills the wired lists.
unsigned GroupWiring::CountRecordsAndClear() {
  wired_records_.clear();
  wired_definitions_.clear();
  wired_ends_.clear();
  for (auto const& entry : SketchupManager::Definitions()) {
    Definition* definition = entry.second.get();
    if (!definition) continue;
    bool const counted = definition->HasGeometry();
    for (auto const& record : definition->material_maps) {
      if (!record.second) continue;
      record.second->ClearMatrices();
      if (counted) wired_records_.push_back({record.second.get(), record.first});
    }
    if (!counted) continue;
    wired_definitions_.push_back(definition);
    wired_ends_.push_back(wired_records_.size());
  }
  return static_cast<unsigned>(wired_records_.size());
}

void GroupWiring::NoteSlotMaterials(Definition const& definition) {
  for (auto const& slot : definition.material_slots) {
    SuMaterial const* material = slot.first.get();
    if (!material) continue;
    if (std::none_of(slot_materials_.begin(), slot_materials_.end(),
                     [&](auto const& known) { return known.first == material; }))
      slot_materials_.emplace_back(material, material->GetNode());
  }
}

// Writes the records of the `owner`-th wired definition from input `pin`
// on; returns the next free input. A record the walk placed takes the
// current engine node of its material, as every placement of a full pass
// would give it.
uint32_t GroupWiring::WireDefinition(ApiNode* group, Definition& definition, size_t owner, uint32_t pin,
                                     MaterialNodes& materials) {
  const uint64_t owner_digest = owner_digests_[owner];
  size_t next = owner == 0 ? 0 : wired_ends_[owner - 1];
  const size_t end = wired_ends_[owner];
  NoteSlotMaterials(definition);
  for (; next < end; ++next) {
    // The records are scattered in memory: each is loaded a few ahead.
    if (next + 4 < wired_records_.size()) {
      char const* bytes = reinterpret_cast<char const*>(wired_records_[next + 4].record);
      for (size_t line = 0; line < sizeof(MeshMaterialMap); line += 64) __builtin_prefetch(bytes + line);
    }
    MeshMaterialMap* record = wired_records_[next].record;
    int const key = wired_records_[next].key;
    if (record->PlacementCount() != 0) record->SetMaterial(materials.Of(key));
    ApiNode* scatter = Write(*record, &definition, owner_digest);
    record->sync.key = key;
    record->sync.owner_digest = owner_digest;
    record->sync.group_pin = scatter ? pin : 0;
    record->sync.counted = true;
    if (!scatter) continue;
    ConnectInput(group, pin++, scatter);
    inputs_.push_back({scatter, record, OrderOf(owner, key)});
  }
  return pin;
}

void GroupWiring::WireAll(ApiNode* group, MaterialNodes& materials) {
  unsigned const n = CountRecordsAndClear();
  SetInputCount(group, n);
  SketchupManager::ApplyRootGeometryLocal();
  Forget();
  inputs_.reserve(n);
  owners_.reserve(SketchupManager::Definitions().size());
  // The owners' digests first, all in one pass (their slot lists are
  // mostly not in cache: the pass overlaps their loads).
  owner_digests_.resize(wired_definitions_.size());
  MeshMaterialMap::OwnerDigests(wired_definitions_.data(), wired_definitions_.size(), owner_digests_.data());
  uint32_t pin = 1;
  size_t owner = 0;
  for (auto& entry : SketchupManager::Definitions()) {
    Definition* definition = entry.second.get();
    if (!definition) {
      owners_.push_back({});
      continue;
    }
    owners_.push_back({definition, definition->GetMesh(), definition->ProxyOf(), definition->material_slots.size(),
                       definition->slots_version});
    // The definitions with geometry are those the count listed (nothing in
    // between changes a definition); the check keeps the lists in step.
    if (!definition->HasGeometry() || owner >= wired_definitions_.size() || wired_definitions_[owner] != definition)
      continue;
    pin = WireDefinition(group, *definition, owner++, pin, materials);
  }
  // Inputs left over from records that made no node.
  for (uint32_t k = pin; k <= n; ++k) {
    ConnectInput(group, k, nullptr);
    inputs_.push_back({nullptr, nullptr, kPastEveryRecord});
  }
  valid_ = true;
  used_ = pin - 1;
  group_ = group;
  n_ = n;
  created_ = MeshMaterialMap::CreatedCount();
  destroyed_ = MeshMaterialMap::DestroyedCount();
  material_nodes_ = materials.Known();
}

}  // namespace Vorlux
