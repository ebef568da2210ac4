#include "sketchup/sync/geometry_sync.h"

#include <glog/logging.h>

#include <algorithm>
#include <tuple>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/su_manager.h"
#include "sketchup/sync/unreached.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {

// Never destroyed: mirror objects that outlive the managers (static
// destruction at exit) may still tell it of their changes.
GeometrySync& GeometrySync::Get() {
  static GeometrySync* const sync = new GeometrySync();
  return *sync;
}

void GeometrySync::MarkInstanceChanged(Instance& instance) {
  changes_.MarkInstance(instance, SketchupManager::InstanceCount());
}

void GeometrySync::MarkModelChanged() {
  changes_.MarkModel();
  unlisted_candidates_.clear();
}

void GeometrySync::Forget() {
  structure_.Reset();
  wiring_.Forget();
  touched_.clear();
  MarkModelChanged();
}

bool GeometrySync::Current() const {
  return structure_.valid && !changes_.ModelChanged() &&
         structure_.registry_generation == SketchupManager::RegistryGeneration();
}

// Its top-level slots are walked again, empty. An instance that a placed
// definition lists (its Entity* is in that definition's children) takes
// the whole walk, as does any doubt.
bool GeometrySync::ForgetTopLevelInstance(Instance& instance) {
  if (!Current()) return false;
  // The deleted ids are kept until the next whole walk: a session that
  // adds and deletes instances of its own for ever must not grow them for
  // ever, so past a bound the next application walks the whole model.
  if (structure_.missing_ids.size() > structure_.slots.size() + 65536) return false;
  InstanceSyncMark::Walked& mark = instance.sync.walked;
  structure_.missing_ids.insert(instance.id);       // lists may name it still
  if (mark.epoch != structure_.epoch) return true;  // no list the structure read holds it
  if (mark.parent || structure_.more_parents.count(&instance)) return false;
  auto more = structure_.more_slots.find(&instance);
  if (mark.top_slot != kNoSlot) {
    structure_.slots[mark.top_slot].entity = nullptr;
    changes_.MarkSlotEmptied(mark.top_slot);
  }
  if (more != structure_.more_slots.end()) {
    for (uint32_t k : more->second) {
      structure_.slots[k].entity = nullptr;
      changes_.MarkSlotEmptied(k);
    }
    structure_.more_slots.erase(more);
  }
  if (mark.reached && structure_.reached) --structure_.reached;
  mark = InstanceSyncMark::Walked();
  return true;
}

void GeometrySync::AdoptRegistryChange(uint64_t before) {
  if (structure_.valid && structure_.registry_generation == before)
    structure_.registry_generation = SketchupManager::RegistryGeneration();
}

// An id no list the structure read names changes nothing the walk places
// until a list names it (and that list's edit tells the sync).
void GeometrySync::NoteInstanceAdded(int id, uint64_t before) {
  if (!structure_.valid || changes_.ModelChanged() || structure_.missing_ids.count(id)) return;
  AdoptRegistryChange(before);
  unlisted_candidates_.push_back(id);
}

void GeometrySync::MarkChildrenChanged(Definition& definition, std::vector<int> const& old_ids) {
  if (!Current() || &definition == structure_.root) {
    MarkModelChanged();
    return;
  }
  std::vector<int> dropped = old_ids, now = definition.ChildIds();
  std::sort(dropped.begin(), dropped.end());
  std::sort(now.begin(), now.end());
  auto kept = std::set_difference(dropped.begin(), dropped.end(), now.begin(), now.end(), dropped.begin());
  unlisted_candidates_.insert(unlisted_candidates_.end(), dropped.begin(), kept);
  // A definition the structure never placed is read afresh when a walk
  // first places it.
  if (definition.sync.epoch == structure_.epoch && definition.sync.placed)
    changes_.MarkChildren(*definition.sync.placed);
}

// False when anything the last full walk read has changed since, other
// than the state of the instances marked as changed: every other change
// (a definition's children, mesh or proxy, the top-level list, the edit
// transform) marks the whole model, and the registries and records move
// their generations.
bool GeometrySync::StructureHolds(std::shared_ptr<Definition> const& root) const {
  Structure const& s = structure_;
  return s.valid && !changes_.ModelChanged() && s.registry_generation == SketchupManager::RegistryGeneration() &&
         s.destroyed_records == MeshMaterialMap::DestroyedCount() && root.get() == s.root;
}

bool GeometrySync::Place(std::shared_ptr<Definition> const& root) {
  touched_.clear();
  touched_unwired_ = false;
  bool full = !StructureHolds(root);
  if (full) {
    WalkModel(structure_, counters_, root);
  } else {
    changes_.Rewalk(structure_, counters_, runs_, touched_, touched_unwired_);
    CollectUnlisted(structure_, unlisted_candidates_);
  }
  unlisted_candidates_.clear();
  changes_.Clear();
  ReportRefusal();
  return full;
}

void GeometrySync::ReportRefusal() const {
  if (structure_.refusals.empty()) return;
  NestingRefusal const& refusal = structure_.refusals.begin()->second;
  LOG(ERROR) << "Component " << refusal.definition_id << (refusal.cycle ? " contains itself" : " is nested too deeply")
             << "; its placement is skipped";
}

bool GeometrySync::Apply() {
  // The group exists whenever a render target does; without one there is
  // nothing to apply to, and the engine is left untouched.
  VorluxManager::InitGeometryGroup();
  ApiNode* group = VorluxManager::GeometryGroup();
  if (!group) return true;

  std::shared_ptr<Definition> root = SketchupManager::GetRoot();
  wiring_.TakeWritten();
  bool const full = Place(root);
  // A re-walk's records are rewritten at their inputs when the wiring
  // still holds; otherwise (and after a full walk) every record is wired.
  MaterialNodes materials;
  if (full || !wiring_.WireTouched(group, structure_.definitions, touched_, touched_unwired_, runs_, materials)) {
    for (MeshMaterialMap* record : touched_)
      if (runs_.Splice(*record)) record->matrices_changed = true;
    wiring_.WireAll(group, materials);
  }
  summary_ = SketchupManager::ApplicationSummary();
  summary_.full = full;
  std::tie(summary_.records_written, summary_.placements_written) = wiring_.TakeWritten();
  summary_.meshes = wiring_.WiredDefinitionCount();
  VorluxManager::UpdateAndRestart();
  if (full) CollectUnreached(structure_);
  return true;
}

// ---- SketchupManager's face of it ----

void SketchupManager::MarkInstanceChanged(Instance& instance) { GeometrySync::Get().MarkInstanceChanged(instance); }

void SketchupManager::MarkModelChanged() { GeometrySync::Get().MarkModelChanged(); }

bool SketchupManager::ApplyGeometryLocal() { return GeometrySync::Get().Apply(); }

bool SketchupManager::FollowsRegistryEdits() { return GeometrySync::Get().Current(); }

bool SketchupManager::ForgetTopLevelInstance(Instance& instance) {
  return GeometrySync::Get().ForgetTopLevelInstance(instance);
}

void SketchupManager::AdoptRegistryChange(uint64_t before) { GeometrySync::Get().AdoptRegistryChange(before); }

void SketchupManager::NoteInstanceAdded(int id, uint64_t before) { GeometrySync::Get().NoteInstanceAdded(id, before); }

void SketchupManager::MarkChildrenChanged(Definition& definition, std::vector<int> const& old_ids) {
  GeometrySync::Get().MarkChildrenChanged(definition, old_ids);
}

SketchupManager::ApplicationSummary const& SketchupManager::LastApplication() { return GeometrySync::Get().Summary(); }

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
  GeometrySync::Get().Forget();
}

}  // namespace Vorlux
