#include "sketchup/sync/geometry_sync.h"

#include <glog/logging.h>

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

void GeometrySync::MarkModelChanged() { changes_.MarkModel(); }

void GeometrySync::Forget() {
  structure_.Reset();
  wiring_.Forget();
  touched_.clear();
  MarkModelChanged();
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
  }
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
