#include "sketchup/su_manager.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include <glog/logging.h>

#include "materials/material_mirrors.h"
#include "materials/su_material.h"
#include "nodegraph/deletion_sync.h"
#include "sketchup/definition.h"
#include "sketchup/entity.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/su_ruby_extension.h"

namespace Vorlux {
namespace {

// A node someone else deletes (the user, in the engine window) is let go
// of before any later call can reach it.
[[maybe_unused]] bool const deletion_forgetter_installed = [] {
  NodeUtils::SetNodeForgetter(NodeUtils::NodeHolder::Model, &SketchupManager::ForgetNode);
  return true;
}();

EntityRegistry entities;                                     // definitions and instances by host id
SketchupManager::DefinitionMap definitions;                  // the definitions of ExtDefinition.add
std::shared_ptr<Definition> root_def;                        // the loose geometry, id -2
std::vector<std::shared_ptr<Instance>> edit_mode_instances;  // to take out of edit mode
Float4x4 edit_transform;                                     // host axes, metres
int active_entity_id = -2;                                   // target of the geometry stream
bool running = false;                                        // between Init and Cleanup
uint64_t registry_generation = 1;                            // moves with every registry change

}  // namespace

bool SketchupManager::Init() {
  LOG(INFO) << "Creating SketchupManager...";
  root_def = std::make_shared<Definition>(kRootDefinitionId);
  active_entity_id = kRootDefinitionId;
  SetEntity(kRootDefinitionId, root_def);
  running = true;
  MaterialMirrors::SetRemapMeshes(&SketchupManager::RemapMeshes);
  SketchupManagerExt::Init();
  LOG(INFO) << "SketchupManager Created";
  return true;
}

void SketchupManager::Cleanup() {
  running = false;
  ClearGeometryStream();
  edit_mode_instances.clear();
  MaterialMirrors::Flush();
  definitions.clear();
  FlushEntities();
  root_def.reset();
  MarkModelChanged();
  LOG(INFO) << "SketchupManager Destroyed";
}

bool SketchupManager::IsRunning() { return running; }

bool SketchupManager::IsEntityValid(int id) { return entities.Find(id) != nullptr; }

std::shared_ptr<Entity> SketchupManager::GetEntity(int id) { return entities.Get(id); }

std::shared_ptr<Definition> SketchupManager::GetDefinition(int id) {
  std::shared_ptr<Entity> entity = entities.Get(id);
  if (!entity || !entity->IsDefinition()) return nullptr;
  return std::static_pointer_cast<Definition>(entity);
}

std::shared_ptr<Instance> SketchupManager::GetInstance(int id) {
  std::shared_ptr<Entity> entity = entities.Get(id);
  if (!entity || !entity->IsInstance()) return nullptr;
  return std::static_pointer_cast<Instance>(entity);
}

std::shared_ptr<Definition> SketchupManager::GetRoot() { return root_def; }

void SketchupManager::SetEntity(int id, std::shared_ptr<Entity> entity) {
  entities.Set(id, std::move(entity));
  ++registry_generation;
}

void SketchupManager::SetDefinition(int id, std::shared_ptr<Definition> definition) {
  definitions[id] = std::move(definition);
  ++registry_generation;
}

void SketchupManager::EraseEntity(int id) {
  if (entities.Erase(id)) ++registry_generation;
}

Entity* SketchupManager::FindEntity(int id) { return entities.Find(id); }

uint64_t SketchupManager::RegistryGeneration() { return registry_generation; }

size_t SketchupManager::InstanceCount() { return entities.InstanceCount(); }

void SketchupManager::DiscardEntity(std::shared_ptr<Entity> const& entity) {
  if (!entity || !entity->IsInstance()) return;
  edit_mode_instances.erase(std::remove_if(edit_mode_instances.begin(), edit_mode_instances.end(),
                                           [&](std::shared_ptr<Instance> const& i) { return i == entity; }),
                            edit_mode_instances.end());
}

void SketchupManager::FlushEntities() {
  entities.Clear();
  ++registry_generation;
}

EntityRegistry& SketchupManager::Entities() { return entities; }

SketchupManager::DefinitionMap& SketchupManager::Definitions() { return definitions; }

std::shared_ptr<SuMaterial> SketchupManager::GetMaterial(int id) { return MaterialMirrors::Get(id); }

bool SketchupManager::IsMaterialValid(int id) { return MaterialMirrors::IsValid(id); }

void SketchupManager::SetMaterial(int id, std::shared_ptr<SuMaterial> material) {
  MaterialMirrors::Set(id, std::move(material));
}

void SketchupManager::FlushMaterials() { MaterialMirrors::Flush(); }

void SketchupManager::DiscardVorluxMaterial(ApiNode* node) { MaterialMirrors::DiscardVorluxMaterial(node); }

void SketchupManager::ReplaceVorluxMaterial(ApiNode* old_node, ApiNode* new_node) {
  MaterialMirrors::ReplaceVorluxMaterial(old_node, new_node);
}

void SketchupManager::ForgetNode(ApiNode const* node) {
  if (!node) return;
  ApiNode* gone = const_cast<ApiNode*>(node);
  for (auto& entry : MaterialMirrors::All())
    if (entry.second) entry.second->DiscardVorluxNode(gone);
  // Every definition once: registered ones, the root (also while a flush
  // keeps it out of the registry) and those only the list of ExtDefinition
  // still holds.
  std::unordered_set<Definition*> seen;
  auto forget = [&](Definition* definition) {
    if (!definition || !seen.insert(definition).second) return;
    const bool geometry = definition->DropGeometryNode(node);
    // Mirrors the registry dropped may still paint this definition's faces.
    for (auto& slot : definition->material_slots)
      if (slot.first) slot.first->DiscardVorluxNode(gone);
    for (auto& entry : definition->material_maps)
      if (entry.second) entry.second->ForgetNode(node, geometry);
  };
  for (auto& entry : entities)
    if (entry.second && entry.second->IsDefinition()) forget(static_cast<Definition*>(entry.second.get()));
  for (auto& entry : definitions) forget(entry.second.get());
  forget(root_def.get());
  // What the last application wired (group inputs, scatters, materials'
  // nodes) may name the node: the next one wires everything again.
  MarkModelChanged();
}

bool SketchupManager::HoldsVorluxMaterial(ApiNode const* node) { return MaterialMirrors::HoldsVorluxMaterial(node); }

void SketchupManager::RemapMeshes(SuMaterial const& material) {
  // The registered definitions and the model's loose geometry, which is not
  // one of them.
  auto remap = [&](Definition* definition) {
    if (!definition) return;
    for (auto const& slot : definition->material_slots) {
      if (slot.first.get() == &material) {
        definition->UpdateMaterials();
        return;
      }
    }
  };
  for (auto& entry : definitions) remap(entry.second.get());
  if (!definitions.count(kRootDefinitionId)) remap(root_def.get());
}

void SketchupManager::AddEditInstance(std::shared_ptr<Instance> instance) {
  edit_mode_instances.push_back(std::move(instance));
}

Float4x4 SketchupManager::GetEditTransform() { return edit_transform; }

// Only add and update read the edit transform, but a change of it is rare
// and the safe answer is a full walk.
void SketchupManager::SetEditTransform(Float4x4 const& transform) {
  edit_transform = transform;
  MarkModelChanged();
}

void SketchupManager::ClearEditList(bool reset_matrices) {
  for (std::shared_ptr<Instance> const& instance : edit_mode_instances) {
    if (!instance) continue;
    instance->SetEditFlag(false);
    if (reset_matrices) instance->SetEditMatrix(Float4x4());
  }
  edit_mode_instances.clear();
}

void SketchupManager::SetActiveEntityId(int id) { active_entity_id = id; }

int SketchupManager::GetActiveEntityId() { return active_entity_id; }

}  // namespace Vorlux
