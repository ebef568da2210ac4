#include "sketchup/su_manager.h"

#include <algorithm>
#include <unordered_set>

#include <glog/logging.h>

#include "sketchup/definition.h"
#include "sketchup/entity.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/proxy_manager.h"
#include "materials/su_material.h"
#include "sketchup/su_ruby_extension.h"

namespace Vorlux {
namespace {

SketchupManager::EntityMap entities;          // definitions and instances by host id
SketchupManager::DefinitionMap definitions;   // the definitions of ExtDefinition.add
SketchupManager::MaterialMap materials;       // mirrored host materials
std::shared_ptr<Definition> root_def;         // the loose geometry, id -2
std::vector<std::shared_ptr<Instance>> edit_mode_instances;  // to take out of edit mode
Float4x4 edit_transform;                      // host axes, metres
int active_entity_id = -2;                    // target of the geometry stream
bool running = false;                         // between Init and Cleanup

constexpr int kRootId = -2;

template <typename Map>
typename Map::mapped_type Lookup(const Map& map, int id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

}  // namespace

bool SketchupManager::Init() {
  LOG(INFO) << "Creating SketchupManager...";
  root_def = std::make_shared<Definition>(kRootId);
  active_entity_id = kRootId;
  entities[kRootId] = root_def;
  running = true;
  SketchupManagerExt::Init();
  LOG(INFO) << "SketchupManager Created";
  return true;
}

void SketchupManager::Cleanup() {
  running = false;
  ClearGeometryStream();
  edit_mode_instances.clear();
  materials.clear();
  definitions.clear();
  entities.clear();
  root_def.reset();
  LOG(INFO) << "SketchupManager Destroyed";
}

bool SketchupManager::IsRunning() { return running; }

bool SketchupManager::IsEntityValid(int id) { return Lookup(entities, id) != nullptr; }

std::shared_ptr<Entity> SketchupManager::GetEntity(int id) { return Lookup(entities, id); }

std::shared_ptr<Definition> SketchupManager::GetDefinition(int id) {
  std::shared_ptr<Entity> entity = Lookup(entities, id);
  if (!entity || !entity->IsDefinition()) return nullptr;
  return std::static_pointer_cast<Definition>(entity);
}

std::shared_ptr<Instance> SketchupManager::GetInstance(int id) {
  std::shared_ptr<Entity> entity = Lookup(entities, id);
  if (!entity || !entity->IsInstance()) return nullptr;
  return std::static_pointer_cast<Instance>(entity);
}

std::shared_ptr<Definition> SketchupManager::GetRoot() { return root_def; }

void SketchupManager::SetRoot(std::shared_ptr<Definition> root) { root_def = std::move(root); }

void SketchupManager::SetEntity(int id, std::shared_ptr<Entity> entity) {
  entities[id] = std::move(entity);
}

void SketchupManager::SetDefinition(int id, std::shared_ptr<Definition> definition) {
  definitions[id] = std::move(definition);
}

void SketchupManager::EraseEntity(int id) { entities.erase(id); }

void SketchupManager::DiscardEntity(const std::shared_ptr<Entity>& entity) {
  if (!entity || !entity->IsInstance()) return;
  edit_mode_instances.erase(
      std::remove_if(edit_mode_instances.begin(), edit_mode_instances.end(),
                     [&](const std::shared_ptr<Instance>& i) { return i == entity; }),
      edit_mode_instances.end());
}

void SketchupManager::FlushEntities() { entities.clear(); }

SketchupManager::EntityMap& SketchupManager::Entities() { return entities; }

SketchupManager::DefinitionMap& SketchupManager::Definitions() { return definitions; }

std::shared_ptr<SuMaterial> SketchupManager::GetMaterial(int id) { return Lookup(materials, id); }

bool SketchupManager::IsMaterialValid(int id) { return Lookup(materials, id) != nullptr; }

void SketchupManager::SetMaterial(int id, std::shared_ptr<SuMaterial> material) {
  materials[id] = std::move(material);
}

void SketchupManager::FlushMaterials() { materials.clear(); }

void SketchupManager::DiscardVorluxMaterial(ApiNode* node) {
  for (auto it = materials.begin(); it != materials.end();) {
    SuMaterial* material = it->second.get();
    if (material) material->DiscardVorluxNode(node);
    if (!material || !material->GetNode()) {
      it = materials.erase(it);
    } else {
      ++it;
    }
  }
}

void SketchupManager::ReplaceVorluxMaterial(ApiNode* old_node, ApiNode* new_node) {
  for (auto& entry : materials) {
    SuMaterial* material = entry.second.get();
    if (material) material->ReplaceVorluxNode(old_node, new_node);
  }
}

void SketchupManager::ForgetNode(const ApiNode* node) {
  if (!node) return;
  ApiNode* gone = const_cast<ApiNode*>(node);
  for (auto& entry : materials)
    if (entry.second) entry.second->DiscardVorluxNode(gone);
  // Every definition once: registered ones, the root (also while a flush
  // keeps it out of the registry) and those only the list of ExtDefinition
  // still holds.
  std::unordered_set<Definition*> seen;
  auto forget = [&](Definition* definition) {
    if (!definition || !seen.insert(definition).second) return;
    if (definition->mesh == node) definition->mesh = nullptr;
    if (definition->proxy && definition->proxy->node == node) definition->proxy->node = nullptr;
    // Mirrors the registry dropped may still paint this definition's faces.
    for (auto& slot : definition->material_slots)
      if (slot.first) slot.first->DiscardVorluxNode(gone);
    for (auto& entry : definition->material_maps) {
      MeshMaterialMap* record = entry.second.get();
      if (!record) continue;
      if (record->scatter == node) record->scatter = nullptr;
      if (record->material_map == node) record->material_map = nullptr;
      if (record->material == node) record->material = nullptr;
    }
  };
  for (auto& entry : entities)
    if (entry.second && entry.second->IsDefinition()) forget(static_cast<Definition*>(entry.second.get()));
  for (auto& entry : definitions) forget(entry.second.get());
  forget(root_def.get());
}

bool SketchupManager::HoldsVorluxMaterial(const ApiNode* node) {
  if (!node) return false;
  for (const auto& entry : materials) {
    if (entry.second && entry.second->GetNode() == node) return true;
  }
  return false;
}

void SketchupManager::AddEditInstance(std::shared_ptr<Instance> instance) {
  edit_mode_instances.push_back(std::move(instance));
}

Float4x4 SketchupManager::GetEditTransform() { return edit_transform; }

void SketchupManager::SetEditTransform(const Float4x4& transform) { edit_transform = transform; }

void SketchupManager::ClearEditList(bool reset_matrices) {
  for (const std::shared_ptr<Instance>& instance : edit_mode_instances) {
    if (!instance) continue;
    instance->edit_mode = false;
    if (reset_matrices) instance->edit_matrix = Float4x4();
  }
  edit_mode_instances.clear();
}

void SketchupManager::SetActiveEntityId(int id) { active_entity_id = id; }

int SketchupManager::GetActiveEntityId() { return active_entity_id; }

}  // namespace Vorlux
