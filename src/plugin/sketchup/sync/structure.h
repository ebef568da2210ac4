#pragma once
// The model's structure as the last full walk read it: which definitions it
// placed from which top-level slot, into which records, and the instances
// listed in more than one place. A re-walk after an edit finds here the
// slots that reach a changed instance.
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/sync/sync_marks.h"

namespace Vorlux {

class ApiNode;
class Definition;
class Entity;
class MeshMaterialMap;
struct Proxy;

// The host forbids a component inside itself and nests far less deeply
// than this; a malformed child list must still not overflow the stack.
constexpr size_t kMaxNesting = 256;
constexpr uint32_t kNoSlot = UINT32_MAX;

// One definition the walk placed.
struct PlacedDefinition {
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
  // The record a placement under `material_id` goes to, when it exists.
  MeshMaterialMap* KnownRecord(int material_id) const {
    for (Record const& entry : records)
      if (entry.material_id == material_id) return entry.record;
    return nullptr;
  }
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
  // The children that lead to one of them, by index (while `leading_mark`
  // is that re-walk's Walk::only_mark).
  uint64_t leading_mark = 0;
  std::vector<uint32_t> leading{};
  // What a moving re-walk (MoveSlot, walk.h) found out: whether a changed
  // instance lies below it (while `change_mark` is that re-walk's
  // Walk::only_mark), and the entries one placement of it makes in each
  // record, per material it inherits (while `entries_mark` is the
  // structure's counts_mark: moves change no count).
  struct Entries {
    int material_id;
    bool known;  // false: it would place into a record that does not exist
    std::vector<std::pair<MeshMaterialMap*, uint32_t>> counts;
    // The way through its children (while `plan_mark` holds): each step steps over
    // gap[gap_begin, gap_end) (what the children before it that hold no
    // change place), then descends into child `child` (kNoChild: the end).
    struct Step {
      uint32_t child, gap_begin, gap_end;
    };
    uint64_t plan_mark = 0;  // the moving re-walk's Walk::only_mark it is for
    std::vector<Step> plan{};
    std::vector<std::pair<MeshMaterialMap*, uint32_t>> gap{};
  };
  // A child list changed since the last walk (while `old_children_mark` is
  // the moving re-walks' Walk::only_mark): the children it had then, and
  // per inherited material how a copying re-walk makes the new list's
  // entries from the old ones (ListLayout, moving_walk.cpp).
  uint64_t old_children_mark = 0;
  std::vector<Entity*> old_children{};
  struct ListLayout {
    int material_id;
    bool known;
    // Each new child in turn: copied (its old entries, ranges[first, last))
    // or walked afresh.
    struct Step {
      uint32_t child;
      bool fresh;
      uint32_t first, last;
    };
    struct Range {
      MeshMaterialMap* record;
      uint32_t offset, count;  // in the old children's entries of one placement
    };
    std::vector<Step> steps;
    std::vector<Range> ranges;
    std::vector<std::pair<MeshMaterialMap*, uint32_t>> totals;  // the old children's entries per record
  };
  std::vector<ListLayout> layouts{};
  uint64_t change_mark = 0;
  bool holds_change = false;
  uint64_t entries_mark = 0;
  std::vector<Entries> entries{};
};

// What one top-level slot's last walk touched, as ranges of the flat lists.
struct Slot {
  Entity* entity = nullptr;                     // the registered entity named by the slot
  uint32_t placed_begin = 0, placed_end = 0;    // Structure::placed_lists
  uint32_t records_begin = 0, records_end = 0;  // Structure::record_lists
};

struct NestingRefusal {
  int definition_id;
  bool cycle;
};

struct Structure {
  bool valid = false;
  uint32_t epoch = 0;  // the marks on instances and definitions belong to this walk
  uint64_t registry_generation = 0;
  uint64_t destroyed_records = 0;
  Definition const* root = nullptr;
  std::vector<int> top_ids;                    // the root's child list
  std::vector<Definition const*> definitions;  // the definition registry, in id order
  // The placed definitions, each named by its definition's sync mark for
  // this epoch; the first `placed_used` are this epoch's, and the rest keep
  // their storage for the next.
  std::vector<std::unique_ptr<PlacedDefinition>> placed_pool;
  size_t placed_used = 0;
  std::vector<Slot> slots;
  std::vector<PlacedDefinition*> placed_lists;
  std::vector<MeshMaterialMap*> record_lists;
  size_t lists_after_walk = 0;  // their length after the full walk
  // Second and later top-level slots, and parents, of the rare instances
  // listed more than once.
  std::unordered_map<Instance const*, std::vector<uint32_t>> more_slots;
  std::unordered_map<Instance const*, std::vector<Definition const*>> more_parents;
  std::map<uint32_t, NestingRefusal> refusals;  // by slot
  // Ids a list the structure read (the top level, a placed definition's
  // children) names without a registered entity, and ids deleted since:
  // registering one of them changes what the walk places.
  std::unordered_set<int> missing_ids;
  size_t reached = 0;  // distinct instances the full walk reached
  // Renewed by every walk and re-walk after which a placement may make
  // other entries than before (anything but a move): the moving re-walk's
  // counts (PlacedDefinition::entries) hold while it does.
  uint64_t counts_mark = 0;

  // Also starts a new epoch: every mark on instances and definitions is
  // stale.
  void Reset();
  // The instance's walk mark for the current epoch (reset when stale). In
  // line, with PlacedOf's first test: the walk asks both at every instance.
  InstanceSyncMark::Walked& MarkOf(Instance& instance) {
    InstanceSyncMark::Walked& mark = instance.sync.walked;
    if (mark.epoch != epoch) ResetMark(instance);
    return mark;
  }
  // The placed definition an instance names, resolved once per epoch; null
  // for none (or the root, which only its own stream places).
  PlacedDefinition* PlacedOf(Instance& instance) {
    InstanceSyncMark::Walked& mark = MarkOf(instance);
    return mark.resolved ? mark.placed : ResolveOf(instance, mark);
  }
  // The placed definition the instance named at the last walk, if any.
  PlacedDefinition* PlacedBefore(Instance const& instance) const;
  // Reads the definition's child list again (it changed since the walk
  // resolved it): its registered children, each noting its parent.
  void ResolveChildren(PlacedDefinition& placed);
  // Re-walked slots whose lists grew leave their old lists behind; past a
  // point the lists are copied together again.
  void CompactLists();

 private:
  void ResetMark(Instance& instance);
  PlacedDefinition* ResolveOf(Instance& instance, InstanceSyncMark::Walked& mark);
  PlacedDefinition* Resolve(Entity* entity);
  void NoteParent(Instance& child, Definition const* parent);
};

}  // namespace Vorlux
