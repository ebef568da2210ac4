// Applying the mirror to the engine: the evaluation pass from the root's
// top-level entities down through every definition's child instances, the
// geometry group wiring, the garbage collection of unreached instances, and
// the flush that empties the mirror on a scene reset.
#include "sketchup/geometry_apply.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <vorlux/item.h>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/su_manager.h"
#include "utils/ruby_method.h"
#include "vorlux/vor_manager.h"
#include "nodegraph/deletion_sync.h"

namespace Vorlux {
namespace {

constexpr AttributeId kGroupInputCountAttr = 113;

// The host forbids a component inside itself and nests far less deeply
// than this; a malformed child list must still not overflow the stack.
constexpr size_t kMaxNesting = 256;

// State of one evaluation pass. The registry does not change during a pass,
// so lookups are resolved once per pass: a definition's children once per
// definition (not once per placement of it), a definition id once per id.
struct Pass {
  // Definitions whose placements the pass is expanding, outermost first.
  std::vector<const Definition*> path;
  std::unordered_map<const Definition*, std::vector<Entity*>> children;
  std::unordered_map<int, Definition*> definitions;
  const Definition* root = nullptr;
  bool nesting_reported = false;

  void Clear() {
    path.clear();
    children.clear();
    definitions.clear();
    root = nullptr;
    nesting_reported = false;
  }
};
Pass pass;

Entity* FindEntity(int id) {
  const SketchupManager::EntityMap& entities = SketchupManager::Entities();
  auto it = entities.find(id);
  return it == entities.end() ? nullptr : it->second.get();
}

Definition* FindDefinition(int id) {
  auto cached = pass.definitions.find(id);
  if (cached != pass.definitions.end()) return cached->second;
  Entity* entity = FindEntity(id);
  Definition* definition = entity && entity->IsDefinition() ? static_cast<Definition*>(entity) : nullptr;
  pass.definitions.emplace(id, definition);
  return definition;
}

// The registered entities of a definition's child list, in order; ids that
// name nothing are left out.
const std::vector<Entity*>& Children(const Definition& definition) {
  auto cached = pass.children.find(&definition);
  if (cached != pass.children.end()) return cached->second;
  std::vector<Entity*>& resolved = pass.children[&definition];
  resolved.reserve(definition.child_ids.size());
  for (int id : definition.child_ids)
    if (Entity* child = FindEntity(id)) resolved.push_back(child);
  return resolved;
}

// True when placing `definition` once more would recurse into itself (or
// nest beyond any real model); reported once per pass.
bool RefuseNesting(const Definition& definition) {
  const bool cycle = std::find(pass.path.begin(), pass.path.end(), &definition) != pass.path.end();
  if (!cycle && pass.path.size() < kMaxNesting) return false;
  if (!pass.nesting_reported) {
    LOG(ERROR) << "Component " << definition.id
               << (cycle ? " contains itself" : " is nested too deeply") << "; its placement is skipped";
    pass.nesting_reported = true;
  }
  return true;
}

void EvaluateEntity(Entity& entity, const Float4x4& parent, int material_id) {
  // 1.-3. Only instances count; a hidden one without placements is reached
  // but places nothing.
  if (!entity.IsInstance()) return;
  Instance& instance = static_cast<Instance&>(entity);
  ++instance.eval_count;
  if (!instance.visible && instance.placements.empty()) return;

  // 4.-5. The placed definition and the material: the instance's own, else
  // the parent placement's.
  // The root is the model itself, placed once by its own stream; an
  // instance naming it would pile matrices onto a record no pass clears.
  Definition* definition = FindDefinition(instance.definition_id);
  if (!definition || definition == pass.root || RefuseNesting(*definition)) return;
  if (instance.material_id != -1) material_id = instance.material_id;

  // 6.-7. The local transforms.
  instance.UpdateTransform();
  const Float4x4* locals = &instance.transform;
  size_t local_count = 1;
  if (!instance.placements.empty()) {
    locals = instance.placements.data();
    local_count = instance.placements.size();
  }

  // 8. One placement per local transform; the children follow every one of
  // them. A proxy hides the definition's children.
  const std::vector<Entity*>& children = Children(*definition);
  pass.path.push_back(definition);
  for (size_t k = 0; k < local_count; ++k) {
    const Float4x4 world = locals[k] * parent;
    definition->AddInstance(world, material_id);
    if (definition->proxy) continue;
    for (Entity* child : children) EvaluateEntity(*child, world, material_id);
  }
  pass.path.pop_back();
}

void EvaluateEntities() {
  for (auto& entry : SketchupManager::Entities()) {
    if (entry.second && entry.second->IsInstance()) static_cast<Instance&>(*entry.second).eval_count = 0;
  }
  pass.Clear();
  std::shared_ptr<Definition> root = SketchupManager::GetRoot();
  if (!root) return;
  pass.root = root.get();
  const Float4x4 identity;
  for (size_t k = 0; k < root->child_ids.size(); ++k) {
    Entity* entity = FindEntity(root->child_ids[k]);
    if (entity && entity->IsInstance())
      EvaluateEntity(*entity, identity, static_cast<Instance*>(entity)->material_id);
  }
  pass.Clear();
}

// Drops the instances that the last pass did not reach and that no
// definition lists as a child. Entries are erased in place: the steady state
// (nothing to drop) costs one walk of the registry.
void CollectGarbage() {
  SketchupManager::EntityMap& entities = SketchupManager::Entities();
  std::vector<int> unreached;
  for (const auto& entry : entities) {
    const Entity* entity = entry.second.get();
    if (entity && entity->IsInstance() && static_cast<const Instance*>(entity)->eval_count == 0)
      unreached.push_back(entry.first);
  }
  if (unreached.empty()) return;

  std::unordered_set<int> listed;
  for (const auto& entry : SketchupManager::Definitions()) {
    if (entry.second) listed.insert(entry.second->child_ids.begin(), entry.second->child_ids.end());
  }
  for (int id : unreached) {
    if (listed.count(id)) continue;
    auto it = entities.find(id);
    SketchupManager::DiscardEntity(it->second);
    entities.erase(it);
  }
}

void ClearDefinitionsMatrices() {
  for (auto& entry : SketchupManager::Definitions())
    if (entry.second) entry.second->ClearMatrices();
}

unsigned GetNumDefinitionMaps() {
  unsigned count = 0;
  for (const auto& entry : SketchupManager::Definitions()) {
    const Definition* definition = entry.second.get();
    if (!definition || !definition->HasGeometry()) continue;
    for (const auto& record : definition->material_maps)
      if (record.second) ++count;
  }
  return count;
}

VALUE ApplyGeometry(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  return Ruby::Result::Bool(SketchupManager::ApplyGeometryLocal());
}

VALUE ApplyRootGeometry(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  return Ruby::Result::Bool(SketchupManager::ApplyRootGeometryLocal());
}

// The front end calls it, but the mirror is emptied only by a scene reset.
VALUE FlushGeometry(VALUE) { return Qtrue; }

}  // namespace

bool SketchupManager::ApplyGeometryLocal() {
  // 1. The group exists whenever a render target does; without one there is
  // nothing to apply to, and the engine is left untouched.
  VorluxManager::InitGeometryGroup();
  ApiNode* group = VorluxManager::GeometryGroup();
  if (!group) return true;

  // 2.-3. Fresh placements from the pass.
  ClearDefinitionsMatrices();
  EvaluateEntities();

  // 4.-5. Input 0 is the root, 1..n the placement records.
  const unsigned n = GetNumDefinitionMaps();
  group->set(kGroupInputCountAttr, static_cast<int32_t>(n + 1), true);
  ApplyRootGeometryLocal();

  // 6. Definitions in id order, records in material id order.
  uint32_t pin = 1;
  for (auto& entry : Definitions()) {
    Definition* definition = entry.second.get();
    if (!definition || !definition->HasGeometry()) continue;
    for (auto& record : definition->material_maps) {
      if (!record.second) continue;
      if (ApiNode* scatter = record.second->GetGeometry()) group->connectToIx(pin++, scatter, true, false);
    }
    definition->ClearMatrices();
  }

  // 7. Inputs left over from records that made no node.
  for (uint32_t k = pin; k <= n; ++k) group->connectToIx(k, nullptr, true, false);

  // 8.-9.
  VorluxManager::UpdateAndRestart();
  CollectGarbage();
  return true;
}

bool SketchupManager::ApplyRootGeometryLocal() {
  VorluxManager::InitGeometryGroup();
  ApiNode* group = VorluxManager::GeometryGroup();
  if (!group) return true;

  std::shared_ptr<Definition> root = GetRoot();
  if (!root || !root->HasGeometry()) {
    group->connectToIx(0, nullptr, true, false);
    return true;
  }
  // The root keeps the identity placement its stream evaluation gave it; it
  // is not in the definition registry, so nothing clears it.
  std::shared_ptr<MeshMaterialMap> record = root->material_maps[-1];
  if (!record) {
    root->AddInstance(Float4x4(), -1);
    record = root->material_maps[-1];
  }
  group->connectToIx(0, record ? record->GetGeometry() : nullptr, true, false);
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
}

void GeometryApply::InitExt(VALUE klass) {
  Ruby::DefineSingleton<&ApplyGeometry>(klass, "apply_geometry");
  Ruby::DefineSingleton<&ApplyRootGeometry>(klass, "apply_root_geometry");
  Ruby::DefineSingleton<&FlushGeometry>(klass, "flush_geometry");
}

}  // namespace Vorlux
