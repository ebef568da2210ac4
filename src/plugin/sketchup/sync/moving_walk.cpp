// The moving and copying re-walks (MoveSlot, CopySlot, walk.h).
//
// After a move nothing changes but the matrices below the moved instances:
// every placement keeps its record and its place among the slot's entries
// there. The moving re-walk descends only into placements that hold a
// moved instance, computes the matrices below the moved ones, and steps
// over every other subtree by the entries it makes (counted once per
// definition and inherited material), so that its cost follows the moved
// placements, not the slot's. The copying re-walk goes the same way for
// visibility toggles and changed child lists, whose entries do not keep
// their places: it builds the slot's new runs from the old entries, drops
// those of what is hidden now, copies those of kept children and computes
// those of what moved, shows or is listed now. Either checks that it met
// exactly the entries the last walk left; when not, the slot is walked as
// usual.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/sync/descent.h"
#include "sketchup/sync/splice.h"
#include "sketchup/sync/walk.h"
#include "utils/spaces.h"

namespace Vorlux {

namespace {

using descent::Descend;
using descent::Reaches;

// The record, with its cursor at the start of the slot's entries when this
// walk meets it first.
MeshMaterialMap& Cursored(Walk& walk, MeshMaterialMap& record) {
  RecordSyncMark& mark = record.sync;
  if (mark.cursor_walk != walk.mark) {
    mark.cursor_walk = walk.mark;
    const size_t n = record.slots.size();
    const size_t after = mark.cursor_application == walk.only_mark ? mark.cursor_end : 0;
    mark.cursor_application = walk.only_mark;
    const size_t begin = SlotBound(record.slots, after, n, walk.slot);
    mark.cursor = static_cast<uint32_t>(begin);
    mark.cursor_end = static_cast<uint32_t>(SlotBound(record.slots, begin, n, walk.slot + 1));
    mark.run_changed = false;
    walk.cursored.push_back(&record);
  }
  return record;
}

// Over `count` of the record's entries that did not change: copied into
// its new run when copying.
void Step(Walk& walk, MeshMaterialMap& record, uint32_t count) {
  RecordSyncMark& mark = Cursored(walk, record).sync;
  if (walk.copying) {
    if (mark.cursor + count > mark.cursor_end) {
      walk.move_failed = true;
      return;
    }
    std::vector<Matrix<float>>& run = walk.matrices[descent::RunIndexOf(walk, &record)];
    run.insert(run.end(), record.placed.begin() + mark.cursor, record.placed.begin() + mark.cursor + count);
  }
  mark.cursor += count;
}

// `count` of the record's old entries from `from` on, into its new run
// (copying), the cursor left where it is.
void CopyEntries(Walk& walk, MeshMaterialMap& record, uint32_t from, uint32_t count) {
  RecordSyncMark const& mark = Cursored(walk, record).sync;
  if (from + count > mark.cursor_end) {
    walk.move_failed = true;
    return;
  }
  std::vector<Matrix<float>>& run = walk.matrices[descent::RunIndexOf(walk, &record)];
  run.insert(run.end(), record.placed.begin() + from, record.placed.begin() + from + count);
}

// Past `count` entries that are gone (copying).
void Drop(Walk& walk, MeshMaterialMap& record, uint32_t count) {
  Cursored(walk, record).sync.cursor += count;
  descent::RunIndexOf(walk, &record);
  record.sync.run_changed = true;
}

// A new entry (copying).
void Emit(Walk& walk, MeshMaterialMap& record, Matrix<float> const& matrix) {
  Cursored(walk, record);
  walk.matrices[descent::RunIndexOf(walk, &record)].push_back(matrix);
  record.sync.run_changed = true;
}

bool InFresh(Walk const& walk) { return walk.fresh_depth != SIZE_MAX && walk.depth > walk.fresh_depth; }

// Whether a changed instance lies below a placement of `placed`.
bool HoldsChange(Walk& walk, PlacedDefinition& placed, size_t depth) {
  if (placed.change_mark == walk.only_mark) return placed.holds_change;
  placed.change_mark = walk.only_mark;
  placed.holds_change = true;  // while its children are asked
  bool holds = depth >= kMaxNesting || placed.old_children_mark == walk.only_mark;
  if (!holds && !placed.definition->ProxyOf()) {
    for (Entity* child : placed.children) {
      if (!child->IsInstance()) continue;
      Instance& instance = static_cast<Instance&>(*child);
      PlacedDefinition* inner = instance.DirtyReasons() ? nullptr : walk.structure->PlacedOf(instance);
      if (instance.DirtyReasons() || (inner && HoldsChange(walk, *inner, depth + 1))) {
        holds = true;
        break;
      }
    }
  }
  placed.holds_change = holds;
  return holds;
}

// The record remembers where it was last added, so that adding to the
// same list again finds it at once; when another list's making moved that
// mark, the list is searched (no record is listed twice).
void AddEntries(PlacedDefinition::Entries& into, MeshMaterialMap* record, uint32_t count) {
  uint32_t& at = record->sync.entries_index;
  if (at >= into.counts.size() || into.counts[at].first != record) {
    at = 0;
    while (at < into.counts.size() && into.counts[at].first != record) ++at;
    if (at == into.counts.size()) into.counts.emplace_back(record, 0);
  }
  into.counts[at].second += count;
}

PlacedDefinition::Entries const& EntriesOf(Walk& walk, PlacedDefinition& placed, int material_id, size_t depth);

// What the descent places from `instance` into the records of walk.only's
// definitions: `locals` times `entries` (null: nothing).
PlacedDefinition::Entries const* EntriesBelow(Walk& walk, Instance& instance, int material_id, size_t depth,
                                              uint32_t& locals, bool& known) {
  if (!instance.Visible() && instance.Placements().empty()) return nullptr;
  PlacedDefinition* placed = walk.structure->PlacedOf(instance);
  if (!placed || !Reaches(walk, *placed, 0)) return nullptr;
  if (placed->on_path != 0 || depth >= kMaxNesting) {
    known = false;  // the walk refuses it: a slot that refuses is never moved
    return nullptr;
  }
  if (instance.MaterialId() != -1) material_id = instance.MaterialId();
  locals = instance.Placements().empty() ? 1 : static_cast<uint32_t>(instance.Placements().size());
  PlacedDefinition::Entries const& entries = EntriesOf(walk, *placed, material_id, depth);
  if (!entries.known) known = false;
  return &entries;
}

// The same, added to `into`.
void CountInstance(Walk& walk, Instance& instance, int material_id, PlacedDefinition::Entries& into, size_t depth) {
  uint32_t locals = 0;
  PlacedDefinition::Entries const* entries = EntriesBelow(walk, instance, material_id, depth, locals, into.known);
  if (!entries) return;
  for (auto const& entry : entries->counts) AddEntries(into, entry.first, locals * entry.second);
}

// The entries one placement of `placed` under `material_id` makes.
PlacedDefinition::Entries const& EntriesOf(Walk& walk, PlacedDefinition& placed, int material_id, size_t depth) {
  if (placed.entries_mark != walk.structure->counts_mark) {
    placed.entries_mark = walk.structure->counts_mark;
    placed.entries.clear();
  }
  for (PlacedDefinition::Entries const& known : placed.entries)
    if (known.material_id == material_id) return known;
  PlacedDefinition::Entries fresh{material_id, true, {}};
  Definition const& definition = *placed.definition;
  if (placed.listed && (definition.MeshNode() || definition.ProxyOf())) {
    if (MeshMaterialMap* record = placed.KnownRecord(material_id)) {
      AddEntries(fresh, record, 1);
    } else {
      fresh.known = false;
    }
  }
  if (!definition.ProxyOf()) {
    ++placed.on_path;
    for (Entity* child : placed.children)
      if (child->IsInstance()) CountInstance(walk, static_cast<Instance&>(*child), material_id, fresh, depth + 1);
    --placed.on_path;
  }
  placed.entries.push_back(std::move(fresh));
  return placed.entries.back();
}

// Steps the cursors over what the instance's subtree placed before (and
// places now: nothing in it changed).
void StepOver(Walk& walk, Instance& instance, int material_id) {
  uint32_t locals = 0;
  bool known = true;
  PlacedDefinition::Entries const* entries = EntriesBelow(walk, instance, material_id, walk.depth, locals, known);
  if (!known) walk.move_failed = true;
  if (!entries) return;
  for (auto const& entry : entries->counts) Step(walk, *entry.first, locals * entry.second);
}

// Copying: past the entries a changed instance made at the last walk (its
// subtree holds no other change, so they are what it makes now, counted
// with the visibility the last walk found). False when they cannot be told.
bool DropBefore(Walk& walk, Instance& instance, int material_id, bool was_visible) {
  PlacedDefinition* placed = walk.structure->PlacedOf(instance);
  if (!placed) return true;
  Reaches(walk, *placed, 0);
  if (HoldsChange(walk, *placed, 0) || placed->on_path != 0 || walk.depth >= kMaxNesting) return false;
  if (!was_visible && instance.Placements().empty()) return true;
  if (instance.MaterialId() != -1) material_id = instance.MaterialId();
  const uint32_t locals = instance.Placements().empty() ? 1 : static_cast<uint32_t>(instance.Placements().size());
  PlacedDefinition::Entries const& entries = EntriesOf(walk, *placed, material_id, walk.depth);
  if (!entries.known) return false;
  for (auto const& entry : entries.counts) Drop(walk, *entry.first, locals * entry.second);
  return true;
}

// A placement's matrix, written where the record has it when it differs.
void MovePlacement(Walk& walk, PlacedDefinition& placed, Float4x4 const& world, int material_id) {
  Definition& definition = *placed.definition;
  if (!definition.MeshNode() && !definition.ProxyOf()) return;
  MeshMaterialMap* known = placed.KnownRecord(material_id);
  if (!known) {
    walk.move_failed = true;
    return;
  }
  if (walk.copying) {
    if (InFresh(walk)) {
      Emit(walk, *known, Spaces::PlacementToEngine(world));
    } else {
      Step(walk, *known, 1);
    }
    return;
  }
  MeshMaterialMap& record = Cursored(walk, *known);
  if (record.sync.cursor >= record.sync.cursor_end) {
    walk.move_failed = true;
    return;
  }
  const uint32_t at = record.sync.cursor++;
  Matrix<float> const matrix = Spaces::PlacementToEngine(world);
  if (std::memcmp(&record.placed[at], &matrix, sizeof matrix) != 0) walk.moves.push_back({&record, at, matrix});
}

// The entries of `placed` under `material_id`, with their way through the
// children made: the children that hold a change are descended into, the
// runs of others between them stepped over at once.
size_t PlanOf(Walk& walk, PlacedDefinition& placed, int material_id, size_t depth) {
  EntriesOf(walk, placed, material_id, depth);
  size_t e = 0;
  while (placed.entries[e].material_id != material_id) ++e;
  if (placed.entries[e].plan_mark == walk.only_mark) return e;
  using Step = PlacedDefinition::Entries::Step;
  constexpr uint32_t kNoChild = UINT32_MAX;
  std::vector<Step> plan;
  PlacedDefinition::Entries gap{material_id, true, {}};
  std::vector<std::pair<MeshMaterialMap*, uint32_t>> gaps;
  auto close_gap = [&](uint32_t child) {
    const uint32_t begin = static_cast<uint32_t>(gaps.size());
    gaps.insert(gaps.end(), gap.counts.begin(), gap.counts.end());
    gap.counts.clear();
    plan.push_back({child, begin, static_cast<uint32_t>(gaps.size())});
  };
  for (uint32_t c = 0; c < placed.children.size(); ++c) {
    Entity* child = placed.children[c];
    if (!child->IsInstance()) continue;
    Instance& instance = static_cast<Instance&>(*child);
    PlacedDefinition* inner = instance.DirtyReasons() ? nullptr : walk.structure->PlacedOf(instance);
    if (instance.DirtyReasons() || (inner && HoldsChange(walk, *inner, depth + 1))) {
      close_gap(c);
    } else {
      CountInstance(walk, instance, material_id, gap, depth + 1);
    }
  }
  close_gap(kNoChild);
  PlacedDefinition::Entries& entries = placed.entries[e];
  entries.plan = std::move(plan);
  entries.gap = std::move(gaps);
  entries.plan_mark = walk.only_mark;
  if (!gap.known) entries.known = false;
  return e;
}

// Whether the child would step over as it stood at the last walk: neither
// changed itself nor holding a change.
bool Unchanged(Walk& walk, Entity& child, size_t depth) {
  if (!child.IsInstance()) return true;
  Instance& instance = static_cast<Instance&>(child);
  if (instance.DirtyReasons()) return false;
  PlacedDefinition* inner = walk.structure->PlacedOf(instance);
  return !inner || !HoldsChange(walk, *inner, depth);
}

// Consecutive copied children become one step, and a record's entries
// that follow on in the old list one range: a child replaced among a
// hundred copies two runs per record, not ninety-nine.
void MergeCopies(PlacedDefinition::ListLayout& layout) {
  using Layout = PlacedDefinition::ListLayout;
  std::vector<Layout::Step> steps;
  std::vector<Layout::Range> ranges;
  size_t open = SIZE_MAX;  // the copy step being merged into, in `steps`
  for (Layout::Step const& step : layout.steps) {
    if (step.fresh) {
      steps.push_back(step);
      open = SIZE_MAX;
      continue;
    }
    if (open == SIZE_MAX) {
      open = steps.size();
      steps.push_back({step.child, false, static_cast<uint32_t>(ranges.size()), static_cast<uint32_t>(ranges.size())});
    }
    for (uint32_t r = step.first; r < step.last; ++r) {
      Layout::Range const& range = layout.ranges[r];
      Layout::Range* last = nullptr;  // the record's last range in this step
      for (uint32_t m = steps[open].first; m < ranges.size(); ++m)
        if (ranges[m].record == range.record) last = &ranges[m];
      if (last && last->offset + last->count == range.offset) {
        last->count += range.count;
      } else {
        ranges.push_back(range);
      }
    }
    steps[open].last = static_cast<uint32_t>(ranges.size());
  }
  layout.steps = std::move(steps);
  layout.ranges = std::move(ranges);
}

// How one placement of `placed` (its child list changed) under
// `material_id` makes its new children's entries from its old children's:
// a child on both lists copies its old entries, a new one is walked. Every
// child must be unchanged, so that its old entries are what it makes now.
size_t LayoutOf(Walk& walk, PlacedDefinition& placed, int material_id, size_t depth) {
  for (size_t l = 0; l < placed.layouts.size(); ++l)
    if (placed.layouts[l].material_id == material_id) return l;
  using Layout = PlacedDefinition::ListLayout;
  Layout layout{material_id, true, {}, {}, {}};
  std::vector<std::pair<uint32_t, uint32_t>> old_ranges(placed.old_children.size());
  PlacedDefinition::Entries running{material_id, true, {}};  // the old children's entries so far
  for (size_t j = 0; j < placed.old_children.size() && layout.known; ++j) {
    Entity& child = *placed.old_children[j];
    if (!Unchanged(walk, child, depth + 1)) layout.known = false;
    if (!child.IsInstance() || !layout.known) continue;
    uint32_t locals = 0;
    PlacedDefinition::Entries const* entries =
        EntriesBelow(walk, static_cast<Instance&>(child), material_id, depth + 1, locals, layout.known);
    old_ranges[j].first = static_cast<uint32_t>(layout.ranges.size());
    if (entries) {
      for (auto const& entry : entries->counts) {
        // A record once in `running` (a count list may name one twice).
        auto at = std::find_if(running.counts.begin(), running.counts.end(),
                               [&](auto const& known) { return known.first == entry.first; });
        if (at == running.counts.end()) at = running.counts.insert(running.counts.end(), {entry.first, 0});
        layout.ranges.push_back({entry.first, at->second, locals * entry.second});
        at->second += locals * entry.second;
      }
    }
    old_ranges[j].second = static_cast<uint32_t>(layout.ranges.size());
  }
  // Each new child takes the first old place of it not taken yet, found
  // among the old places sorted by child (lists run to thousands).
  std::vector<std::pair<Entity*, uint32_t>> old_places;
  old_places.reserve(placed.old_children.size());
  for (uint32_t j = 0; j < placed.old_children.size(); ++j) old_places.emplace_back(placed.old_children[j], j);
  std::sort(old_places.begin(), old_places.end());
  std::vector<char> used(placed.old_children.size(), 0);
  for (uint32_t c = 0; c < placed.children.size() && layout.known; ++c) {
    Entity* child = placed.children[c];
    if (!child->IsInstance()) continue;
    if (!Unchanged(walk, *child, depth + 1)) layout.known = false;
    auto at = std::lower_bound(old_places.begin(), old_places.end(), std::make_pair(child, uint32_t{0}));
    while (at != old_places.end() && at->first == child && used[at->second]) ++at;
    if (at == old_places.end() || at->first != child) {
      layout.steps.push_back({c, true, 0, 0});
    } else {
      used[at->second] = 1;
      layout.steps.push_back({c, false, old_ranges[at->second].first, old_ranges[at->second].second});
    }
  }
  layout.totals = std::move(running.counts);
  MergeCopies(layout);
  placed.layouts.push_back(std::move(layout));
  return placed.layouts.size() - 1;
}

// The moving re-walk's pass: into the placements that hold a moved
// instance, and everything below a moved one; over the rest.
struct MovingPass {
  static constexpr bool kTransforms = true;
  Walk& walk;

  Structure& structure() { return *walk.structure; }
  size_t& depth() { return walk.depth; }
  bool Enter(Instance& instance, int material_id) {
    bool const was_visible = walk.structure->MarkOf(instance).visible;
    ++instance.eval_count;
    if (walk.fresh_depth != SIZE_MAX) {
      if (walk.depth > walk.fresh_depth) return true;
      walk.fresh_depth = SIZE_MAX;
    }
    if (instance.DirtyReasons()) {
      if (walk.copying && !DropBefore(walk, instance, material_id, was_visible)) {
        walk.move_failed = true;
        return false;
      }
      walk.fresh_depth = walk.depth;
      return true;  // the descent places what it places now
    }
    if (!instance.Visible() && instance.Placements().empty()) return false;
    PlacedDefinition* placed = walk.structure->PlacedOf(instance);
    if (!placed || !Reaches(walk, *placed, 0)) return false;
    if (HoldsChange(walk, *placed, 0)) return true;
    StepOver(walk, instance, material_id);
    return false;
  }
  bool Follows(PlacedDefinition& placed) { return Reaches(walk, placed, 0); }
  bool Refuses(PlacedDefinition const& placed) { return descent::RefusesNesting(walk, placed); }
  // Moving places what the slot placed before; copying may place more.
  void Placing(PlacedDefinition& placed) {
    if (!walk.copying || placed.walk_mark == walk.mark) return;
    placed.walk_mark = walk.mark;
    walk.placed.push_back(&placed);
  }
  void Place(PlacedDefinition& placed, Float4x4 const& world, int material_id) {
    if (placed.listed) MovePlacement(walk, placed, world, material_id);
  }
};

// Copying, a placement of a definition whose child list changed: its old
// children's entries start at each record's cursor; the new list's are
// copied from them or walked afresh, and the cursors then pass them all.
void CopyChildList(MovingPass& pass, PlacedDefinition& placed, Float4x4 const& world, int material_id) {
  Walk& walk = pass.walk;
  const size_t l = LayoutOf(walk, placed, material_id, walk.depth);
  if (!placed.layouts[l].known) {
    walk.move_failed = true;
    return;
  }
  for (auto const& total : placed.layouts[l].totals) {
    RecordSyncMark& mark = Cursored(walk, *total.first).sync;
    mark.block_start = mark.cursor;
  }
  // By index: a fresh descent may add layouts (of other materials).
  for (size_t s = 0; s < placed.layouts[l].steps.size(); ++s) {
    const PlacedDefinition::ListLayout::Step step = placed.layouts[l].steps[s];
    if (step.fresh) {
      walk.fresh_depth = walk.depth - 1;  // the child is entered at walk.depth
      Descend(pass, *placed.children[step.child], world, material_id);
      walk.fresh_depth = SIZE_MAX;
      continue;
    }
    for (uint32_t r = step.first; r < step.last; ++r) {
      PlacedDefinition::ListLayout::Range const range = placed.layouts[l].ranges[r];
      CopyEntries(walk, *range.record, range.record->sync.block_start + range.offset, range.count);
    }
  }
  for (auto const& total : placed.layouts[l].totals) {
    RecordSyncMark& mark = total.first->sync;
    if (mark.block_start + total.second > mark.cursor_end) walk.move_failed = true;
    mark.cursor = mark.block_start + total.second;
    mark.run_changed = true;
    descent::RunIndexOf(walk, total.first);
  }
}

void DescendChildren(MovingPass& pass, PlacedDefinition& placed, Float4x4 const& world, int material_id) {
  Walk& walk = pass.walk;
  if (InFresh(walk)) {
    for (Entity* child : placed.children) Descend(pass, *child, world, material_id);
    return;
  }
  if (placed.old_children_mark == walk.only_mark) {
    if (!walk.copying) {
      walk.move_failed = true;
      return;
    }
    return CopyChildList(pass, placed, world, material_id);
  }
  const size_t e = PlanOf(walk, placed, material_id, walk.depth);
  if (!placed.entries[e].known) walk.move_failed = true;
  // By index: a descent may add entries (of other materials) and move them.
  for (size_t step = 0; step < placed.entries[e].plan.size(); ++step) {
    const PlacedDefinition::Entries::Step at = placed.entries[e].plan[step];
    for (uint32_t g = at.gap_begin; g < at.gap_end; ++g) {
      auto const& entry = placed.entries[e].gap[g];
      Step(walk, *entry.first, entry.second);
    }
    if (at.child != UINT32_MAX) Descend(pass, *placed.children[at.child], world, material_id);
  }
}

}  // namespace

bool MoveSlot(Walk& walk, WalkCounters& counters, uint32_t k) {
  descent::StartSlot(walk, counters, k, false);
  walk.moves.clear();
  walk.cursored.clear();
  walk.move_failed = false;
  walk.fresh_depth = SIZE_MAX;
  Slot& slot = walk.structure->slots[k];
  if (slot.entity) {
    MovingPass pass{walk};
    Descend(pass, *slot.entity, Float4x4(), static_cast<Instance*>(slot.entity)->MaterialId());
  }
  bool found = !walk.move_failed && !walk.refused;
  for (MeshMaterialMap const* record : walk.cursored)
    if (record->sync.cursor != record->sync.cursor_end) found = false;
  if (!found) walk.moves.clear();
  return found;
}

bool CopySlot(Walk& walk, WalkCounters& counters, uint32_t k) {
  walk.copying = true;
  bool const copied = MoveSlot(walk, counters, k);
  walk.copying = false;
  if (copied) descent::FileRewalk(walk, k);
  return copied;
}

}  // namespace Vorlux
