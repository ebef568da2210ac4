#include "sketchup/sync/change_set.h"

#include <algorithm>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/sync/runs.h"

namespace Vorlux {

void ChangeSet::MarkInstance(Instance& instance, size_t instance_count) {
  marked_instances_.push_back({instance.weak_from_this(), &instance});
  // A front end that changes everything between two applications is
  // better served by one full walk than by a list as long as the model.
  if (marked_instances_.size() > 4096 && marked_instances_.size() > instance_count / 4) MarkModel();
}

void ChangeSet::MarkModel() {
  model_changed_ = true;
  ForgetMarked();
}

void ChangeSet::Clear() {
  ForgetMarked();
  model_changed_ = false;
}

// The instances leave the list with their reasons cleared, so that their
// next change lists them again, and their visibility noted as the one the
// engine now shows (a copying re-walk counts what they placed by it).
void ChangeSet::ForgetMarked() {
  for (Marked const& marked : marked_instances_) {
    if (marked.weak.expired()) continue;
    marked.instance->ClearDirty();
    marked.instance->sync.walked.visible = marked.instance->Visible();
  }
  marked_instances_.clear();
  emptied_slots_.clear();
  changed_children_.clear();
}

namespace {

// After a re-walk of a slot: its old records that it no longer places into
// (of those the walk could place, all without a filter) get an empty run,
// and the slot's record list becomes what it places into now. The list is
// rewritten in place when it does not grow, and is left alone when it does
// not change.
void FileRecords(Structure& structure, Walk const& walk, RunStore& runs, std::vector<MeshMaterialMap*>& touched,
                 bool& unwired, std::vector<MeshMaterialMap*>& kept) {
  static const std::vector<Matrix<float>> none;
  Slot& slot = structure.slots[walk.slot];
  kept.clear();
  std::vector<MeshMaterialMap*> const& placed = walk.records;
  size_t found = 0;  // entries of `placed` already listed
  bool dropped = false;
  for (uint32_t r = slot.records_begin; r < slot.records_end; ++r) {
    MeshMaterialMap* record = structure.record_lists[r];
    std::vector<Definition const*> const* only = walk.only;
    if (std::find(placed.begin(), placed.end(), record) != placed.end()) {
      ++found;
    } else if (!only || std::find(only->begin(), only->end(), record->owner_definition) != only->end()) {
      if (runs.Add(*record, walk.slot, none, touched) && record->sync.group_pin == 0) unwired = true;
      dropped = true;
      continue;
    }
    kept.push_back(record);
  }
  if (!dropped && found == placed.size()) return;
  for (MeshMaterialMap* record : placed)
    if (std::find(kept.begin(), kept.end(), record) == kept.end()) kept.push_back(record);
  std::vector<MeshMaterialMap*>& lists = structure.record_lists;
  if (kept.size() <= slot.records_end - slot.records_begin) {
    std::copy(kept.begin(), kept.end(), lists.begin() + slot.records_begin);
    slot.records_end = slot.records_begin + static_cast<uint32_t>(kept.size());
  } else {
    slot.records_begin = static_cast<uint32_t>(lists.size());
    lists.insert(lists.end(), kept.begin(), kept.end());
    slot.records_end = static_cast<uint32_t>(lists.size());
  }
}

// Loads the slots a few ahead of their re-walk: they are scattered over
// the model. The slot itself kSlotAhead slots before, then, once it is in,
// its instance and lists kAhead before, then the records on its list.
// Measured with the wiring's loads ahead (bench/HISTORY.md, the sync in a folder of its own): without them,
// moving 1 % of the default incremental model costs 2.5-2.8 ns per
// placement instead of 2.2-2.3, hiding 2.8-2.9 instead of 2.6.
void PrefetchDirty(Structure const& structure, std::vector<uint32_t> const& dirty, size_t i) {
  constexpr size_t kRecordsAhead = 2, kAhead = 5, kSlotAhead = 10;
  if (i + kSlotAhead < dirty.size()) __builtin_prefetch(&structure.slots[dirty[i + kSlotAhead]]);
  if (i + kAhead < dirty.size()) {
    Slot const& slot = structure.slots[dirty[i + kAhead]];
    if (Entity const* ahead = slot.entity) {
      char const* bytes = reinterpret_cast<char const*>(ahead);
      for (size_t line = 0; line < sizeof(Instance); line += 64) __builtin_prefetch(bytes + line);
    }
    __builtin_prefetch(structure.placed_lists.data() + slot.placed_begin);
    __builtin_prefetch(structure.record_lists.data() + slot.records_begin);
  }
  if (i + kRecordsAhead < dirty.size()) {
    Slot const& slot = structure.slots[dirty[i + kRecordsAhead]];
    const uint32_t end = std::min(slot.records_end, slot.records_begin + 8);
    for (uint32_t r = slot.records_begin; r < end; ++r) {
      char const* bytes = reinterpret_cast<char const*>(structure.record_lists[r]);
      for (size_t line = 0; line < sizeof(MeshMaterialMap); line += 64) __builtin_prefetch(bytes + line);
    }
  }
}

}  // namespace

void ChangeSet::ResetMarks(size_t slot_count) {
  if (cause_.size() != slot_count) {
    marked_.assign((slot_count + 63) / 64, 0);
    cause_.assign(slot_count, kNoCause);
    kinds_.assign(slot_count, kAnyChange);
  } else {
    for (uint32_t k : dirty_) {
      marked_[k / 64] = 0;
      cause_[k] = kNoCause;
      kinds_[k] = kAnyChange;
    }
  }
  dirty_.clear();
  nested_ = 0;
}

void ChangeSet::MarkSlot(uint32_t k, uint32_t why, Kind kind) {
  if (k >= cause_.size()) return;
  uint64_t& word = marked_[k / 64];
  const uint64_t bit = uint64_t(1) << (k % 64);
  if (!(word & bit)) {
    word |= bit;
    dirty_.push_back(k);
    cause_[k] = why;
    kinds_[k] = kind;
    return;
  }
  if (cause_[k] != why) cause_[k] = kWholeSlot;  // two causes: the plain re-walk
  kinds_[k] = std::min(kinds_[k], kind);
}

// Every slot that placed `parent` (a definition this epoch placed, so one
// still registered).
void ChangeSet::MarkPlacing(Structure const& structure, Definition const* parent, uint32_t why, Kind kind) {
  if (parent->sync.epoch != structure.epoch) return;
  for (uint32_t k : parent->sync.placed->slots) MarkSlot(k, why, kind);
}

// The definitions a placement of `from` places, itself included. Each call
// descends on its own: a definition met by an earlier call (the same one,
// before) may place other definitions now.
void ChangeSet::AddReach(Structure& structure, std::vector<Definition const*>& defs, PlacedDefinition* from) {
  stack_.clear();
  seen_.clear();
  if (from) stack_.push_back(from);
  while (!stack_.empty()) {
    PlacedDefinition* placed = stack_.back();
    stack_.pop_back();
    if (std::find(seen_.begin(), seen_.end(), placed) != seen_.end()) continue;
    seen_.push_back(placed);
    if (std::find(defs.begin(), defs.end(), placed->definition) == defs.end()) defs.push_back(placed->definition);
    for (Entity* child : placed->children)
      if (child->IsInstance())
        if (PlacedDefinition* inner = structure.PlacedOf(static_cast<Instance&>(*child))) stack_.push_back(inner);
  }
}

// What a placement of `placed` places below itself: the definitions of its
// children, and theirs.
void ChangeSet::AddChildrenReach(Structure& structure, std::vector<Definition const*>& defs,
                                 PlacedDefinition const& placed) {
  for (Entity* child : placed.children)
    if (child->IsInstance()) AddReach(structure, defs, structure.PlacedOf(static_cast<Instance&>(*child)));
}

// A fresh entry of reach_ for one nested cause.
uint32_t ChangeSet::NewCause() {
  if (reach_.size() <= nested_) {
    reach_.emplace_back();
    reach_mark_.push_back(0);
  }
  reach_[nested_].clear();
  return static_cast<uint32_t>(nested_++);
}

// A changed child list reaches what its old children placed (taken while
// every changed instance resolves as the last walk did) and what the new
// ones place (MarkChildListSlots, once the list is read again).
void ChangeSet::FindChildListCauses(Structure& structure) {
  std::sort(changed_children_.begin(), changed_children_.end());
  changed_children_.erase(std::unique(changed_children_.begin(), changed_children_.end()), changed_children_.end());
  children_causes_.clear();
  for (PlacedDefinition* placed : changed_children_) {
    const uint32_t why = NewCause();
    AddChildrenReach(structure, reach_[why], *placed);
    children_causes_.push_back(why);
  }
}

void ChangeSet::MarkChildListSlots(Structure& structure, WalkCounters& counters) {
  for (size_t c = 0; c < changed_children_.size(); ++c) {
    PlacedDefinition& placed = *changed_children_[c];
    const uint32_t why = children_causes_[c];
    AddChildrenReach(structure, reach_[why], placed);
    reach_mark_[why] = ++counters.reaches;
    for (uint32_t k : placed.slots) MarkSlot(k, why, kToggles);
  }
  for (uint32_t k : emptied_slots_) MarkSlot(k, kWholeSlot);
}

// The marked instances the last walk met (one it never met is in no slot's
// way), with what each placed then. Nothing here drops an instance, so one
// whose count is not zero stays alive without taking a pointer to it.
void ChangeSet::CollectChanges(Structure const& structure) {
  changes_.clear();
  constexpr size_t kAhead = 6;
  for (size_t c = 0; c < marked_instances_.size(); ++c) {
    if (c + kAhead < marked_instances_.size()) __builtin_prefetch(marked_instances_[c + kAhead].instance);
    Instance* instance = marked_instances_[c].weak.expired() ? nullptr : marked_instances_[c].instance;
    if (!instance || instance->sync.walked.epoch != structure.epoch) continue;
    changes_.push_back({instance, structure.PlacedBefore(*instance), kNoCause});
  }
}

// What a nested change reaches is taken in two halves: what it placed
// before while every changed instance still resolves as the last walk did,
// then what it places now once all of them resolve anew. Taken one
// instance at a time, a change listed before another one nested under it
// would miss that one's old or new definition.
void ChangeSet::FindDirtySlots(Structure& structure, WalkCounters& counters) {
  for (Change& change : changes_) {
    if (!change.instance->sync.walked.parent && structure.more_parents.count(change.instance) == 0) continue;
    change.why = NewCause();
    AddReach(structure, reach_[change.why], change.before);
  }
  moves_mark_ = ++counters.reaches;
  FindChildListCauses(structure);
  // The registry is as the walk read it, so an instance that keeps its
  // definition still names the same placed definition (a move, a hide or a
  // new material): no lookup again.
  for (Change const& change : changes_)
    if (!change.before || (change.instance->DirtyReasons() & Instance::kDefinition))
      change.instance->sync.walked.resolved = false;
  for (PlacedDefinition* placed : changed_children_) {
    placed->old_children = placed->children;  // what a copying re-walk copies from
    placed->old_children_mark = moves_mark_;
    placed->layouts.clear();
    structure.ResolveChildren(*placed);
  }
  bool only_moves = changed_children_.empty() && emptied_slots_.empty();
  for (Change const& change : changes_) {
    Instance* instance = change.instance;
    InstanceSyncMark::Walked const& mark = instance->sync.walked;
    PlacedDefinition* now = structure.PlacedOf(*instance);
    // An instance that keeps its definition and changed only where it is
    // or whether it shows.
    const uint8_t reasons = instance->DirtyReasons();
    Kind kind = kAnyChange;
    if (now && now == change.before && (reasons & ~(Instance::kTransform | Instance::kVisibility)) == 0)
      kind = reasons == Instance::kTransform ? kMoves : kToggles;
    only_moves = only_moves && kind == kMoves;
    if (mark.top_slot != kNoSlot) MarkSlot(mark.top_slot, kWholeSlot, kind);
    auto slots = structure.more_slots.find(instance);
    if (slots != structure.more_slots.end())
      for (uint32_t k : slots->second) MarkSlot(k, kWholeSlot, kind);
    if (change.why == kNoCause) continue;
    AddReach(structure, reach_[change.why], now);
    reach_mark_[change.why] = ++counters.reaches;
    if (mark.parent) MarkPlacing(structure, mark.parent, change.why, kind);
    auto parents = structure.more_parents.find(instance);
    if (parents != structure.more_parents.end())
      for (Definition const* parent : parents->second) MarkPlacing(structure, parent, change.why, kind);
  }
  MarkChildListSlots(structure, counters);
  if (!only_moves) structure.counts_mark = ++counters.reaches;
}

// In slot order. Past a few, a pass over the marks is cheaper than a sort
// (a nested change marks every slot that places its parent).
void ChangeSet::SortDirty() {
  if (dirty_.size() < 64) {
    std::sort(dirty_.begin(), dirty_.end());
    return;
  }
  const size_t count = dirty_.size();
  dirty_.clear();
  for (size_t w = 0; w < marked_.size() && dirty_.size() < count; ++w)
    for (uint64_t word = marked_[w]; word; word &= word - 1)
      dirty_.push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(word))));
}

// Each slot again (for a nested change, only the placements that lead to
// the records it can change); its old records that may differ get an empty
// run unless it placed into them again. A slot whose last walk refused a
// nesting is walked whole: the refusal may lie off the way to the change.
void ChangeSet::RewalkDirty(Structure& structure, WalkCounters& counters, RunStore& runs,
                            std::vector<MeshMaterialMap*>& touched, bool& unwired) {
  if (!walk_) walk_ = std::make_unique<Walk>(structure);
  Walk& walk = *walk_;
  walk.structure = &structure;
  std::vector<MeshMaterialMap*> kept;
  for (size_t i = 0; i < dirty_.size(); ++i) {
    PrefetchDirty(structure, dirty_, i);
    const uint32_t k = dirty_[i];
    bool const refused = !structure.refusals.empty() && structure.refusals.count(k);
    bool const whole = cause_[k] == kWholeSlot || refused;
    walk.Clear();
    // Stepping over what did not change pays only below the top level: a
    // changed top-level instance changes all its slot places (measured:
    // moving or hiding 1 % of a flat model's instances cost 10-40 % more
    // by the moving and copying re-walks than by the plain one).
    Entity const* top = structure.slots[k].entity;
    bool const nested = !top || static_cast<Instance const*>(top)->DirtyReasons() == 0;
    if (nested && !refused && kinds_[k] == kMoves && MoveDirty(walk, counters, k, runs, touched, unwired)) continue;
    if (nested && !refused && kinds_[k] == kToggles && CopyDirty(structure, walk, counters, k, runs, touched, unwired))
      continue;
    walk.Clear();  // what a moving or copying re-walk that gave up gathered
    walk.only = whole ? nullptr : &reach_[cause_[k]];
    walk.only_mark = whole ? 0 : reach_mark_[cause_[k]];
    RewalkSlot(walk, counters, k);
    if (walk.whole_again) {
      walk.Clear();
      walk.only = nullptr;
      RewalkSlot(walk, counters, k);
    }
    for (size_t r = 0; r < walk.records.size(); ++r)
      if (runs.Add(*walk.records[r], k, walk.matrices[r], touched) && walk.records[r]->sync.group_pin == 0)
        unwired = true;
    FileRecords(structure, walk, runs, touched, unwired, kept);
  }
  walk.only = nullptr;
}

// A slot whose only changes are moved instances: its matrices below them
// are written where they are, no run made. Every definition is the moving
// re-walk's to place (walk.only null), under one mark for the application.
bool ChangeSet::MoveDirty(Walk& walk, WalkCounters& counters, uint32_t k, RunStore& runs,
                          std::vector<MeshMaterialMap*>& touched, bool& unwired) {
  walk.only = nullptr;
  walk.only_mark = moves_mark_;
  bool const moved = MoveSlot(walk, counters, k);
  walk.only_mark = 0;
  if (!moved) return false;
  for (Walk::Move const& move : walk.moves) {
    move.record->placed[move.at] = move.matrix;
    move.record->matrices_changed = true;
    if (runs.Touch(*move.record, touched) && move.record->sync.group_pin == 0) unwired = true;
  }
  return true;
}

// A slot whose changes are moves, visibility toggles and child lists: its
// new runs are the old entries copied, less those of what is hidden or
// dropped now, with what moved, shows or was listed now computed.
bool ChangeSet::CopyDirty(Structure& structure, Walk& walk, WalkCounters& counters, uint32_t k, RunStore& runs,
                          std::vector<MeshMaterialMap*>& touched, bool& unwired) {
  walk.only = nullptr;
  walk.only_mark = moves_mark_;
  bool const copied = CopySlot(walk, counters, k);
  walk.only_mark = 0;
  if (!copied) return false;
  Slot& slot = structure.slots[k];
  std::vector<MeshMaterialMap*>& lists = structure.record_lists;
  bool listed_all = true;
  for (size_t r = 0; r < walk.records.size(); ++r) {
    MeshMaterialMap* record = walk.records[r];
    if (!record->sync.run_changed) continue;
    if (runs.Add(*record, k, walk.matrices[r], touched) && record->sync.group_pin == 0) unwired = true;
    listed_all = listed_all && std::find(lists.begin() + slot.records_begin, lists.begin() + slot.records_end,
                                         record) != lists.begin() + slot.records_end;
  }
  if (listed_all) return true;
  // A record the slot places into for the first time joins its list (a
  // copy: the list may move as it grows).
  std::vector<MeshMaterialMap*> listed(lists.begin() + slot.records_begin, lists.begin() + slot.records_end);
  for (MeshMaterialMap* record : walk.records)
    if (std::find(listed.begin(), listed.end(), record) == listed.end()) listed.push_back(record);
  const uint32_t begin = static_cast<uint32_t>(lists.size());
  lists.insert(lists.end(), listed.begin(), listed.end());
  slot.records_begin = begin;
  slot.records_end = static_cast<uint32_t>(lists.size());
  return true;
}

void ChangeSet::Rewalk(Structure& structure, WalkCounters& counters, RunStore& runs,
                       std::vector<MeshMaterialMap*>& touched, bool& unwired) {
  structure.CompactLists();
  runs.Begin();
  ResetMarks(structure.slots.size());
  CollectChanges(structure);
  FindDirtySlots(structure, counters);
  if (dirty_.empty()) return;
  SortDirty();
  RewalkDirty(structure, counters, runs, touched, unwired);
}

}  // namespace Vorlux
