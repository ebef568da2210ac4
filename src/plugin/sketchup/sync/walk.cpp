#include "sketchup/sync/walk.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/su_manager.h"
#include "sketchup/sync/descent.h"
#include "utils/spaces.h"

namespace Vorlux {

void Walk::Clear() {
  placed.clear();
  records.clear();
  refused = false;
  whole_again = false;
}

namespace descent {

// Whether a placement of `placed` places a definition of walk.only,
// remembered for the walk's filter. The answer may be yes where it is no
// (a cycle, a nesting past any real model: the walk refuses those itself),
// never the other way round.
bool Reaches(Walk const& walk, PlacedDefinition& placed, size_t depth) {
  if (!walk.only) {  // a moving re-walk places every definition
    placed.listed = true;
    return true;
  }
  if (placed.reach_mark == walk.only_mark) return placed.reaches;
  std::vector<Definition const*> const& only = *walk.only;
  placed.reach_mark = walk.only_mark;
  placed.listed = std::find(only.begin(), only.end(), placed.definition) != only.end();
  placed.reaches = true;  // while its children are asked
  bool reaches = placed.listed || depth >= kMaxNesting;
  if (!reaches && !placed.definition->ProxyOf()) {
    for (Entity* child : placed.children) {
      if (!child->IsInstance()) continue;
      PlacedDefinition* inner = walk.structure->PlacedOf(static_cast<Instance&>(*child));
      if (inner && Reaches(walk, *inner, depth + 1)) {
        reaches = true;
        break;
      }
    }
  }
  placed.reaches = reaches;
  return reaches;
}

// A refused nesting (a cycle, or past any real model's depth) is noted
// once per slot walk, and its placement skipped.
bool RefusesNesting(Walk& walk, PlacedDefinition const& placed) {
  bool const cycle = placed.on_path != 0;
  if (!cycle && walk.depth < kMaxNesting) return false;
  if (!walk.refused) {
    walk.refused = true;
    walk.refusal = {placed.definition->id, cycle};
  }
  return true;
}

size_t RunIndexOf(Walk& walk, MeshMaterialMap* record) {
  if (record->sync.walk_mark == walk.mark)
    return static_cast<size_t>(std::find(walk.records.begin(), walk.records.end(), record) - walk.records.begin());
  record->sync.walk_mark = walk.mark;
  walk.records.push_back(record);
  const size_t index = walk.records.size() - 1;
  if (!walk.full) {
    if (walk.matrices.size() < walk.records.size()) walk.matrices.emplace_back();
    walk.matrices[index].clear();
  }
  return index;
}

void StartSlot(Walk& walk, WalkCounters& counters, uint32_t k, bool full) {
  walk.slot = k;
  walk.mark = ++counters.walks;
  walk.full = full;
  walk.last_record = nullptr;
}

}  // namespace descent

namespace {

using descent::Descend;
using descent::Reaches;
using descent::RunIndexOf;
using descent::StartSlot;

// ---- Records ---------------------------------------------------------------

// The record of the placed definition under `material_id`, made when
// missing; a record the sizing pass counted is given room for its count
// at once, instead of growing by appends.
MeshMaterialMap* MakeRecord(PlacedDefinition& placed, int material_id, uint32_t expected) {
  std::shared_ptr<MeshMaterialMap>& record = placed.definition->material_maps[material_id];
  if (!record) record = std::make_shared<MeshMaterialMap>(*placed.definition);
  if (record->placed.capacity() < expected) {
    record->placed.reserve(expected);
    record->slots.reserve(expected);
  }
  return record.get();
}

MeshMaterialMap* RecordOf(PlacedDefinition& placed, int material_id) {
  for (PlacedDefinition::Record& entry : placed.records) {
    if (entry.material_id != material_id) continue;
    if (!entry.record) entry.record = MakeRecord(placed, material_id, entry.expected);
    return entry.record;
  }
  MeshMaterialMap* record = MakeRecord(placed, material_id, 0);
  placed.records.push_back({material_id, record});
  return record;
}

// Appends to a record whose arrays grow by appends spread over many
// records: the line a few appends on is fetched for writing now (an address
// only: a hint never faults). Measured: it halves a full walk from 100k
// placements on (bench/HISTORY.md, geometry application).
void AppendPlacement(MeshMaterialMap& record, Matrix<float> const& matrix, uint32_t slot) {
  if (record.placed.size() + 4 < record.placed.capacity()) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(record.placed.data() + record.placed.size());
    __builtin_prefetch(reinterpret_cast<void const*>(at + 4 * sizeof(Matrix<float>)), 1);
  }
  if (record.slots.size() + 32 < record.slots.capacity()) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(record.slots.data() + record.slots.size());
    __builtin_prefetch(reinterpret_cast<void const*>(at + 32 * sizeof(uint32_t)), 1);
  }
  record.placed.push_back(matrix);
  record.slots.push_back(slot);
  record.matrices_changed = true;
}

// One placement of a definition under `material_id` (Definition::AddInstance
// without the material lookup, which is made once per record after the walk).
void AddPlacement(Walk& walk, PlacedDefinition& placed, Float4x4 const& world, int material_id) {
  Definition& definition = *placed.definition;
  if (!definition.MeshNode() && !definition.ProxyOf()) return;
  if (&definition != walk.last_definition || material_id != walk.last_material || !walk.last_record) {
    MeshMaterialMap* record = RecordOf(placed, material_id);
    walk.last_definition = &definition;
    walk.last_material = material_id;
    walk.last_record = record;
    walk.last_index = RunIndexOf(walk, record);
  }
  if (walk.full) {
    AppendPlacement(*walk.last_record, Spaces::PlacementToEngine(world), walk.slot);
  } else {
    walk.matrices[walk.last_index].push_back(Spaces::PlacementToEngine(world));
  }
}

// A restricted re-walk's placement: into the records this slot used before
// only; a record it has not used (a new material, mostly) walks the slot
// again whole, by the pass that makes records.
void AddPlacementAgain(Walk& walk, PlacedDefinition& placed, Float4x4 const& world, int material_id) {
  Definition& definition = *placed.definition;
  if (!definition.MeshNode() && !definition.ProxyOf()) return;
  MeshMaterialMap* record = placed.KnownRecord(material_id);
  if (!record) {
    walk.whole_again = true;
    return;
  }
  walk.matrices[RunIndexOf(walk, record)].push_back(Spaces::PlacementToEngine(world));
}

// ---- The three passes of the one descent ------------------------------------

// Full walk and plain re-walk: every placement of the slot.
struct PlacingPass {
  static constexpr bool kTransforms = true;
  Walk& walk;

  Structure& structure() { return *walk.structure; }
  size_t& depth() { return walk.depth; }
  bool Enter(Instance& instance, int) {
    InstanceSyncMark::Walked& mark = walk.structure->MarkOf(instance);
    if (walk.full) mark.visible = instance.Visible();
    ++instance.eval_count;
    if (walk.full && !mark.reached) {
      mark.reached = true;
      ++walk.structure->reached;
    }
    return true;
  }
  bool Follows(PlacedDefinition&) { return true; }
  bool Refuses(PlacedDefinition const& placed) { return descent::RefusesNesting(walk, placed); }
  void Placing(PlacedDefinition& placed) {
    if (placed.walk_mark == walk.mark) return;
    placed.walk_mark = walk.mark;
    walk.placed.push_back(&placed);
  }
  void Place(PlacedDefinition& placed, Float4x4 const& world, int material_id) {
    AddPlacement(walk, placed, world, material_id);
  }
};

// A re-walk for a change nested in the slot: it enters only the placements
// that lead to one of walk.only, and places only those.
struct RestrictedPass : PlacingPass {
  bool Enter(Instance& instance, int) {
    walk.structure->MarkOf(instance);
    ++instance.eval_count;
    return true;
  }
  bool Follows(PlacedDefinition& placed) { return Reaches(walk, placed, 0); }
  void Place(PlacedDefinition& placed, Float4x4 const& world, int material_id) {
    if (placed.listed) AddPlacementAgain(walk, placed, world, material_id);
  }
};

// Only the children that lead to walk.only's definitions, listed once per
// re-walk cause: the others are not even loaded. (A part in a rack of 100
// placed 1,000 times whose rack gets a new child: each rack placement
// visits the 25 children of that part, not all 100.)
void DescendChildren(RestrictedPass& pass, PlacedDefinition& placed, Float4x4 const& world, int material_id) {
  Walk& walk = pass.walk;
  if (placed.leading_mark != walk.only_mark) {
    placed.leading_mark = walk.only_mark;
    placed.leading.clear();
    for (uint32_t c = 0; c < placed.children.size(); ++c) {
      Entity* child = placed.children[c];
      if (!child->IsInstance()) continue;
      PlacedDefinition* inner = walk.structure->PlacedOf(static_cast<Instance&>(*child));
      if (inner && Reaches(walk, *inner, 0)) placed.leading.push_back(c);
    }
  }
  for (size_t i = 0; i < placed.leading.size(); ++i)
    Descend(pass, *placed.children[placed.leading[i]], world, material_id);
}

// Before a walk that will make most of its records: counts the placements
// each record will get (PlacedDefinition::Record::expected), so that the
// walk gives each new record its room once instead of growing it by
// appends (a copy and, on a first application, fresh pages at every
// doubling). It changes nothing the walk reads, and resolves the placed
// definitions in the walk's own order.
struct SizingPass {
  static constexpr bool kTransforms = false;
  Structure* sized;
  size_t depth_ = 0;
  uint32_t slot = 0;
  size_t placed = 0;      // distinct placed definitions per slot, summed (placed_lists)
  size_t placements = 0;  // (bounds record_lists)
  PlacedDefinition* last_placed = nullptr;
  int last_material = 0;
  PlacedDefinition::Record* last_entry = nullptr;

  Structure& structure() { return *sized; }
  size_t& depth() { return depth_; }
  bool Enter(Instance&, int) { return true; }
  bool Follows(PlacedDefinition&) { return true; }
  bool Refuses(PlacedDefinition const& definition) { return definition.on_path != 0 || depth_ >= kMaxNesting; }
  void Placing(PlacedDefinition& definition) {
    if (definition.sized_slot == slot) return;
    definition.sized_slot = slot;
    ++definition.sized_slots;
    ++placed;
  }
  void Place(PlacedDefinition& definition, Float4x4 const&, int material_id) {
    if (!definition.definition->MeshNode() && !definition.definition->ProxyOf()) return;
    if (&definition != last_placed || material_id != last_material || !last_entry) {
      auto& records = definition.records;
      auto found = std::find_if(records.begin(), records.end(), [&](PlacedDefinition::Record const& known) {
        return known.material_id == material_id;
      });
      if (found == records.end()) found = records.insert(records.end(), {material_id, nullptr});
      last_placed = &definition;
      last_material = material_id;
      last_entry = &*found;
    }
    ++last_entry->expected;
    ++placements;
  }
};

// ---- Filing what a slot's walk touched ---------------------------------------

// Lists the definitions a slot's walk placed for a slot that listed none
// before, so that none of them lists the slot yet.
[[gnu::always_inline]] inline void ListPlacedAnew(Structure& structure, Walk const& walk, Slot& slot, uint32_t k) {
  slot.placed_begin = static_cast<uint32_t>(structure.placed_lists.size());
  for (PlacedDefinition* placed : walk.placed) {
    structure.placed_lists.push_back(placed);
    placed->slots.push_back(k);
  }
  slot.placed_end = static_cast<uint32_t>(structure.placed_lists.size());
}

// After a re-walk: the new definitions learn this slot. The slot keeps
// those it placed before as well, so that a definition never forgets a
// slot; a re-walk that placed nothing new (the common case) leaves its list
// where it is.
void ListPlacedAgain(Structure& structure, Walk const& walk, Slot& slot, uint32_t k) {
  std::vector<PlacedDefinition*>& lists = structure.placed_lists;
  auto const known = [&](PlacedDefinition const* placed) {
    auto first = lists.begin() + slot.placed_begin, last = lists.begin() + slot.placed_end;
    return std::find(first, last, placed) != last;
  };
  if (slot.placed_begin == slot.placed_end) return ListPlacedAnew(structure, walk, slot, k);
  if (std::all_of(walk.placed.begin(), walk.placed.end(), known)) return;
  const uint32_t placed_begin = static_cast<uint32_t>(lists.size());
  for (uint32_t p = slot.placed_begin; p < slot.placed_end; ++p) lists.push_back(lists[p]);
  for (PlacedDefinition* placed : walk.placed) {
    if (std::find(lists.begin() + placed_begin, lists.end(), placed) != lists.end()) continue;
    lists.push_back(placed);
    placed->slots.push_back(k);
  }
  slot.placed_begin = placed_begin;
  slot.placed_end = static_cast<uint32_t>(lists.size());
}

// Keeps the nesting a slot's walk refused, or forgets an earlier one.
void FileRefusal(Structure& structure, Walk const& walk, uint32_t k) {
  if (walk.refused) {
    structure.refusals[k] = walk.refusal;
  } else if (!structure.refusals.empty()) {
    structure.refusals.erase(k);
  }
}

// One top-level slot of a full walk. A full walk starts every slot empty.
void WalkSlot(Walk& walk, WalkCounters& counters, uint32_t k) {
  Structure& structure = *walk.structure;
  StartSlot(walk, counters, k, true);
  Slot& slot = structure.slots[k];
  if (slot.entity) {
    PlacingPass pass{walk};
    Descend(pass, *slot.entity, Float4x4(), static_cast<Instance*>(slot.entity)->MaterialId());
  }
  ListPlacedAnew(structure, walk, slot, k);
  slot.records_begin = static_cast<uint32_t>(structure.record_lists.size());
  structure.record_lists.insert(structure.record_lists.end(), walk.records.begin(), walk.records.end());
  slot.records_end = static_cast<uint32_t>(structure.record_lists.size());
  FileRefusal(structure, walk, k);
}

// ---- The full walk -------------------------------------------------------------

// Empties every registered definition's records; returns how many of the
// definitions with geometry have none yet (a model applied for the first
// time: all of them).
size_t ForgetDefinitionsPlacements(size_t& with_geometry) {
  size_t unrecorded = 0;
  with_geometry = 0;
  for (auto& entry : SketchupManager::Definitions()) {
    if (!entry.second) continue;
    bool recorded = false;
    for (auto& record : entry.second->material_maps) {
      if (!record.second) continue;
      record.second->ForgetPlacements();
      recorded = true;
    }
    if (!entry.second->MeshNode() && !entry.second->ProxyOf()) continue;
    ++with_geometry;
    if (!recorded) ++unrecorded;
  }
  return unrecorded;
}

void ReadTopLevel(Structure& structure, std::shared_ptr<Definition> const& root) {
  structure.root = root.get();
  if (root) structure.top_ids = root->ChildIds();
  for (auto const& entry : SketchupManager::Definitions()) structure.definitions.push_back(entry.second.get());
  for (auto const& entry : SketchupManager::Definitions())
    if (entry.second) entry.second->ClearDirty();
  if (root) root->ClearDirty();
  const size_t n = structure.top_ids.size();
  structure.slots.assign(n, Slot());
  for (size_t k = 0; k < n; ++k) {
    structure.slots[k].entity = SketchupManager::FindEntity(structure.top_ids[k]);
    if (!structure.slots[k].entity) structure.missing_ids.insert(structure.top_ids[k]);
  }
}

void SizeModel(Structure& structure) {
  SizingPass sizing{&structure};
  const size_t n = structure.slots.size();
  for (size_t k = 0; k < n; ++k) {
    Entity* entity = structure.slots[k].entity;
    sizing.slot = static_cast<uint32_t>(k);
    if (entity && entity->IsInstance())
      Descend(sizing, *entity, Float4x4(), static_cast<Instance*>(entity)->MaterialId());
  }
  structure.placed_lists.reserve(sizing.placed);
  for (size_t p = 0; p < structure.placed_used; ++p)
    structure.placed_pool[p]->slots.reserve(structure.placed_pool[p]->sized_slots);
  structure.record_lists.reserve(sizing.placements);
}

}  // namespace

void WalkModel(Structure& structure, WalkCounters& counters, std::shared_ptr<Definition> const& root) {
  // Every definition the walk can place is in the registry (the root
  // aside, which it refuses), so clearing the registry's records clears
  // every record the walk fills.
  structure.Reset();
  structure.registry_generation = SketchupManager::RegistryGeneration();
  size_t with_geometry = 0;
  bool const sizing_pass = 2 * ForgetDefinitionsPlacements(with_geometry) > with_geometry;
  ReadTopLevel(structure, root);
  if (sizing_pass) SizeModel(structure);
  // Each slot's walk, in order. (Loading the next slots' instances,
  // records and arrays' ends ahead bought nothing beyond the runs' spread,
  // at 30k, 120k and 1M placements: bench/HISTORY.md, the sync sweep.)
  Walk walk(structure);
  const size_t n = structure.slots.size();
  for (size_t k = 0; k < n; ++k) {
    Entity* entity = structure.slots[k].entity;
    if (!entity) continue;
    if (!entity->IsInstance()) {
      structure.slots[k].entity = nullptr;
      continue;
    }
    Instance& instance = static_cast<Instance&>(*entity);
    InstanceSyncMark::Walked& mark = structure.MarkOf(instance);
    if (mark.top_slot == kNoSlot) {
      mark.top_slot = static_cast<uint32_t>(k);
    } else {
      structure.more_slots[&instance].push_back(static_cast<uint32_t>(k));
    }
    walk.Clear();
    WalkSlot(walk, counters, static_cast<uint32_t>(k));
  }
  structure.lists_after_walk = structure.placed_lists.size() + structure.record_lists.size();
  structure.registry_generation = SketchupManager::RegistryGeneration();
  structure.destroyed_records = MeshMaterialMap::DestroyedCount();
  structure.counts_mark = ++counters.reaches;
  structure.valid = true;
}

void descent::FileRewalk(Walk& walk, uint32_t k) {
  Structure& structure = *walk.structure;
  ListPlacedAgain(structure, walk, structure.slots[k], k);
  FileRefusal(structure, walk, k);
}

void RewalkSlot(Walk& walk, WalkCounters& counters, uint32_t k) {
  Structure& structure = *walk.structure;
  StartSlot(walk, counters, k, false);
  Slot& slot = structure.slots[k];
  if (slot.entity) {
    int const material_id = static_cast<Instance*>(slot.entity)->MaterialId();
    if (walk.only) {
      RestrictedPass pass{{walk}};
      Descend(pass, *slot.entity, Float4x4(), material_id);
    } else {
      PlacingPass pass{walk};
      Descend(pass, *slot.entity, Float4x4(), material_id);
    }
  }
  ListPlacedAgain(structure, walk, slot, k);
  FileRefusal(structure, walk, k);
}

}  // namespace Vorlux
