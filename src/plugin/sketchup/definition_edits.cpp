// The front end's edits of definitions: creating them, replacing their id
// lists, their face materials and proxies. Each takes converted values and
// marks the model changed where the next application must re-walk it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "materials/su_material.h"
#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/su_manager.h"

namespace Vorlux {
namespace {

// The registered definition without a proxy, or null.
std::shared_ptr<Definition> EditableDefinition(int id) {
  // The shared pointer returned here keeps the definition alive for the whole edit, even if the
  // registry drops it meanwhile.
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(id);
  return definition && !definition->ProxyOf() ? definition : nullptr;
}

// Null maps to -1, the same value SetFaceMaterial reads as no material, so an id read through
// MaterialIdOf can be handed back unchanged.
int HostIdOf(std::shared_ptr<SuMaterial> const& material) { return material ? material->GetSuId() : -1; }

}  // namespace

bool Definition::Add(int id, std::vector<int> aux_ids, std::vector<int> child_ids) {
  if (SketchupManager::IsEntityValid(id)) return false;
  auto definition = std::make_shared<Definition>(id);
  definition->aux_ids = std::move(aux_ids);
  definition->SetChildIds(std::move(child_ids));
  // One object goes into both registries under the same id. Entity::Delete takes it out of the
  // entity registry only, so the two can differ later.
  SketchupManager::SetDefinition(id, definition);
  SketchupManager::SetEntity(id, definition);
  SketchupManager::MarkModelChanged();
  return true;
}

bool Definition::Update(int id, std::vector<int> aux_ids, std::vector<int> child_ids) {
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(id);
  if (!definition) return false;
  // Must run before the moves below, which empty the arguments. The bare names are the parameters,
  // hiding the members. Replacing {4, 5} with {4, 9} gives false although the list is still
  // replaced; {4} gives true.
  bool const changed = definition->child_ids.size() != child_ids.size() || definition->aux_ids.size() != aux_ids.size();
  definition->aux_ids = std::move(aux_ids);
  definition->SetChildIds(std::move(child_ids));
  return changed;
}

int Definition::NumEntitiesOf(int id) {
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(id);
  // 0 is also the initial count, so it doesn't tell a missing definition from one never given a
  // number.
  return definition ? definition->num_entities : 0;
}

bool Definition::SetNumEntities(int id, int count) {
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(id);
  if (!definition) return false;
  definition->num_entities = count;
  return true;
}

bool Definition::SetEditMode(int id, bool on) {
  std::shared_ptr<Definition> definition = EditableDefinition(id);
  if (!definition) return false;
  definition->edit_mode = on;
  SketchupManager::MarkModelChanged();
  return true;
}

int Definition::MaterialIdOf(int id, int entity_id, bool is_face) {
  std::shared_ptr<Definition> definition = EditableDefinition(id);
  if (!definition) return -1;
  if (is_face) return HostIdOf(definition->GetMaterial(entity_id));
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(entity_id);
  if (!instance) return -1;
  // The instance holds only a material id; when its lookup yields null the answer is -1, not the
  // held id.
  return HostIdOf(SketchupManager::GetMaterial(instance->MaterialId()));
}

bool Definition::SetFaceMaterial(int id, int face_id, int material_id, bool apply_now) {
  // Null is a legitimate entry of face_materials, meaning no material, so the check below counts
  // keys instead of testing the stored value.
  std::shared_ptr<SuMaterial> material = material_id == -1 ? nullptr : SketchupManager::GetMaterial(material_id);
  std::shared_ptr<Definition> definition = EditableDefinition(id);
  // Faces are known only after a stream evaluation.
  if (!definition || definition->face_materials.count(face_id) == 0) return false;
  definition->SetMaterial(material, face_id);
  // Painting 100 faces can pass false for the first 99 and true for the last, so the slots are
  // rewritten once.
  if (apply_now) definition->UpdateMaterials();
  return true;
}

bool Definition::RemapAllMaterials(int id) {
  std::shared_ptr<Definition> definition = EditableDefinition(id);
  if (!definition) return false;
  // Slots are rewritten only after a face material changed; raising the flag by hand forces it
  // when none did.
  definition->materials_dirty = true;
  definition->UpdateMaterials();
  return true;
}

bool Definition::SetProxyFile(int id, std::string const& path) {
  // Not EditableDefinition: a definition that already has a proxy must be reachable to get another
  // file.
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(id);
  if (!definition || path.empty()) return false;
  // The paths are compared as exact text. Refreshing a proxy under its current path goes through
  // UpdateProxyOf.
  if (definition->proxy && definition->proxy->path == path) return false;
  definition->SetProxy(path.c_str());
  SketchupManager::MarkModelChanged();
  return true;
}

bool Definition::ClearProxyOf(int id) {
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(id);
  if (!definition) return false;
  // Once the proxy is gone, EditableDefinition accepts the definition again. True means the
  // definition exists, not that it had a proxy.
  definition->ClearProxy();
  SketchupManager::MarkModelChanged();
  return true;
}

bool Definition::UpdateProxyOf(int id) {
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(id);
  if (!definition) return false;
  definition->UpdateProxy();
  SketchupManager::MarkModelChanged();
  return true;
}

}  // namespace Vorlux
