#include "sketchup/sync/structure.h"

#include <algorithm>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/su_manager.h"

namespace Vorlux {

void Structure::Reset() {
  if (++epoch == 0) ++epoch;  // 0 is every mark's "never"
  valid = false;
  root = nullptr;
  top_ids.clear();
  definitions.clear();
  placed_used = 0;
  slots.clear();
  placed_lists.clear();
  record_lists.clear();
  more_slots.clear();
  more_parents.clear();
  refusals.clear();
  missing_ids.clear();
  reached = 0;
}

void Structure::ResetMark(Instance& instance) {
  instance.sync.walked = InstanceSyncMark::Walked();
  instance.sync.walked.epoch = epoch;
  // First met in this epoch: what it shows now is what this application
  // gives the engine.
  instance.sync.walked.visible = instance.Visible();
  instance.eval_count = 0;
}

void Structure::NoteParent(Instance& child, Definition const* parent) {
  InstanceSyncMark::Walked& mark = MarkOf(child);
  if (!mark.parent) {
    mark.parent = parent;
  } else if (mark.parent != parent) {
    std::vector<Definition const*>& more = more_parents[&child];
    if (std::find(more.begin(), more.end(), parent) == more.end()) more.push_back(parent);
  }
}

// The root is the model itself, placed once by its own stream: an instance
// naming it would pile matrices onto a record no pass clears. A
// definition's children are resolved once per epoch.
PlacedDefinition* Structure::Resolve(Entity* entity) {
  if (!entity || !entity->IsDefinition() || entity == root) return nullptr;
  Definition* definition = static_cast<Definition*>(entity);
  if (definition->sync.epoch == epoch) return definition->sync.placed;
  if (placed_used == placed_pool.size()) placed_pool.push_back(std::make_unique<PlacedDefinition>());
  PlacedDefinition& placed = *placed_pool[placed_used++];
  definition->sync.epoch = epoch;
  definition->sync.placed = &placed;
  placed = PlacedDefinition{definition, std::move(placed.children), std::move(placed.slots), std::move(placed.records)};
  placed.slots.clear();
  placed.records.clear();
  ResolveChildren(placed);
  return &placed;
}

void Structure::ResolveChildren(PlacedDefinition& placed) {
  Definition const* definition = placed.definition;
  placed.children.clear();
  placed.children.reserve(definition->ChildIds().size());
  for (int id : definition->ChildIds()) {
    Entity* child = SketchupManager::FindEntity(id);
    if (!child) {
      missing_ids.insert(id);
      continue;
    }
    placed.children.push_back(child);
    if (child->IsInstance()) NoteParent(static_cast<Instance&>(*child), definition);
  }
}

PlacedDefinition* Structure::ResolveOf(Instance& instance, InstanceSyncMark::Walked& mark) {
  // The registry answers as it did while it has not changed (and it does
  // not change during a walk: `registry_generation` is the one of the
  // walk's start).
  InstanceSyncMark::Lookup& lookup = instance.sync.lookup;
  if (lookup.generation != registry_generation || lookup.id != instance.DefinitionId()) {
    lookup.generation = registry_generation;
    lookup.id = instance.DefinitionId();
    lookup.found = SketchupManager::FindEntity(instance.DefinitionId());
  }
  mark.placed = Resolve(lookup.found);
  mark.resolved = true;
  return mark.placed;
}

PlacedDefinition* Structure::PlacedBefore(Instance const& instance) const {
  InstanceSyncMark::Walked const& mark = instance.sync.walked;
  return mark.epoch == epoch && mark.resolved ? mark.placed : nullptr;
}

void Structure::CompactLists() {
  if (placed_lists.size() + record_lists.size() <= 2 * lists_after_walk + 4096) return;
  std::vector<PlacedDefinition*> placed;
  std::vector<MeshMaterialMap*> records;
  placed.reserve(lists_after_walk);
  records.reserve(lists_after_walk);
  for (Slot& slot : slots) {
    const uint32_t placed_begin = static_cast<uint32_t>(placed.size());
    for (uint32_t p = slot.placed_begin; p < slot.placed_end; ++p) placed.push_back(placed_lists[p]);
    slot.placed_begin = placed_begin;
    slot.placed_end = static_cast<uint32_t>(placed.size());
    const uint32_t records_begin = static_cast<uint32_t>(records.size());
    for (uint32_t r = slot.records_begin; r < slot.records_end; ++r) records.push_back(record_lists[r]);
    slot.records_begin = records_begin;
    slot.records_end = static_cast<uint32_t>(records.size());
  }
  placed_lists.swap(placed);
  record_lists.swap(records);
  lists_after_walk = placed_lists.size() + record_lists.size();
}

}  // namespace Vorlux
