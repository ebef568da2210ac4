// Applying the mirror to the engine: the evaluation pass from the root's
// top-level entities down through every definition's child instances, the
// geometry group wiring, the garbage collection of unreached instances, and
// the flush that empties the mirror on a scene reset.
#include <glog/logging.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <vorlux/item.h>

#include "materials/su_material.h"
#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/su_manager.h"
#include "utils/engine_ids.h"
#include "utils/spaces.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// The host forbids a component inside itself and nests far less deeply
// than this; a malformed child list must still not overflow the stack.
constexpr size_t kMaxNesting = 256;

constexpr uint32_t kNoSlot = UINT32_MAX;

// The application is incremental, the way render delegates sync only dirty
// prims. The model's placements are the concatenation, in top-level order,
// of what the walk from each top-level slot (an entry of the root's child
// list, duplicates included) places: a record's matrices are ordered by
// slot, and `MeshMaterialMap::slots` says which slot made each one. An
// instance whose own state changed re-walks only the slots that reach it
// (its own top-level slots, and those that placed a definition listing it),
// and the new matrices replace that slot's run in each record. Everything
// else that the walk reads (registries, child lists, meshes, proxies,
// records) is compared against what the last full walk saw, and any
// difference walks the whole model again. The engine is then told only what
// changed since it was last told (MeshMaterialMap::GetGeometry: links when
// what they are made from changed, matrices and ids when they changed), so
// the scene a re-application leaves is the one a full application from
// scratch leaves. Links a user changed by hand in the engine's editor on the
// plug-in's own scatter and material map nodes are therefore put back only
// when their record is next rewired; the group's inputs are checked against
// the engine on every application.

// One definition the walk placed.
struct Placed {
  Definition* definition = nullptr;
  std::vector<Entity*> children;  // registered entities of child_ids, in order
  std::vector<uint32_t> slots;    // slots whose walk placed it, no duplicates;
                                  // may keep slots that no longer do (a harmless re-walk)
  // The records the walk used, by material: a few per definition, found
  // here instead of in the definition's map on every placement. A first
  // walk's sizing pass lists the records it will fill, with their counts,
  // before any of them exists (`record` null until the walk makes it).
  struct Record {
    int material_id;
    MeshMaterialMap* record;
    uint32_t expected = 0;  // placements the sizing pass counted
  };
  std::vector<Record> records;
  uint64_t walk_mark = 0;  // last walk that listed it in Walk::placed
  uint32_t on_path = 0;    // times it is being expanded by the walk now
  // The sizing pass: the last slot that met it, and how many slots did.
  uint32_t sized_slot = kNoSlot;
  uint32_t sized_slots = 0;
  // What a re-walk restricted to some definitions (Walk::only) found out
  // about it: whether a placement of it places one of them (`reaches`),
  // and whether it is one of them (`listed`). Valid while `reach_mark` is
  // that re-walk's Walk::only_mark.
  uint64_t reach_mark = 0;
  bool reaches = false;
  bool listed = false;
};

// What one top-level slot's last walk touched, as ranges of the flat lists.
struct Slot {
  Entity* entity = nullptr;                     // the registered entity named by the slot
  uint32_t placed_begin = 0, placed_end = 0;    // Cache::placed_lists
  uint32_t records_begin = 0, records_end = 0;  // Cache::record_lists
};

// A registered definition as the last full walk read it.
struct DefinitionPrint {
  Definition const* definition;
  ApiNode const* mesh;
  Proxy const* proxy;
  std::vector<int> child_ids;
};

struct NestingRefusal {
  int definition_id;
  bool cycle;
};

struct Cache {
  bool valid = false;
  uint32_t epoch = 0;  // Instance::apply belongs to this walk
  uint64_t registry_generation = 0;
  uint64_t destroyed_records = 0;
  Definition const* root = nullptr;
  std::vector<int> top_ids;             // the root's child list
  std::vector<DefinitionPrint> prints;  // the definition registry, in id order
  // The placed definitions, each named by its definition's apply_placed
  // for this epoch; the first `placed_used` are this epoch's, and the
  // rest keep their storage for the next.
  std::vector<std::unique_ptr<Placed>> placed_pool;
  size_t placed_used = 0;
  std::vector<Slot> slots;
  std::vector<Placed*> placed_lists;
  std::vector<MeshMaterialMap*> record_lists;
  size_t lists_after_walk = 0;  // their length after the full walk
  // Second and later top-level slots, and parents, of the rare instances
  // listed more than once.
  std::unordered_map<Instance const*, std::vector<uint32_t>> more_slots;
  std::unordered_map<Instance const*, std::vector<Definition const*>> more_parents;
  std::map<uint32_t, NestingRefusal> refusals;  // by slot
  size_t reached = 0;                           // distinct instances the full walk reached

  // Also starts a new epoch: what instances and definitions hold of the
  // walk (their apply state, the definitions' placed records) is stale.
  void Reset() {
    if (++epoch == 0) ++epoch;  // 0 is every instance's "never"
    valid = false;
    root = nullptr;
    top_ids.clear();
    prints.clear();
    placed_used = 0;
    slots.clear();
    placed_lists.clear();
    record_lists.clear();
    more_slots.clear();
    more_parents.clear();
    refusals.clear();
    reached = 0;
  }
};
Cache cache;

// An instance marked changed: its address is good while the weak pointer
// has not expired (the plug-in runs on the host's one thread).
struct ChangedInstance {
  std::weak_ptr<Entity> weak;
  Instance* instance;
  void const* state;  // &instance->apply, for loading ahead
};
std::vector<ChangedInstance> changed_instances;  // since the last application
bool model_changed = true;                       // a full walk is due

// One walk from one top-level slot.
struct Walk {
  uint32_t slot = 0;
  uint64_t mark = 0;                      // MeshMaterialMap::walk_mark of this walk
  bool full = true;                       // matrices go straight into the records
  size_t depth = 0;                       // definitions being expanded (Placed::on_path)
  std::vector<Placed*> placed;            // definitions placed, no duplicates
  std::vector<MeshMaterialMap*> records;  // records given matrices, no duplicates
  // A re-walk's matrices per record, in the order of `records` (the first
  // records.size() entries; the buffers are kept for the next slot).
  std::vector<std::vector<Matrix<float>>> matrices;
  bool refused = false;
  NestingRefusal refusal{};
  // The last record used: consecutive placements mostly share it.
  Definition* last_definition = nullptr;
  int last_material = 0;
  MeshMaterialMap* last_record = nullptr;
  size_t last_index = 0;
  // A re-walk for a change nested in the slot places only these
  // definitions (the records of the others keep their runs), and enters
  // only the placements that lead to one of them; null: everything.
  std::vector<Definition const*> const* only = nullptr;
  uint64_t only_mark = 0;    // Placed::reach_mark of `only`
  bool whole_again = false;  // the restricted re-walk met a record it has not used
};
uint64_t walk_marks = 0;
uint64_t reach_marks = 0;

// The group wiring as the last full pass over the records left it. While no
// record was made or destroyed, no definition's geometry, slots or slot
// materials changed and no material has another engine node, a
// re-application rewrites only the records whose matrices a re-walk
// changed, at the inputs they already have.
struct Wiring {
  bool valid = false;
  ApiNode* group = nullptr;
  unsigned n = 0;                       // placement inputs
  uint64_t created = 0, destroyed = 0;  // record counts then
  // What the records' wiring read from the registered definitions, in id
  // order (each record keeps its owner's OwnerDigest of then): while
  // every definition has the same geometry, proxy and slots and every slot
  // material the same engine node, those digests still hold.
  struct OwnerPrint {
    Definition const* definition;
    ApiNode const* mesh;  // GetMesh()
    Proxy const* proxy;
    size_t slot_count;
    uint64_t slots_version;
  };
  std::vector<OwnerPrint> owners;
  std::vector<std::pair<SuMaterial const*, ApiNode const*>> slot_materials;  // distinct, with their nodes
  std::vector<std::pair<int, ApiNode*>> material_nodes;                      // as looked up
  std::vector<ApiNode*> inputs;                                              // input k at k - 1
};
Wiring wiring;
std::vector<MeshMaterialMap*> touched_records;  // by the last re-walk
bool touched_unwired = false;                   // one of them has no group input
SketchupManager::ApplicationSummary summary;     // of the last application
// The last re-walk's runs, each record's chained in slot order
// (MeshMaterialMap::first_run), and their matrices; a re-walk starts them
// afresh under a new number.
struct RunLink {
  MeshMaterialMap::Run run;
  uint32_t next;  // kNoRun: the record's last
};
constexpr uint32_t kNoRun = UINT32_MAX;
std::vector<RunLink> run_links;
std::vector<Matrix<float>> run_matrices;
uint64_t run_walk = 1;  // records start at 0: no runs

bool HasRuns(MeshMaterialMap const& record) { return record.run_walk == run_walk && record.first_run != kNoRun; }

// The instance's application state for the current epoch.
Instance::ApplyState& StateOf(Instance& instance) {
  if (instance.apply.epoch != cache.epoch) {
    instance.apply = Instance::ApplyState();
    instance.apply.epoch = cache.epoch;
    instance.eval_count = 0;
  }
  return instance.apply;
}

void NoteParent(Instance& child, Definition const* parent) {
  Instance::ApplyState& state = StateOf(child);
  if (!state.parent) {
    state.parent = parent;
  } else if (state.parent != parent) {
    std::vector<Definition const*>& more = cache.more_parents[&child];
    if (std::find(more.begin(), more.end(), parent) == more.end()) more.push_back(parent);
  }
}

// The placed record of a definition id: null when no definition is
// registered under it, or when it is the root (the model itself, placed once
// by its own stream; an instance naming it would pile matrices onto a record
// no pass clears). A definition's children are resolved once per epoch.
Placed* Resolve(Entity* entity) {
  if (!entity || !entity->IsDefinition() || entity == cache.root) return nullptr;
  Definition* definition = static_cast<Definition*>(entity);
  if (definition->apply_epoch == cache.epoch) return static_cast<Placed*>(definition->apply_placed);
  if (cache.placed_used == cache.placed_pool.size()) cache.placed_pool.push_back(std::make_unique<Placed>());
  Placed& placed = *cache.placed_pool[cache.placed_used++];
  definition->apply_epoch = cache.epoch;
  definition->apply_placed = &placed;
  placed.definition = definition;
  placed.children.clear();
  placed.slots.clear();
  placed.records.clear();
  placed.walk_mark = 0;
  placed.on_path = 0;
  placed.sized_slot = kNoSlot;
  placed.sized_slots = 0;
  placed.children.reserve(definition->child_ids.size());
  for (int id : definition->child_ids) {
    Entity* child = SketchupManager::FindEntity(id);
    if (!child) continue;
    placed.children.push_back(child);
    if (child->IsInstance()) NoteParent(static_cast<Instance&>(*child), definition);
  }
  return &placed;
}

Placed* PlacedOf(Instance& instance) {
  Instance::ApplyState& state = StateOf(instance);
  if (!state.resolved) {
    // The registry answers as it did while it has not changed.
    Instance::DefinitionLookup& lookup = instance.lookup;
    // (The registry does not change during a walk: the cache holds its
    // generation from the walk's start.)
    const uint64_t generation = cache.registry_generation;
    if (lookup.generation != generation || lookup.id != instance.definition_id) {
      lookup.generation = generation;
      lookup.id = instance.definition_id;
      lookup.found = SketchupManager::FindEntity(instance.definition_id);
    }
    state.placed = Resolve(lookup.found);
    state.resolved = true;
  }
  return static_cast<Placed*>(const_cast<void*>(state.placed));
}

// True when placing `definition` once more would recurse into itself (or
// nest beyond any real model).
bool RefuseNesting(Walk& walk, Placed const& placed) {
  bool const cycle = placed.on_path != 0;
  if (!cycle && walk.depth < kMaxNesting) return false;
  if (!walk.refused) {
    walk.refused = true;
    walk.refusal = {placed.definition->id, cycle};
  }
  return true;
}

// The record of the placed definition under `material_id`, made when
// missing; a record the sizing pass counted is given room for its count
// at once, instead of growing by appends.
MeshMaterialMap* MakeRecord(Placed& placed, int material_id, uint32_t expected) {
  std::shared_ptr<MeshMaterialMap>& record = placed.definition->material_maps[material_id];
  if (!record) record = std::make_shared<MeshMaterialMap>(*placed.definition);
  if (record->placed.capacity() < expected) {
    record->placed.reserve(expected);
    record->slots.reserve(expected);
  }
  return record.get();
}

MeshMaterialMap* RecordOf(Placed& placed, int material_id) {
  for (Placed::Record& entry : placed.records) {
    if (entry.material_id != material_id) continue;
    if (!entry.record) entry.record = MakeRecord(placed, material_id, entry.expected);
    return entry.record;
  }
  MeshMaterialMap* record = MakeRecord(placed, material_id, 0);
  placed.records.push_back({material_id, record});
  return record;
}

// One placement of `definition` under `material_id` (Definition::AddInstance
// without the material lookup, which is made once per record after the walk).
void AddPlacement(Walk& walk, Placed& placed, Float4x4 const& world, int material_id) {
  Definition& definition = *placed.definition;
  if (!definition.mesh && !definition.proxy) return;
  if (&definition != walk.last_definition || material_id != walk.last_material || !walk.last_record) {
    MeshMaterialMap* record = RecordOf(placed, material_id);
    walk.last_definition = &definition;
    walk.last_material = material_id;
    walk.last_record = record;
    if (record->walk_mark != walk.mark) {
      record->walk_mark = walk.mark;
      walk.last_index = walk.records.size();
      walk.records.push_back(record);
      if (!walk.full) {
        if (walk.matrices.size() < walk.records.size()) walk.matrices.emplace_back();
        walk.matrices[walk.records.size() - 1].clear();
      }
    } else {
      walk.last_index =
          static_cast<size_t>(std::find(walk.records.begin(), walk.records.end(), record) - walk.records.begin());
    }
  }
  if (walk.full) {
    MeshMaterialMap& record = *walk.last_record;
    // The record's arrays grow by appends spread over many records: the
    // line a few appends on is fetched for writing now (an address only:
    // a hint never faults).
    if (record.placed.size() + 4 < record.placed.capacity()) {
      const uintptr_t at = reinterpret_cast<uintptr_t>(record.placed.data() + record.placed.size());
      __builtin_prefetch(reinterpret_cast<void const*>(at + 4 * sizeof(Matrix<float>)), 1);
    }
    if (record.slots.size() + 32 < record.slots.capacity()) {
      const uintptr_t at = reinterpret_cast<uintptr_t>(record.slots.data() + record.slots.size());
      __builtin_prefetch(reinterpret_cast<void const*>(at + 32 * sizeof(uint32_t)), 1);
    }
    record.placed.push_back(Spaces::PlacementToEngine(world));
    record.slots.push_back(walk.slot);
    record.matrices_changed = true;
  } else {
    walk.matrices[walk.last_index].push_back(Spaces::PlacementToEngine(world));
  }
}

// Whether a placement of `placed` places a definition of walk.only,
// remembered for the walk's filter. The answer may be yes where it is no
// (a cycle, a nesting past any real model: the walk refuses those itself),
// never the other way round.
bool Reaches(Walk const& walk, Placed& placed, size_t depth) {
  if (placed.reach_mark == walk.only_mark) return placed.reaches;
  std::vector<Definition const*> const& only = *walk.only;
  placed.reach_mark = walk.only_mark;
  placed.listed = std::find(only.begin(), only.end(), placed.definition) != only.end();
  placed.reaches = true;  // while its children are asked
  bool reaches = placed.listed || depth >= kMaxNesting;
  if (!reaches && !placed.definition->proxy) {
    for (Entity* child : placed.children) {
      if (!child->IsInstance()) continue;
      Placed* inner = PlacedOf(static_cast<Instance&>(*child));
      if (inner && Reaches(walk, *inner, depth + 1)) {
        reaches = true;
        break;
      }
    }
  }
  placed.reaches = reaches;
  return reaches;
}

void Visit(Walk& walk, Entity& entity, Float4x4 const& parent, int material_id) {
  // Only instances count; a hidden one without placements is reached
  // but places nothing.
  if (!entity.IsInstance()) return;
  Instance& instance = static_cast<Instance&>(entity);
  Instance::ApplyState& state = StateOf(instance);
  ++instance.eval_count;
  if (walk.full && !state.reached) {
    state.reached = true;
    ++cache.reached;
  }
  if (!instance.visible && instance.placements.empty()) return;

  // The placed definition and the material: the instance's own, else
  // the parent placement's.
  Placed* placed = PlacedOf(instance);
  if (!placed) return;
  Definition& definition = *placed->definition;
  if (RefuseNesting(walk, *placed)) return;
  if (instance.material_id != -1) material_id = instance.material_id;

  // The local transforms.
  instance.UpdateTransform();
  Float4x4 const* locals = &instance.transform;
  size_t local_count = 1;
  if (!instance.placements.empty()) {
    locals = instance.placements.data();
    local_count = instance.placements.size();
  }

  // One placement per local transform; the children follow every one of
  // them. A proxy hides the definition's children.
  if (placed->walk_mark != walk.mark) {
    placed->walk_mark = walk.mark;
    walk.placed.push_back(placed);
  }
  ++placed->on_path;
  ++walk.depth;
  for (size_t k = 0; k < local_count; ++k) {
    const Float4x4 world = locals[k] * parent;
    AddPlacement(walk, *placed, world, material_id);
    if (definition.proxy) continue;
    for (Entity* child : placed->children) Visit(walk, *child, world, material_id);
  }
  --placed->on_path;
  --walk.depth;
}

// A re-walk's placement when it is restricted to walk.only: as
// AddPlacement, into the walk's per-record buffers.
void AddPlacementAgain(Walk& walk, Placed& placed, Float4x4 const& world, int material_id) {
  Definition& definition = *placed.definition;
  if (!definition.mesh && !definition.proxy) return;
  MeshMaterialMap* record = nullptr;
  for (Placed::Record const& entry : placed.records) {
    if (entry.material_id == material_id) {
      record = entry.record;
      break;
    }
  }
  if (!record) {
    // A record this walk has not used yet (a new material, mostly): the
    // slot is walked again whole, by the walk that makes records.
    walk.whole_again = true;
    return;
  }
  size_t index = walk.records.size();
  if (record->walk_mark != walk.mark) {
    record->walk_mark = walk.mark;
    walk.records.push_back(record);
    if (walk.matrices.size() < walk.records.size()) walk.matrices.emplace_back();
    walk.matrices[index].clear();
  } else {
    index = static_cast<size_t>(std::find(walk.records.begin(), walk.records.end(), record) - walk.records.begin());
  }
  walk.matrices[index].push_back(Spaces::PlacementToEngine(world));
}

// Visit for a re-walk restricted to walk.only: it enters only the
// placements that lead to one of those definitions, and places only them.
void VisitOnly(Walk& walk, Entity& entity, Float4x4 const& parent, int material_id) {
  if (!entity.IsInstance()) return;
  Instance& instance = static_cast<Instance&>(entity);
  StateOf(instance);
  ++instance.eval_count;
  if (!instance.visible && instance.placements.empty()) return;
  Placed* placed = PlacedOf(instance);
  if (!placed || !Reaches(walk, *placed, 0)) return;
  Definition& definition = *placed->definition;
  if (RefuseNesting(walk, *placed)) return;
  if (instance.material_id != -1) material_id = instance.material_id;

  instance.UpdateTransform();
  Float4x4 const* locals = &instance.transform;
  size_t local_count = 1;
  if (!instance.placements.empty()) {
    locals = instance.placements.data();
    local_count = instance.placements.size();
  }
  if (placed->walk_mark != walk.mark) {
    placed->walk_mark = walk.mark;
    walk.placed.push_back(placed);
  }
  ++placed->on_path;
  ++walk.depth;
  for (size_t k = 0; k < local_count; ++k) {
    const Float4x4 world = locals[k] * parent;
    if (placed->listed) AddPlacementAgain(walk, *placed, world, material_id);
    if (definition.proxy) continue;
    for (Entity* child : placed->children) VisitOnly(walk, *child, world, material_id);
  }
  --placed->on_path;
  --walk.depth;
}

// Lists the definitions a slot's walk placed for a slot that listed none
// before, so that none of them lists the slot yet (and walk.placed has no
// duplicates).
[[gnu::always_inline]] inline void ListPlacedAnew(Walk const& walk, Slot& slot, uint32_t k) {
  slot.placed_begin = static_cast<uint32_t>(cache.placed_lists.size());
  for (Placed* placed : walk.placed) {
    cache.placed_lists.push_back(placed);
    placed->slots.push_back(k);
  }
  slot.placed_end = static_cast<uint32_t>(cache.placed_lists.size());
}

// Keeps the nesting a slot's walk refused, or forgets an earlier one.
// (Both in line: the full walk calls them once per top-level slot.)
[[gnu::always_inline]] inline void FileRefusal(Walk const& walk, uint32_t k) {
  if (walk.refused) {
    cache.refusals[k] = walk.refusal;
  } else if (!cache.refusals.empty()) {
    cache.refusals.erase(k);
  }
}

// Walks one top-level slot again (for a change nested in it, only the
// placements leading to walk.only) and files the definitions it placed;
// its records are filed by the caller, which knows which of the old ones
// it kept. The new matrices are left in walk.matrices.
void RewalkSlot(Walk& walk, uint32_t k) {
  walk.slot = k;
  walk.mark = ++walk_marks;
  walk.full = false;
  walk.last_record = nullptr;
  Slot& slot = cache.slots[k];
  if (slot.entity) {
    int const material_id = static_cast<Instance*>(slot.entity)->material_id;
    if (walk.only) {
      VisitOnly(walk, *slot.entity, Float4x4(), material_id);
    } else {
      Visit(walk, *slot.entity, Float4x4(), material_id);
    }
  }

  // Definitions placed: the new ones learn this slot. The slot keeps those
  // it placed before as well, so that a definition never forgets a slot;
  // a re-walk that placed nothing new (the common case) leaves its list
  // where it is.
  auto const known = [&](Placed const* placed) {
    auto first = cache.placed_lists.begin() + slot.placed_begin, last = cache.placed_lists.begin() + slot.placed_end;
    return std::find(first, last, placed) != last;
  };
  if (slot.placed_begin == slot.placed_end) {
    ListPlacedAnew(walk, slot, k);
  } else if (!std::all_of(walk.placed.begin(), walk.placed.end(), known)) {
    const uint32_t placed_begin = static_cast<uint32_t>(cache.placed_lists.size());
    for (uint32_t p = slot.placed_begin; p < slot.placed_end; ++p) cache.placed_lists.push_back(cache.placed_lists[p]);
    for (Placed* placed : walk.placed) {
      auto first = cache.placed_lists.begin() + placed_begin;
      if (std::find(first, cache.placed_lists.end(), placed) != cache.placed_lists.end()) continue;
      cache.placed_lists.push_back(placed);
      placed->slots.push_back(k);
    }
    slot.placed_begin = placed_begin;
    slot.placed_end = static_cast<uint32_t>(cache.placed_lists.size());
  }
  FileRefusal(walk, k);
}

// Walks one top-level slot of a full walk and files what it touched (a
// re-walk is RewalkSlot's). A full walk starts every slot empty.
[[gnu::noinline]] void WalkSlot(Walk& walk, uint32_t k) {
  walk.slot = k;
  walk.mark = ++walk_marks;
  walk.full = true;
  walk.last_record = nullptr;
  Slot& slot = cache.slots[k];
  if (slot.entity) {
    int const material_id = static_cast<Instance*>(slot.entity)->material_id;
    Visit(walk, *slot.entity, Float4x4(), material_id);
  }
  ListPlacedAnew(walk, slot, k);
  slot.records_begin = static_cast<uint32_t>(cache.record_lists.size());
  cache.record_lists.insert(cache.record_lists.end(), walk.records.begin(), walk.records.end());
  slot.records_end = static_cast<uint32_t>(cache.record_lists.size());
  FileRefusal(walk, k);
}

void ClearWalk(Walk& walk) {
  walk.placed.clear();
  walk.records.clear();
  walk.refused = false;
  walk.whole_again = false;
}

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
    if (!entry.second->mesh && !entry.second->proxy) continue;
    ++with_geometry;
    if (!recorded) ++unrecorded;
  }
  return unrecorded;
}

// The sizing pass of a walk that will make most of its records: the same
// descent as Visit, without matrices, counting the placements each record
// will get (Placed::Record::expected), so that the walk gives each new
// record its room once instead of growing it by appends (a copy and, on a
// first application, fresh pages at every doubling). It changes nothing
// that the walk reads, and resolves the placed definitions in the walk's
// own order.
struct Sizing {
  size_t depth = 0;
  uint32_t slot = 0;
  size_t placed = 0;      // distinct placed definitions per slot, summed (Cache::placed_lists)
  size_t placements = 0;  // (bounds Cache::record_lists)
  Placed* last_placed = nullptr;
  int last_material = 0;
  Placed::Record* last_entry = nullptr;
};

void CountPlacements(Sizing& sizing, Placed& placed, int material_id, size_t count) {
  Placed::Record* entry = sizing.last_entry;
  if (&placed != sizing.last_placed || material_id != sizing.last_material || !entry) {
    entry = nullptr;
    for (Placed::Record& known : placed.records)
      if (known.material_id == material_id) entry = &known;
    if (!entry) {
      placed.records.push_back({material_id, nullptr});
      entry = &placed.records.back();
    }
    sizing.last_placed = &placed;
    sizing.last_material = material_id;
    sizing.last_entry = entry;
  }
  entry->expected += static_cast<uint32_t>(count);
  sizing.placements += count;
}

void SizeVisit(Sizing& sizing, Entity& entity, int material_id) {
  if (!entity.IsInstance()) return;
  Instance& instance = static_cast<Instance&>(entity);
  if (!instance.visible && instance.placements.empty()) return;
  Placed* placed = PlacedOf(instance);
  if (!placed) return;
  if (placed->on_path != 0 || sizing.depth >= kMaxNesting) return;  // RefuseNesting
  if (instance.material_id != -1) material_id = instance.material_id;
  const size_t local_count = instance.placements.empty() ? 1 : instance.placements.size();
  if (placed->sized_slot != sizing.slot) {
    placed->sized_slot = sizing.slot;
    ++placed->sized_slots;
    ++sizing.placed;
  }
  Definition const& definition = *placed->definition;
  if (definition.mesh || definition.proxy) CountPlacements(sizing, *placed, material_id, local_count);
  if (definition.proxy || placed->children.empty()) return;
  ++placed->on_path;
  ++sizing.depth;
  for (size_t k = 0; k < local_count; ++k)
    for (Entity* child : placed->children) SizeVisit(sizing, *child, material_id);
  --placed->on_path;
  --sizing.depth;
}

// Hints for loading early what a walk from `entity` will most likely use,
// read without side effects: its placed definition when this walk has
// already met it, and that definition's record under `material_id` when
// this walk has already filled it.
Placed const* PlacedHint(Entity const* entity) {
  if (!entity || !entity->IsInstance()) return nullptr;
  Instance const& instance = static_cast<Instance const&>(*entity);
  Instance::DefinitionLookup const& lookup = instance.lookup;
  if (!lookup.found || lookup.id != instance.definition_id || lookup.generation != cache.registry_generation ||
      !lookup.found->IsDefinition())
    return nullptr;
  Definition const* definition = static_cast<Definition const*>(lookup.found);
  if (definition->apply_epoch != cache.epoch) return nullptr;
  return static_cast<Placed const*>(definition->apply_placed);
}

MeshMaterialMap const* RecordHint(Placed const* placed, int material_id) {
  if (placed)
    for (Placed::Record const& entry : placed->records)
      if (entry.material_id == material_id) return entry.record;
  return nullptr;
}

// Loads the records a top-level entity's walk will fill (its own and its
// direct children's), or with `arrays` their arrays' ends.
void PrefetchRecords(Entity const* entity, bool arrays) {
  Placed const* placed = PlacedHint(entity);
  if (!placed) return;
  int const material_id = static_cast<Instance const*>(entity)->material_id;
  auto load = [arrays](MeshMaterialMap const* record) {
    if (!record) return;
    if (arrays) {
      __builtin_prefetch(record->placed.data() + record->placed.size());
      __builtin_prefetch(record->slots.data() + record->slots.size());
    } else {
      __builtin_prefetch(&record->placed);
      __builtin_prefetch(&record->walk_mark);
    }
  };
  load(RecordHint(placed, material_id));
  if (placed->definition->proxy) return;
  for (Entity const* child : placed->children) {
    Placed const* inner = PlacedHint(child);
    if (!inner) continue;
    int const own = static_cast<Instance const*>(child)->material_id;
    load(RecordHint(inner, own != -1 ? own : material_id));
  }
}

// The whole model from its top-level slots, as from scratch.
void WalkModel(std::shared_ptr<Definition> const& root) {
  // Every definition the walk can place is in the registry (the root
  // aside, which it refuses), so clearing the registry's records clears
  // every record the walk fills.
  cache.Reset();
  cache.registry_generation = SketchupManager::RegistryGeneration();
  size_t with_geometry = 0;
  bool const sizing_pass = 2 * ForgetDefinitionsPlacements(with_geometry) > with_geometry;

  cache.root = root.get();
  if (root) cache.top_ids = root->child_ids;
  for (auto const& entry : SketchupManager::Definitions()) {
    Definition const* definition = entry.second.get();
    if (!definition) {
      cache.prints.push_back({nullptr, nullptr, nullptr, {}});
      continue;
    }
    cache.prints.push_back({definition, definition->mesh, definition->proxy.get(), definition->child_ids});
  }

  // The top-level entities. Lookups and instances are scattered in
  // memory; loading a few ahead overlaps their cache misses.
  constexpr size_t kAhead = 16;
  const size_t n = cache.top_ids.size();
  cache.slots.assign(n, Slot());
  // Only the index is read here: the entities themselves are loaded a
  // few slots ahead of their walk, below.
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) SketchupManager::PrefetchEntity(cache.top_ids[k + kAhead]);
    cache.slots[k].entity = SketchupManager::FindEntity(cache.top_ids[k]);
  }
  if (sizing_pass) {
    Sizing sizing;
    for (size_t k = 0; k < n; ++k) {
      if (k + kAhead < n && cache.slots[k + kAhead].entity) {
        char const* ahead = reinterpret_cast<char const*>(cache.slots[k + kAhead].entity);
        for (size_t line = 0; line < sizeof(Instance); line += 64) __builtin_prefetch(ahead + line);
        __builtin_prefetch(ahead + sizeof(Instance) - 1);
      }
      Entity* entity = cache.slots[k].entity;
      sizing.slot = static_cast<uint32_t>(k);
      if (entity && entity->IsInstance()) SizeVisit(sizing, *entity, static_cast<Instance*>(entity)->material_id);
    }
    cache.placed_lists.reserve(sizing.placed);
    for (size_t p = 0; p < cache.placed_used; ++p)
      cache.placed_pool[p]->slots.reserve(cache.placed_pool[p]->sized_slots);
    cache.record_lists.reserve(sizing.placements);
  }
  // Each slot's walk, in order. The instance is loaded kAhead slots
  // before its walk; then, once it is in, the record it will most likely
  // fill; then, once that is in, the ends of the record's arrays.
  constexpr size_t kRecordAhead = 6, kArraysAhead = 2;
  Walk walk;
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n && cache.slots[k + kAhead].entity) {
      char const* ahead = reinterpret_cast<char const*>(cache.slots[k + kAhead].entity);
      for (size_t line = 0; line < sizeof(Instance); line += 64) __builtin_prefetch(ahead + line);
      __builtin_prefetch(ahead + sizeof(Instance) - 1);
    }
    if (k + kRecordAhead < n) PrefetchRecords(cache.slots[k + kRecordAhead].entity, false);
    if (k + kArraysAhead < n) PrefetchRecords(cache.slots[k + kArraysAhead].entity, true);
    Entity* entity = cache.slots[k].entity;
    if (!entity) continue;
    if (!entity->IsInstance()) {
      cache.slots[k].entity = nullptr;
      continue;
    }
    Instance& instance = static_cast<Instance&>(*entity);
    Instance::ApplyState& state = StateOf(instance);
    if (state.top_slot == kNoSlot) {
      state.top_slot = static_cast<uint32_t>(k);
    } else {
      cache.more_slots[&instance].push_back(static_cast<uint32_t>(k));
    }
    ClearWalk(walk);
    WalkSlot(walk, static_cast<uint32_t>(k));
  }
  cache.lists_after_walk = cache.placed_lists.size() + cache.record_lists.size();
  cache.registry_generation = SketchupManager::RegistryGeneration();
  cache.destroyed_records = MeshMaterialMap::DestroyedCount();
  cache.valid = true;
}

// False when anything the last full walk read has changed since, other
// than the state of the instances marked as changed.
bool WalkStillValid(std::shared_ptr<Definition> const& root) {
  if (!cache.valid || model_changed) return false;
  if (cache.registry_generation != SketchupManager::RegistryGeneration()) return false;
  if (cache.destroyed_records != MeshMaterialMap::DestroyedCount()) return false;
  if (root.get() != cache.root) return false;
  if (root ? root->child_ids != cache.top_ids : !cache.top_ids.empty()) return false;
  SketchupManager::DefinitionMap const& definitions = SketchupManager::Definitions();
  if (definitions.size() != cache.prints.size()) return false;
  // The definitions are scattered in memory: each is loaded a few ahead,
  // at the address the prints hold (only a hint: the print may name one
  // that is gone, so nothing is read through it).
  constexpr size_t kAhead = 6;
  std::vector<DefinitionPrint> const& prints = cache.prints;
  auto print = prints.begin();
  for (auto const& entry : definitions) {
    const size_t d = static_cast<size_t>(print - prints.begin());
    if (d + kAhead < prints.size()) {
      char const* bytes = reinterpret_cast<char const*>(prints[d + kAhead].definition);
      for (size_t line = 0; line < sizeof(Definition); line += 64) __builtin_prefetch(bytes + line);
    }
    Definition const* definition = entry.second.get();
    if (definition != print->definition) return false;
    if (definition && (definition->mesh != print->mesh || definition->proxy.get() != print->proxy ||
                       definition->child_ids != print->child_ids))
      return false;
    ++print;
  }
  return true;
}

// The first position in [first, last) of `slots` (ascending) that is not
// below `slot`. A record's placements are spread fairly evenly over the
// slots, so the search starts where an even spread puts it and gallops
// from there: the array is mostly not in cache, and a binary search from
// the middle would wait for a new line at almost every step.
size_t SlotGuess(std::vector<uint32_t> const& slots, size_t first, size_t last, uint32_t slot) {
  const uint64_t span = slots[last - 1] - slots[first];
  return first + static_cast<size_t>(uint64_t{slot - slots[first]} * (last - 1 - first) / span);
}

size_t SlotBound(std::vector<uint32_t> const& slots, size_t first, size_t last, uint32_t slot) {
  if (first == last || slots[first] >= slot) return first;
  if (slots[last - 1] < slot) return last;
  // From here slots[first] < slot <= slots[last - 1], and each loop keeps
  // slots[lo] < slot <= slots[hi].
  const size_t guess = SlotGuess(slots, first, last, slot);
  size_t lo = first, hi = last - 1;
  if (slots[guess] < slot) {
    lo = guess;
    for (size_t step = 1;; step *= 2) {
      if (hi - lo <= step) break;
      if (slots[lo + step] >= slot) {
        hi = lo + step;
        break;
      }
      lo += step;
    }
  } else {
    hi = guess;
    for (size_t step = 1;; step *= 2) {
      if (hi - lo <= step) break;
      if (slots[hi - step] < slot) {
        lo = hi - step;
        break;
      }
      hi -= step;
    }
  }
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (slots[mid] < slot ? lo : hi) = mid;
  }
  return hi;
}

// Replaces each re-walked slot's run of matrices in one record by its new
// run (its chain of runs, in ascending slot order), and forgets the new runs.
void Splice(MeshMaterialMap& record) {
  std::vector<uint32_t>& slots = record.slots;
  std::vector<Matrix<float>>& matrices = record.placed;
  static std::vector<MeshMaterialMap::Run> runs;  // reused: one thread
  runs.clear();
  if (record.run_walk == run_walk)
    for (uint32_t at = record.first_run; at != kNoRun; at = run_links[at].next) runs.push_back(run_links[at].run);
  record.run_walk = 0;  // spliced: none left
  if (runs.empty()) return;
  Matrix<float> const* fresh = run_matrices.data();
  // The old runs' places; when every run keeps its length, overwrite in
  // place.
  static std::vector<std::pair<size_t, size_t>> ranges;  // reused: one thread
  ranges.clear();
  bool same_lengths = true;
  size_t from = 0;
  const size_t n = slots.size();
  for (MeshMaterialMap::Run const& run : runs) {
    const size_t lo = SlotBound(slots, from, n, run.slot);
    size_t hi = lo;
    while (hi < n && slots[hi] == run.slot) ++hi;  // a slot places a few matrices in one record
    ranges.emplace_back(lo, hi);
    if (hi - lo != run.count) same_lengths = false;
    from = hi;
  }
  if (same_lengths) {
    for (size_t r = 0; r < runs.size(); ++r) {
      if (runs[r].count == 0) continue;
      Matrix<float>* at = matrices.data() + ranges[r].first;
      const size_t bytes = runs[r].count * sizeof(Matrix<float>);
      if (std::memcmp(at, fresh + runs[r].begin, bytes) == 0) continue;
      std::memcpy(at, fresh + runs[r].begin, bytes);
      record.matrices_changed = true;
    }
  } else {
    // In place: the old matrices between two runs (segment j, after run
    // j - 1) move by the growth of the runs before them, and only those
    // that move are copied. A segment moving right lands on the old place
    // of the ones after it, which therefore move first; one moving left
    // lands only on places already vacated. Then the new runs go into the
    // gaps.
    const size_t runs_count = runs.size();
    static std::vector<ptrdiff_t> shift;  // of segment j; one thread
    shift.assign(runs_count + 1, 0);
    for (size_t r = 0; r < runs_count; ++r)
      shift[r + 1] =
          shift[r] + static_cast<ptrdiff_t>(runs[r].count) - static_cast<ptrdiff_t>(ranges[r].second - ranges[r].first);
    const size_t total = static_cast<size_t>(static_cast<ptrdiff_t>(n) + shift[runs_count]);
    if (total > n) {
      matrices.resize(total);
      slots.resize(total);
    }
    auto move = [&](size_t j) {
      if (shift[j] == 0) return;
      const size_t begin = ranges[j - 1].second, end = j < runs_count ? ranges[j].first : n;
      if (begin == end) return;
      const size_t to = static_cast<size_t>(static_cast<ptrdiff_t>(begin) + shift[j]);
      std::memmove(matrices.data() + to, matrices.data() + begin, (end - begin) * sizeof(Matrix<float>));
      std::memmove(slots.data() + to, slots.data() + begin, (end - begin) * sizeof(uint32_t));
    };
    size_t pending = 1;  // segments [pending, j) move right and wait for j
    for (size_t j = 1; j <= runs_count; ++j) {
      if (shift[j] > 0) continue;
      move(j);
      for (size_t q = j; q-- > pending;) move(q);
      pending = j + 1;
    }
    for (size_t q = runs_count + 1; q-- > pending;) move(q);
    for (size_t r = 0; r < runs_count; ++r) {
      const size_t to = static_cast<size_t>(static_cast<ptrdiff_t>(ranges[r].first) + shift[r]);
      std::copy(fresh + runs[r].begin, fresh + runs[r].begin + runs[r].count, matrices.begin() + to);
      std::fill(slots.begin() + to, slots.begin() + to + runs[r].count, runs[r].slot);
    }
    if (total < n) {
      matrices.resize(total);
      slots.resize(total);
    }
    record.matrices_changed = true;
  }
}

// One re-walked slot's new run for a record, at the end of the re-walk's
// runs.
void AddRun(MeshMaterialMap& record, uint32_t slot, std::vector<Matrix<float>> const& fresh,
            std::vector<MeshMaterialMap*>& touched) {
  const uint32_t at = static_cast<uint32_t>(run_links.size());
  run_links.push_back(
      {{slot, static_cast<uint32_t>(run_matrices.size()), static_cast<uint32_t>(fresh.size())}, kNoRun});
  run_matrices.insert(run_matrices.end(), fresh.begin(), fresh.end());
  if (record.run_walk != run_walk) {
    record.run_walk = run_walk;
    record.first_run = at;
    touched.push_back(&record);
    if (record.group_pin == 0) touched_unwired = true;
  } else {
    run_links[record.last_run].next = at;
  }
  record.last_run = at;
}

// After a re-walk of `slot`: its old records that it no longer places
// into (of those the walk could place, all without a filter) get an empty
// run, and the slot's record list becomes what it places into now. The
// list is rewritten in place when it does not grow, and is left alone
// when it does not change.
void FileRecords(Walk const& walk, Slot& slot, std::vector<MeshMaterialMap*>& touched) {
  static const std::vector<Matrix<float>> none;
  static std::vector<MeshMaterialMap*> kept;
  kept.clear();
  std::vector<MeshMaterialMap*> const& placed = walk.records;
  size_t found = 0;  // entries of `placed` already listed
  bool dropped = false;
  for (uint32_t r = slot.records_begin; r < slot.records_end; ++r) {
    MeshMaterialMap* record = cache.record_lists[r];
    if (std::find(placed.begin(), placed.end(), record) != placed.end()) {
      ++found;
      kept.push_back(record);
      continue;
    }
    std::vector<Definition const*> const* only = walk.only;
    if (!only || std::find(only->begin(), only->end(), record->owner_definition) != only->end()) {
      AddRun(*record, walk.slot, none, touched);
      dropped = true;
      continue;
    }
    kept.push_back(record);
  }
  if (!dropped && found == placed.size()) return;
  for (MeshMaterialMap* record : placed)
    if (std::find(kept.begin(), kept.end(), record) == kept.end()) kept.push_back(record);
  if (kept.size() <= slot.records_end - slot.records_begin) {
    std::copy(kept.begin(), kept.end(), cache.record_lists.begin() + slot.records_begin);
    slot.records_end = slot.records_begin + static_cast<uint32_t>(kept.size());
  } else {
    slot.records_begin = static_cast<uint32_t>(cache.record_lists.size());
    // (Appended one by one: the full walk's WalkSlot stays the one place
    // that inserts a range into the lists.)
    for (MeshMaterialMap* record : kept) cache.record_lists.push_back(record);
    slot.records_end = static_cast<uint32_t>(cache.record_lists.size());
  }
}

// Re-walked slots whose lists grew leave their old lists behind; past a
// point the lists are copied together again.
void CompactLists() {
  if (cache.placed_lists.size() + cache.record_lists.size() <= 2 * cache.lists_after_walk + 4096) return;
  std::vector<Placed*> placed;
  std::vector<MeshMaterialMap*> records;
  placed.reserve(cache.lists_after_walk);
  records.reserve(cache.lists_after_walk);
  for (Slot& slot : cache.slots) {
    const uint32_t placed_begin = static_cast<uint32_t>(placed.size());
    for (uint32_t p = slot.placed_begin; p < slot.placed_end; ++p) placed.push_back(cache.placed_lists[p]);
    slot.placed_begin = placed_begin;
    slot.placed_end = static_cast<uint32_t>(placed.size());
    const uint32_t records_begin = static_cast<uint32_t>(records.size());
    for (uint32_t r = slot.records_begin; r < slot.records_end; ++r) records.push_back(cache.record_lists[r]);
    slot.records_begin = records_begin;
    slot.records_end = static_cast<uint32_t>(records.size());
  }
  cache.placed_lists.swap(placed);
  cache.record_lists.swap(records);
  cache.lists_after_walk = cache.placed_lists.size() + cache.record_lists.size();
}

// Loads a changed instance and its shared count ahead of their use: a weak
// pointer holds its count's address as its second word (in the standard
// libraries this builds with). Only a hint: a prefetch never faults,
// whatever the address.
void PrefetchChanged(ChangedInstance const& changed) {
  static_assert(sizeof(changed.weak) == 2 * sizeof(void const*), "a weak pointer is two addresses");
  void const* words[2];
  std::memcpy(static_cast<void*>(words), static_cast<void const*>(&changed.weak), sizeof words);
  __builtin_prefetch(words[1]);
  __builtin_prefetch(changed.instance);
  __builtin_prefetch(changed.state);
}

// Re-walks the slots that reach the changed instances.
void WalkChanges() {
  CompactLists();
  ++run_walk;
  run_links.clear();
  run_matrices.clear();
  // The slots: an instance's own top-level slots, and every slot that
  // placed a definition listing it.
  // The buffers outlive the call: a re-application after a small edit
  // should not pay for allocating them again.
  static std::vector<uint64_t> marked;  // a bit per slot
  static std::vector<uint32_t> dirty;
  // Why each slot is walked again: its own top-level instance changed (it
  // all may differ), or an instance nested in it did. Then only the
  // records of the definitions that instance placed before or places now
  // can differ in that slot, and the others keep their runs: a part inside
  // an assembly placed a thousand times does not respill every record of
  // the assembly.
  constexpr uint32_t kNoCause = UINT32_MAX, kWholeSlot = UINT32_MAX - 1;
  static std::vector<uint32_t> cause;                        // per slot: kNoCause, kWholeSlot or a nested change
  static std::vector<std::vector<Definition const*>> reach;  // per nested change: the definitions it places
  static std::vector<uint64_t> reach_mark;                   // and the Walk::only_mark of a re-walk for it
  // Only the last call's entries are reset: the slots are as many as the
  // model's top-level entities, the dirty ones a handful.
  const size_t slot_count = cache.slots.size();
  if (cause.size() != slot_count) {
    marked.assign((slot_count + 63) / 64, 0);
    cause.assign(slot_count, kNoCause);
  } else {
    for (uint32_t k : dirty) {
      marked[k / 64] = 0;
      cause[k] = kNoCause;
    }
  }
  dirty.clear();
  size_t nested = 0;
  auto mark = [&](uint32_t k, uint32_t why) {
    if (k >= slot_count) return;
    uint64_t& word = marked[k / 64];
    const uint64_t bit = uint64_t(1) << (k % 64);
    if (!(word & bit)) {
      word |= bit;
      dirty.push_back(k);
      cause[k] = why;
    } else if (cause[k] != why) {
      cause[k] = kWholeSlot;  // two causes: the plain re-walk
    }
  };
  auto mark_placing = [&](Definition const* parent, uint32_t why) {
    // A parent is a definition this epoch placed (so one still registered).
    if (parent->apply_epoch != cache.epoch) return;
    for (uint32_t k : static_cast<Placed const*>(parent->apply_placed)->slots) mark(k, why);
  };
  // The definitions a placement of `from` places, itself included. Each
  // call descends on its own: a definition met by an earlier call (the
  // same one, before) may place other definitions now.
  auto add_reach = [&](std::vector<Definition const*>& defs, Placed* from) {
    static std::vector<Placed*> stack;
    static std::vector<Placed*> seen;
    stack.clear();
    seen.clear();
    if (from) stack.push_back(from);
    while (!stack.empty()) {
      Placed* placed = stack.back();
      stack.pop_back();
      if (std::find(seen.begin(), seen.end(), placed) != seen.end()) continue;
      seen.push_back(placed);
      if (std::find(defs.begin(), defs.end(), placed->definition) == defs.end()) defs.push_back(placed->definition);
      for (Entity* child : placed->children)
        if (child->IsInstance())
          if (Placed* inner = PlacedOf(static_cast<Instance&>(*child))) stack.push_back(inner);
    }
  };
  // The changed instances are scattered over the heap: each, and its
  // count, are loaded a few ahead. Nothing here drops an instance, so one
  // whose count is not zero stays alive without taking a pointer to it.
  // What a nested change reaches is taken in two halves: what it placed
  // before while every changed instance still resolves as the last walk
  // did, then what it places now once all of them resolve anew. Taken one
  // instance at a time, a change listed before another one nested under
  // it would miss that one's old or new definition.
  struct Change {
    Instance* instance;
    Placed* before;  // what it placed at the last walk, or null
    uint32_t why;    // its entry in `reach`, kNoCause for none
  };
  static std::vector<Change> changes;
  changes.clear();
  constexpr size_t kChangedAhead = 6;
  for (size_t c = 0; c < changed_instances.size(); ++c) {
    if (c + kChangedAhead < changed_instances.size()) PrefetchChanged(changed_instances[c + kChangedAhead]);
    Instance* instance = changed_instances[c].weak.expired() ? nullptr : changed_instances[c].instance;
    // An instance the walk never met is in no slot's way.
    if (!instance || instance->apply.epoch != cache.epoch) continue;
    Instance::ApplyState const& state = instance->apply;
    Placed* before = state.resolved ? static_cast<Placed*>(const_cast<void*>(state.placed)) : nullptr;
    changes.push_back({instance, before, kNoCause});
  }
  // What each nested change placed before.
  for (Change& change : changes) {
    if (!change.instance->apply.parent && cache.more_parents.find(change.instance) == cache.more_parents.end())
      continue;
    if (reach.size() <= nested) {
      reach.emplace_back();
      reach_mark.push_back(0);
    }
    reach[nested].clear();
    add_reach(reach[nested], change.before);
    change.why = static_cast<uint32_t>(nested++);
  }
  // The registry is as the walk read it, so the same definition id still
  // names the same placed definition (a move, a hide or a new material
  // keep it): no lookup again.
  for (Change const& change : changes) {
    Instance::ApplyState& state = change.instance->apply;
    if (!change.before || change.before->definition->id != change.instance->definition_id) state.resolved = false;
  }
  // What each places now, and the slots to walk again.
  for (Change const& change : changes) {
    Instance* instance = change.instance;
    Instance::ApplyState const& state = instance->apply;
    if (state.top_slot != kNoSlot) mark(state.top_slot, kWholeSlot);
    auto slots = cache.more_slots.find(instance);
    if (slots != cache.more_slots.end())
      for (uint32_t k : slots->second) mark(k, kWholeSlot);
    if (change.why == kNoCause) continue;
    add_reach(reach[change.why], PlacedOf(*instance));
    reach_mark[change.why] = ++reach_marks;
    if (state.parent) mark_placing(state.parent, change.why);
    auto parents = cache.more_parents.find(instance);
    if (parents != cache.more_parents.end())
      for (Definition const* parent : parents->second) mark_placing(parent, change.why);
  }
  if (dirty.empty()) return;
  // In slot order. Past a few, a pass over the marks is cheaper than a
  // sort (a nested change marks every slot that places its parent).
  if (dirty.size() < 64) {
    std::sort(dirty.begin(), dirty.end());
  } else {
    const size_t count = dirty.size();
    dirty.clear();
    for (size_t w = 0; w < marked.size() && dirty.size() < count; ++w) {
      for (uint64_t word = marked[w]; word; word &= word - 1)
        dirty.push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(word))));
    }
  }

  // Each slot again (for a nested change, only the placements that lead to
  // the records it can change); its old records that may differ get an
  // empty run unless it placed into them again.
  std::vector<MeshMaterialMap*>& touched = touched_records;
  static Walk walk;  // its per-record matrix buffers are kept for the next re-walk
  // The slots are scattered over the model: loading a few ahead overlaps
  // the cache misses of their instances.
  // The slot itself is loaded kSlotAhead slots before its walk, then,
  // once it is in, its instance and lists kAhead slots before, then the
  // records on the list.
  constexpr size_t kRecordsAhead = 2, kAhead = 5, kSlotAhead = 10;
  for (size_t i = 0; i < dirty.size(); ++i) {
    if (i + kSlotAhead < dirty.size()) __builtin_prefetch(&cache.slots[dirty[i + kSlotAhead]]);
    if (i + kAhead < dirty.size()) {
      Slot const& slot = cache.slots[dirty[i + kAhead]];
      if (Entity const* ahead = slot.entity) {
        char const* bytes = reinterpret_cast<char const*>(ahead);
        for (size_t line = 0; line < sizeof(Instance); line += 64) __builtin_prefetch(bytes + line);
      }
      __builtin_prefetch(cache.placed_lists.data() + slot.placed_begin);
      __builtin_prefetch(cache.record_lists.data() + slot.records_begin);
    }
    // The records it placed into last time, which it mostly places into
    // again, once their list is in.
    if (i + kRecordsAhead < dirty.size()) {
      Slot const& slot = cache.slots[dirty[i + kRecordsAhead]];
      const uint32_t end = std::min(slot.records_end, slot.records_begin + 8);
      for (uint32_t r = slot.records_begin; r < end; ++r) {
        char const* bytes = reinterpret_cast<char const*>(cache.record_lists[r]);
        for (size_t line = 0; line < sizeof(MeshMaterialMap); line += 64) __builtin_prefetch(bytes + line);
      }
    }
    const uint32_t k = dirty[i];
    // A slot whose last walk refused a nesting is walked whole: the refusal
    // may lie off the way to the change.
    bool const whole = cause[k] == kWholeSlot || (!cache.refusals.empty() && cache.refusals.count(k));
    ClearWalk(walk);
    walk.only = whole ? nullptr : &reach[cause[k]];
    walk.only_mark = whole ? 0 : reach_mark[cause[k]];
    RewalkSlot(walk, k);
    if (walk.whole_again) {
      ClearWalk(walk);
      walk.only = nullptr;
      RewalkSlot(walk, k);
    }
    for (size_t r = 0; r < walk.records.size(); ++r) AddRun(*walk.records[r], k, walk.matrices[r], touched);
    FileRecords(walk, cache.slots[k], touched);
  }
  walk.only = nullptr;
}

// Reads back the placements that only the scatters hold, of the records a
// re-walk touched or (`all`) of every record; false when one scatter no
// longer holds them as written (its array changed length), and only a full
// walk can tell them again.
bool TakeBackPlacements(bool all) {
  if (MeshMaterialMap::HeldByEngineCount() == 0) return true;
  bool held = true;
  if (!all) {
    for (MeshMaterialMap* record : touched_records) held = record->TakeBackPlacements() && held;
    return held;
  }
  for (auto const& entry : SketchupManager::Definitions()) {
    if (!entry.second) continue;
    for (auto const& record : entry.second->material_maps)
      if (record.second) held = record.second->TakeBackPlacements() && held;
  }
  return held;
}

// Splices the re-walked runs into the records that have them (each
// record's runs are in slot order: the slots were walked in order). A
// re-application that writes only those records splices each just before
// its write instead, while it is in cache.
void SpliceTouched() {
  for (MeshMaterialMap* record : touched_records) Splice(*record);
}

// Drops the instances that the walk did not reach and that no definition
// lists as a child. Only a full walk can have changed the answer (every
// structural change forces one), and when it reached every registered
// instance there is nothing to drop.
void CollectGarbage() {
  if (cache.reached == SketchupManager::InstanceCount()) return;
  SketchupManager::EntityMap& entities = SketchupManager::Entities();
  std::vector<int> unreached;
  for (auto const& entry : entities) {
    Entity* entity = entry.second.get();
    if (!entity || !entity->IsInstance()) continue;
    Instance::ApplyState const& state = static_cast<Instance*>(entity)->apply;
    if (state.epoch != cache.epoch || !state.reached) unreached.push_back(entry.first);
  }
  if (unreached.empty()) return;

  std::unordered_set<int> listed;
  for (auto const& entry : SketchupManager::Definitions()) {
    if (entry.second) listed.insert(entry.second->child_ids.begin(), entry.second->child_ids.end());
  }
  for (int id : unreached) {
    if (listed.count(id)) continue;
    SketchupManager::DiscardEntity(SketchupManager::GetEntity(id));
    SketchupManager::EraseEntity(id);
  }
  // What was dropped is in no slot's way and no definition's child list:
  // the walk stays valid.
  cache.registry_generation = SketchupManager::RegistryGeneration();
}

// What the full wiring walks, gathered by CountDefinitionMapsAndClear in
// wiring order (definitions in id order, records in material id order):
// the records of the definitions that have geometry in one flat list, so
// that the wiring reads no map node twice and loads records ahead, and
// those definitions with where their records end in it.
struct WiredRecord {
  MeshMaterialMap* record;
  int key;  // its material id
};
std::vector<WiredRecord> wired_records;            // kept between runs: one thread
std::vector<Definition const*> wired_definitions;  // those with geometry
std::vector<size_t> wired_ends;                    // per wired definition

// The number of records of the definitions that have geometry; on the way,
// every record's `matrices` is emptied (ClearDefinitionsMatrices): the walk
// keeps its placements in `placed`. Fills the lists above.
unsigned CountDefinitionMapsAndClear() {
  wired_records.clear();
  wired_definitions.clear();
  wired_ends.clear();
  for (auto const& entry : SketchupManager::Definitions()) {
    Definition* definition = entry.second.get();
    if (!definition) continue;
    bool const counted = definition->HasGeometry();
    for (auto const& record : definition->material_maps) {
      if (!record.second) continue;
      record.second->ClearMatrices();
      if (counted) wired_records.push_back({record.second.get(), record.first});
    }
    if (!counted) continue;
    wired_definitions.push_back(definition);
    wired_ends.push_back(wired_records.size());
  }
  return static_cast<unsigned>(wired_records.size());
}

// Connects group input `pin` unless it already is.
void ConnectInput(ApiNode* group, uint32_t pin, ApiNode* source) {
  if (group->connectedNodeIx(pin) != source) group->connectToIx(pin, source, true, false);
}

// Hands a record's placements to its scatter (GetGeometry writes
// `matrices`; the walk keeps them in `placed`).
ApiNode* WriteRecord(MeshMaterialMap& record, Definition const* definition, uint64_t owner_digest) {
  ++summary.records_written;
  summary.placements_written += record.PlacementCount();
  record.matrices.swap(record.placed);
  record.count = static_cast<int>(record.matrices.size());
  ApiNode* scatter = record.GetGeometry(definition, owner_digest, true);
  record.matrices.swap(record.placed);
  record.count = 0;
  return scatter;
}

// Steps 4 to 7 for a re-application that changed matrices only: false, and
// nothing done, unless the records, the definitions' geometry and slots and
// the materials' engine nodes are all as the last full wiring left them.
template <typename MaterialNodeOf>
bool RewireChangedOnly(ApiNode* group, MaterialNodeOf& material_node) {
  // Is the wiring still as it was?
  if (!wiring.valid || group != wiring.group || MeshMaterialMap::CreatedCount() != wiring.created ||
      MeshMaterialMap::DestroyedCount() != wiring.destroyed)
    return false;
  // The definitions are those the walk read (it is still valid): its
  // prints list them in registry order, in one array, where the registry
  // is a tree. A slot's material is checked once however many slots it
  // fills.
  std::vector<Wiring::OwnerPrint> const& owners = wiring.owners;
  if (owners.size() != cache.prints.size()) return false;
  for (size_t d = 0; d < owners.size(); ++d) {
    if (d + 4 < owners.size() && owners[d + 4].definition) __builtin_prefetch(owners[d + 4].definition);
    Definition const* definition = owners[d].definition;
    if (definition != cache.prints[d].definition) return false;
    if (!definition) continue;
    if (definition->GetMesh() != owners[d].mesh || definition->proxy.get() != owners[d].proxy ||
        definition->material_slots.size() != owners[d].slot_count ||
        definition->slots_version != owners[d].slots_version)
      return false;
  }
  for (auto const& [material, node] : wiring.slot_materials)
    if (material->GetNode() != node) return false;
  for (auto const& [material_id, node] : wiring.material_nodes)
    if (material_node(material_id) != node) return false;
  if (touched_unwired) return false;  // a record would make a node, and an input

  // The group's count and input 0, then the changed records at their
  // inputs, then every input checked against the engine.
  if (group->getInt(Ids::Attr::kInputCount) != static_cast<int32_t>(wiring.n + 1) || group->pinCount() != wiring.n + 1)
    group->set(Ids::Attr::kInputCount, static_cast<int32_t>(wiring.n + 1), true);
  SketchupManager::ApplyRootGeometryLocal();
  // The records' materials are a handful: a short list answers faster
  // than the application's map, which is asked once per material.
  static std::vector<std::pair<int, ApiNode*>> nodes;  // one thread
  nodes.clear();
  auto node_of = [&](int material_id) {
    for (auto const& [id, node] : nodes)
      if (id == material_id) return node;
    nodes.emplace_back(material_id, material_node(material_id));
    return nodes.back().second;
  };
  // The records are scattered in memory: their state and arrays are
  // loaded a few ahead.
  for (size_t i = 0; i < touched_records.size(); ++i) {
    MeshMaterialMap* record = touched_records[i];
    // In three steps, each once the last is in: the record, then the ends
    // of its slots and its runs, then where its first run most likely is.
    if (i + 2 < touched_records.size()) {
      MeshMaterialMap const& ahead = *touched_records[i + 2];
      std::vector<uint32_t> const& slots = ahead.slots;
      if (!slots.empty() && HasRuns(ahead)) {
        const uint32_t slot = run_links[ahead.first_run].run.slot;
        if (slots.front() < slot && slot <= slots.back()) {
          const size_t at = SlotGuess(slots, 0, slots.size(), slot);
          __builtin_prefetch(slots.data() + at);
          __builtin_prefetch(ahead.placed.data() + at);
        }
      }
    }
    if (i + 5 < touched_records.size()) {
      MeshMaterialMap const& ahead = *touched_records[i + 5];
      if (!ahead.slots.empty()) {
        __builtin_prefetch(ahead.slots.data());
        __builtin_prefetch(ahead.slots.data() + ahead.slots.size() - 1);
      }
      __builtin_prefetch(ahead.placed.data());
      __builtin_prefetch(ahead.scatter);
    }
    if (i + 8 < touched_records.size()) {
      char const* bytes = reinterpret_cast<char const*>(touched_records[i + 8]);
      for (size_t line = 0; line < sizeof(MeshMaterialMap); line += 64) __builtin_prefetch(bytes + line);
    }
    Splice(*record);
    record->ClearMatrices();
    if (record->PlacementCount() != 0) record->SetMaterial(node_of(record->key));
    // Its owner is alive: the walk that touched it found it registered,
    // and the registry has not changed since.
    ApiNode* scatter = WriteRecord(*record, record->owner_definition, record->owner_digest);
    if (scatter) wiring.inputs[record->group_pin - 1] = scatter;
  }
  // The materials these records took are checked by later applications
  // too: one that had no node (not mirrored yet) and gets one must rewire
  // them, though the last full pass never looked it up.
  for (auto const& entry : nodes) {
    std::vector<std::pair<int, ApiNode*>>& known = wiring.material_nodes;
    if (std::none_of(known.begin(), known.end(), [&](auto const& k) { return k.first == entry.first; }))
      known.push_back(entry);
  }
  for (uint32_t k = 1; k <= wiring.n; ++k) ConnectInput(group, k, wiring.inputs[k - 1]);
  return true;
}

}  // namespace

void SketchupManager::MarkInstanceChanged(Instance& instance) {
  changed_instances.push_back({instance.weak_from_this(), &instance, &instance.apply});
  // A front end that changes everything between two applications is
  // better served by one full walk than by a list as long as the model.
  if (changed_instances.size() > 4096 && changed_instances.size() > InstanceCount() / 4) MarkModelChanged();
}

void SketchupManager::MarkModelChanged() {
  model_changed = true;
  changed_instances.clear();
}

bool SketchupManager::ApplyGeometryLocal() {
  // The group exists whenever a render target does; without one there is
  // nothing to apply to, and the engine is left untouched.
  VorluxManager::InitGeometryGroup();
  ApiNode* group = VorluxManager::GeometryGroup();
  if (!group) return true;

  // The placements: the whole model when anything beyond the changed
  // instances moved, else only the slots that reach them. The walk keeps
  // them in each record's `placed`; `matrices` is filled only for the write.
  summary = ApplicationSummary();
  std::shared_ptr<Definition> root = GetRoot();
  bool full = !WalkStillValid(root);
  touched_records.clear();
  touched_unwired = false;
  if (full) {
    WalkModel(root);
  } else {
    WalkChanges();
    if (!TakeBackPlacements(false)) {
      touched_records.clear();
      WalkModel(root);
      full = true;
    }
  }
  changed_instances.clear();
  model_changed = false;
  if (!cache.refusals.empty()) {
    NestingRefusal const& refusal = cache.refusals.begin()->second;
    LOG(ERROR) << "Component " << refusal.definition_id
               << (refusal.cycle ? " contains itself" : " is nested too deeply") << "; its placement is skipped";
  }

  // Records of one material share its node: look it up once per application.
  std::unordered_map<int, ApiNode*> material_nodes;
  auto MaterialNode = [&](int material_id) {
    auto [it, inserted] = material_nodes.try_emplace(material_id, nullptr);
    if (inserted) {
      const std::shared_ptr<SuMaterial> material = GetMaterial(material_id);
      it->second = material ? material->GetNode() : nullptr;
    }
    return it->second;
  };

  if (!full && RewireChangedOnly(group, MaterialNode)) {
    VorluxManager::UpdateAndRestart();
    return true;
  }
  // The full wiring writes every record: each needs its placements.
  if (!full && !TakeBackPlacements(true)) {
    touched_records.clear();
    WalkModel(root);
    full = true;
  }
  if (!full) SpliceTouched();

  // Input 0 is the root, 1..n the placement records.
  unsigned const n = CountDefinitionMapsAndClear();
  if (group->getInt(Ids::Attr::kInputCount) != static_cast<int32_t>(n + 1) || group->pinCount() != n + 1)
    group->set(Ids::Attr::kInputCount, static_cast<int32_t>(n + 1), true);
  ApplyRootGeometryLocal();

  // Definitions in id order, records in material id order. A record the
  // walk placed takes the current engine node of its material, as every
  // placement of a full pass would give it.
  wiring = Wiring();
  wiring.inputs.reserve(n);
  uint32_t pin = 1;
  wiring.owners.reserve(Definitions().size());
  // The owners' digests first, all in one pass (their slot lists are
  // mostly not in cache: the pass overlaps their loads).
  static std::vector<uint64_t> owner_digests;  // kept between runs: one thread
  owner_digests.resize(wired_definitions.size());
  MeshMaterialMap::OwnerDigests(wired_definitions.data(), wired_definitions.size(), owner_digests.data());
  size_t owner = 0;
  for (auto& entry : Definitions()) {
    Definition* definition = entry.second.get();
    if (!definition) {
      wiring.owners.push_back({});
      continue;
    }
    wiring.owners.push_back({definition, definition->GetMesh(), definition->proxy.get(),
                             definition->material_slots.size(), definition->slots_version});
    // The definitions with geometry are those the count listed (nothing in
    // between changes a definition); the check keeps the lists in step.
    if (!definition->HasGeometry() || owner >= wired_definitions.size() || wired_definitions[owner] != definition)
      continue;
    const uint64_t owner_digest = owner_digests[owner];
    size_t next = owner == 0 ? 0 : wired_ends[owner - 1];  // in wired_records
    const size_t end = wired_ends[owner++];
    for (auto const& slot : definition->material_slots) {
      SuMaterial const* material = slot.first.get();
      if (!material) continue;
      auto& known = wiring.slot_materials;
      if (std::find_if(known.begin(), known.end(), [&](auto const& e) { return e.first == material; }) == known.end())
        known.emplace_back(material, material->GetNode());
    }
    for (; next < end; ++next) {
      // The records are scattered in memory: each is loaded a few ahead.
      if (next + 4 < wired_records.size()) {
        char const* bytes = reinterpret_cast<char const*>(wired_records[next + 4].record);
        for (size_t line = 0; line < sizeof(MeshMaterialMap); line += 64) __builtin_prefetch(bytes + line);
      }
      MeshMaterialMap* record = wired_records[next].record;
      int const key = wired_records[next].key;
      if (record->PlacementCount() != 0) record->SetMaterial(MaterialNode(key));
      ApiNode* scatter = WriteRecord(*record, definition, owner_digest);
      record->key = key;
      record->owner_digest = owner_digest;
      record->group_pin = scatter ? pin : 0;
      if (!scatter) continue;
      ConnectInput(group, pin++, scatter);
      wiring.inputs.push_back(scatter);
    }
  }

  // Inputs left over from records that made no node.
  for (uint32_t k = pin; k <= n; ++k) {
    ConnectInput(group, k, nullptr);
    wiring.inputs.push_back(nullptr);
  }
  wiring.valid = true;
  wiring.group = group;
  wiring.n = n;
  wiring.created = MeshMaterialMap::CreatedCount();
  wiring.destroyed = MeshMaterialMap::DestroyedCount();
  wiring.material_nodes.assign(material_nodes.begin(), material_nodes.end());

  summary.full = full;
  VorluxManager::UpdateAndRestart();
  if (full) CollectGarbage();
  return true;
}

SketchupManager::ApplicationSummary const& SketchupManager::LastApplication() { return summary; }

bool SketchupManager::ApplyRootGeometryLocal() {
  VorluxManager::InitGeometryGroup();
  ApiNode* group = VorluxManager::GeometryGroup();
  if (!group) return true;

  std::shared_ptr<Definition> root = GetRoot();
  if (!root || !root->HasGeometry()) {
    ConnectInput(group, 0, nullptr);
    return true;
  }
  // The root keeps the identity placement its stream evaluation gave it; it
  // is not in the definition registry, so nothing clears it.
  std::shared_ptr<MeshMaterialMap> record = root->material_maps[-1];
  if (!record) {
    root->AddInstance(Float4x4(), -1);
    record = root->material_maps[-1];
  }
  ConnectInput(group, 0, record ? record->GetGeometry() : nullptr);
  return true;
}

void SketchupManager::FlushGeometryLocal() {
  ClearGeometryStream();
  ClearEditList(true);
  SetActiveEntityId(-1);
  if (std::shared_ptr<Definition> root = GetRoot()) root->ClearGeometry();
  FlushEntities();
  FlushMaterials();
  Definitions().clear();
  SetEditTransform(Float4x4());
  VorluxManager::FlushGeometryGroup();
  // The walk's pointers name definitions that are about to go.
  cache.Reset();
  wiring = Wiring();
  MarkModelChanged();
}

}  // namespace Vorlux
