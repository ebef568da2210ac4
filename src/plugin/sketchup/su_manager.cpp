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

SketchupManager::EntityMap entities;                         // definitions and instances by host id
SketchupManager::DefinitionMap definitions;                  // the definitions of ExtDefinition.add
std::shared_ptr<Definition> root_def;                        // the loose geometry, id -2
std::vector<std::shared_ptr<Instance>> edit_mode_instances;  // to take out of edit mode
Float4x4 edit_transform;                                     // host axes, metres
int active_entity_id = -2;                                   // target of the geometry stream
bool running = false;                                        // between Init and Cleanup
// Entities by id, for lookups only: open addressing with linear probing in
// one flat array, so a lookup is one cache miss (the registry's hash map takes two:
// bucket, then node). Deletion shifts the following run back, so
// there are no tombstones.
class EntityIndex {
 public:
  Entity* Find(int id) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(id);; i = (i + 1) & mask_) {
      Slot const& s = slots_[i];
      if (!s.entity) return nullptr;
      if (s.id == id) return s.entity;
    }
  }

  void Set(int id, Entity* entity) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(id);
    for (; slots_[i].entity; i = (i + 1) & mask_) {
      if (slots_[i].id == id) {
        slots_[i].entity = entity;
        return;
      }
    }
    slots_[i] = {id, entity};
    ++size_;
  }

  void Erase(int id) {
    if (slots_.empty()) return;
    size_t i = Home(id);
    for (; slots_[i].entity; i = (i + 1) & mask_)
      if (slots_[i].id == id) break;
    if (!slots_[i].entity) return;
    // Backward shift: move every later entry of the run that may sit at i.
    for (size_t j = (i + 1) & mask_; slots_[j].entity; j = (j + 1) & mask_) {
      const size_t home = Home(slots_[j].id);
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot();
    --size_;
  }

  void Clear() {
    slots_.clear();
    size_ = 0;
    mask_ = 0;
  }

 private:
  struct Slot {
    int id = 0;
    Entity* entity = nullptr;  // null: empty
  };

  size_t Home(int id) const {
    return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(id)) * 0x9e3779b97f4a7c15ull) >> 32) &
           mask_;
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot());
    mask_ = slots_.size() - 1;
    size_ = 0;
    for (Slot const& s : old)
      if (s.entity) Set(s.id, s.entity);
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  size_t mask_ = 0;
};

EntityIndex entity_index;
uint64_t registry_generation = 1;  // moves with every registry change
size_t instance_count = 0;         // non-null instance entries of `entities`

template <typename Map>
typename Map::mapped_type Lookup(Map const& map, int id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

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

namespace {

void Unindex(int id, std::shared_ptr<Entity> const& entity) {
  if (entity && entity->IsInstance()) --instance_count;
  entity_index.Erase(id);
}

}  // namespace

void SketchupManager::SetEntity(int id, std::shared_ptr<Entity> entity) {
  // A hash map, and no index erase for an id not held yet: ExtInstance.add
  // of 1M instances in shuffled id order took 1,702 ns each with a tree map
  // and the erase, 749 ns without (30k: 547 and 344 ns; bench/HISTORY.md, the sync sweep).
  std::shared_ptr<Entity>& slot = entities[id];
  if (slot) Unindex(id, slot);
  if (entity) {
    entity_index.Set(id, entity.get());
    if (entity->IsInstance()) ++instance_count;
  }
  slot = std::move(entity);
  ++registry_generation;
}

void SketchupManager::SetDefinition(int id, std::shared_ptr<Definition> definition) {
  definitions[id] = std::move(definition);
  ++registry_generation;
}

void SketchupManager::EraseEntity(int id) {
  auto it = entities.find(id);
  if (it == entities.end()) return;
  Unindex(id, it->second);
  entities.erase(it);
  ++registry_generation;
}

Entity* SketchupManager::FindEntity(int id) { return entity_index.Find(id); }

uint64_t SketchupManager::RegistryGeneration() { return registry_generation; }

size_t SketchupManager::InstanceCount() { return instance_count; }

void SketchupManager::DiscardEntity(std::shared_ptr<Entity> const& entity) {
  if (!entity || !entity->IsInstance()) return;
  edit_mode_instances.erase(std::remove_if(edit_mode_instances.begin(), edit_mode_instances.end(),
                                           [&](std::shared_ptr<Instance> const& i) { return i == entity; }),
                            edit_mode_instances.end());
}

void SketchupManager::FlushEntities() {
  entities.clear();
  entity_index.Clear();
  instance_count = 0;
  ++registry_generation;
}

SketchupManager::EntityMap& SketchupManager::Entities() { return entities; }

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
