#pragma once
// The walk's one descent (walk.cpp) and what its passes share: the walk of
// a slot for the full walk, the re-walks and the sizing pass, and the
// moving re-walk of its own file (moving_walk.cpp). A pass gives the
// descent its answers: Enter (false: not into this instance), Follows and
// Refuses (for its definition), Placing and Place (of each placement), its
// Structure and its depth, and kTransforms (whether matrices are computed).
#include <cstddef>
#include <cstdint>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/sync/structure.h"
#include "sketchup/sync/walk.h"

namespace Vorlux {
namespace descent {

// Whether a placement of `placed` places a definition of walk.only (every
// definition when walk.only is null), remembered for the walk's filter.
// The answer may be yes where it is no (a cycle, a nesting past any real
// model: the walk refuses those itself), never the other way round.
bool Reaches(Walk const& walk, PlacedDefinition& placed, size_t depth);
// True for a nesting the walk does not place (a cycle, or deeper than
// kMaxNesting), the first of a slot noted in the walk.
bool RefusesNesting(Walk& walk, PlacedDefinition const& placed);
// Starts the walk of slot `k` under a new walk number.
void StartSlot(Walk& walk, WalkCounters& counters, uint32_t k, bool full);
// The record's entry in walk.records (appended, with an empty buffer for a
// re-walk, when this walk has not used it yet).
size_t RunIndexOf(Walk& walk, MeshMaterialMap* record);
// After a re-walk of slot `k`: the definitions it placed learn the slot,
// and its refusal is kept or forgotten.
void FileRewalk(Walk& walk, uint32_t k);

// The descent, written once. An instance places its definition once per
// local transform (its placements, else its transform), under its own
// material or else the parent placement's, and the definition's children
// follow every one of those placements; a hidden instance without
// placements is reached but places nothing, and a proxy hides the
// definition's children.
template <typename Pass>
void Descend(Pass& pass, Entity& entity, Float4x4 const& parent, int material_id);

// The children of one placement, each in turn. A pass may have its own way
// through them: an overload for it, found by its type (the moving
// re-walk's, moving_walk.cpp).
template <typename Pass>
void DescendChildren(Pass& pass, PlacedDefinition& placed, Float4x4 const& world, int material_id) {
  for (Entity* child : placed.children) Descend(pass, *child, world, material_id);
}

template <typename Pass>
void Descend(Pass& pass, Entity& entity, Float4x4 const& parent, int material_id) {
  if (!entity.IsInstance()) return;
  Instance& instance = static_cast<Instance&>(entity);
  if (!pass.Enter(instance, material_id)) return;
  if (!instance.Visible() && instance.Placements().empty()) return;
  PlacedDefinition* placed = pass.structure().PlacedOf(instance);
  if (!placed || !pass.Follows(*placed) || pass.Refuses(*placed)) return;
  if (instance.MaterialId() != -1) material_id = instance.MaterialId();

  if (Pass::kTransforms) instance.UpdateTransform();
  Float4x4 const* locals = &instance.Transform();
  size_t local_count = 1;
  if (!instance.Placements().empty()) {
    locals = instance.Placements().data();
    local_count = instance.Placements().size();
  }
  pass.Placing(*placed);
  bool const children = !placed->definition->ProxyOf();
  ++placed->on_path;
  ++pass.depth();
  for (size_t k = 0; k < local_count; ++k) {
    const Float4x4 world = Pass::kTransforms ? locals[k] * parent : parent;
    pass.Place(*placed, world, material_id);
    if (children) DescendChildren(pass, *placed, world, material_id);
  }
  --placed->on_path;
  --pass.depth();
}

}  // namespace descent
}  // namespace Vorlux
