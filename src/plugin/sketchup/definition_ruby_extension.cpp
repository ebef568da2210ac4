// The Ruby face ExtDefinition: creating, updating and querying definitions.
//
// Every method converts all of its arguments, id lists included, before it
// touches a definition, so a mistyped element raises the interpreter's
// TypeError and the stored lists stay as they were.
#include <memory>
#include <string>
#include <vector>

#include "materials/su_material.h"
#include "nodegraph/deletion_sync.h"
#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/su_manager.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

// Converts a Ruby Array of ids, raising at the first element that is not acceptable as an int.
// Callers run it before touching the registry, so a raise leaves no half-replaced list. An empty
// Array gives an empty vector.
std::vector<int> ReadIds(VALUE value) {
  VALUE array = Ruby::Arg::Array(value);
  const long count = Ruby::Arg::Length(array);
  std::vector<int> ids;
  ids.reserve(static_cast<size_t>(count));
  // The length was read once, before the loop. Should a conversion run Ruby code that shrinks the
  // Array, the missing element reads nil and raises TypeError.
  for (long i = 0; i < count; ++i) ids.push_back(Ruby::Arg::Int(Ruby::Arg::At(array, i)));
  return ids;
}

// The registered definition without a proxy, or null.
std::shared_ptr<Definition> EditableDefinition(int id) {
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(id);
  // The shared pointer returned keeps the definition alive for the rest of the calling method,
  // whatever happens to the registry meanwhile.
  return definition && !definition->proxy ? definition : nullptr;
}

VALUE AddExt(VALUE, VALUE id, VALUE aux_ids, VALUE child_ids) {
  const int def_id = Ruby::Arg::Int(id);
  // Both shapes are checked before either list is read, so a child_ids that is not an Array is
  // reported ahead of a bad element in aux_ids.
  Ruby::Arg::Array(aux_ids);
  Ruby::Arg::Array(child_ids);
  std::vector<int> aux = ReadIds(aux_ids);
  std::vector<int> children = ReadIds(child_ids);
  // Tested after the conversions: bad arguments raise even when the id is taken, and a taken id
  // leaves the existing entity as it was.
  if (SketchupManager::IsEntityValid(def_id)) return Qfalse;
  auto definition = std::make_shared<Definition>(def_id);
  definition->aux_ids = std::move(aux);
  definition->child_ids = std::move(children);
  // The definition registry serves GetDefinition and the entity registry serves Entity::Delete, so
  // the new object has to be entered in both.
  SketchupManager::SetDefinition(def_id, definition);
  SketchupManager::SetEntity(def_id, definition);
  return Qtrue;
}

// True when either list changed its length; contents are replaced but not
// compared.
VALUE UpdateExt(VALUE, VALUE id, VALUE aux_ids, VALUE child_ids) {
  const int def_id = Ruby::Arg::Int(id);
  Ruby::Arg::Array(aux_ids);
  Ruby::Arg::Array(child_ids);
  // Children are converted before aux ids, the reverse of AddExt, which decides whose error is
  // raised when both lists hold a bad element.
  std::vector<int> children = ReadIds(child_ids);
  std::vector<int> aux = ReadIds(aux_ids);
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(def_id);
  if (!definition) return Qfalse;
  // Has to run before the moves overwrite the old lists. Replacing aux ids {1, 2} by {3} gives
  // true; replacing them by {3, 4}, with the child count unchanged, gives false.
  const bool changed =
      definition->child_ids.size() != children.size() || definition->aux_ids.size() != aux.size();
  definition->child_ids = std::move(children);
  definition->aux_ids = std::move(aux);
  // Independent of the result, since equal lengths do not mean equal ids.
  SketchupManager::MarkModelChanged();
  return Ruby::Result::Bool(changed);
}

VALUE GetNumEntitiesExt(VALUE, VALUE id) {
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(Ruby::Arg::Int(id));
  // An unknown id reads as 0, so the caller cannot tell it from a definition whose stored count is
  // 0.
  return Ruby::Result::Int(definition ? definition->num_entities : 0);
}

VALUE SetNumEntitiesExt(VALUE, VALUE id, VALUE count) {
  const int def_id = Ruby::Arg::Int(id);
  const int value = Ruby::Arg::Int(count);
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(def_id);
  if (!definition) return Qfalse;
  // Stored as given, without a range check and without marking the model, because rendering does
  // not depend on it.
  definition->num_entities = value;
  return Qtrue;
}

VALUE SetEditModeExt(VALUE, VALUE id, VALUE flag) {
  const int def_id = Ruby::Arg::Int(id);
  const bool on = Ruby::Arg::Flag(flag);
  std::shared_ptr<Definition> definition = EditableDefinition(def_id);
  if (!definition) return Qfalse;
  // Setting the flag does not rewrite the vertices here; the mark below makes the next application
  // walk the model again.
  definition->edit_mode = on;
  SketchupManager::MarkModelChanged();
  return Qtrue;
}

VALUE GetMaterialIdExt(VALUE, VALUE id, VALUE entity_id, VALUE is_face) {
  const int def_id = Ruby::Arg::Int(id);
  const int entity = Ruby::Arg::Int(entity_id);
  const bool face = Ruby::Arg::Flag(is_face);
  std::shared_ptr<Definition> definition = EditableDefinition(def_id);
  // The same -1 stands for an unknown definition, one with a proxy, an unknown instance and a
  // missing material.
  if (!definition) return Ruby::Result::Int(-1);
  if (face) {
    Definition::MaterialPtr material = definition->GetMaterial(entity);
    return Ruby::Result::Int(material ? material->GetSuId() : -1);
  }
  // For an instance the material is the one it is placed with, resolved from its stored id,
  // whereas a face answers from the definition's own face materials.
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(entity);
  if (!instance) return Ruby::Result::Int(-1);
  std::shared_ptr<SuMaterial> material = SketchupManager::GetMaterial(instance->material_id);
  return Ruby::Result::Int(material ? material->GetSuId() : -1);
}

VALUE SetMaterialExt(VALUE, VALUE id, VALUE face_id, VALUE material_id, VALUE apply_now) {
  // Delivered before the lookups below, so they see the registry as the pending deletions leave
  // it. It also precedes the conversions, so it happens even if an argument then raises.
  NodeUtils::DeliverPendingDeletions();
  const int def_id = Ruby::Arg::Int(id);
  const int face = Ruby::Arg::Int(face_id);
  const int mat_id = Ruby::Arg::Int(material_id);
  const bool now = Ruby::Arg::Flag(apply_now);
  // Host id -1 means no material and becomes null, which the face map accepts as a value.
  std::shared_ptr<SuMaterial> material = mat_id == -1 ? nullptr : SketchupManager::GetMaterial(mat_id);
  std::shared_ptr<Definition> definition = EditableDefinition(def_id);
  // Faces are known only after a stream evaluation.
  if (!definition || definition->face_materials.count(face) == 0) return Qfalse;
  definition->SetMaterial(material, face);
  // Without the flag the mesh keeps its current slots until a later update, which lets a script
  // assign many faces and pay for one remap.
  if (now) definition->UpdateMaterials();
  return Qtrue;
}

VALUE UpdateAllMaterialsExt(VALUE, VALUE id) {
  NodeUtils::DeliverPendingDeletions();
  std::shared_ptr<Definition> definition = EditableDefinition(Ruby::Arg::Int(id));
  if (!definition) return Qfalse;
  // Marks the face materials as changed so that UpdateMaterials does the rewrite even when nothing
  // was assigned since the last one.
  definition->materials_dirty = true;
  definition->UpdateMaterials();
  return Qtrue;
}

VALUE SetProxyExt(VALUE, VALUE id, VALUE path) {
  NodeUtils::DeliverPendingDeletions();
  const int def_id = Ruby::Arg::Int(id);
  const std::string file = Ruby::Arg::Text(path);
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(def_id);
  // An empty path is refused and does not remove a proxy; clear_proxy does that.
  if (!definition || file.empty()) return Qfalse;
  // Setting the current path again is answered with false and leaves the model unmarked.
  if (definition->proxy && definition->proxy->path == file) return Qfalse;
  definition->SetProxy(file.c_str());
  SketchupManager::MarkModelChanged();
  return Qtrue;
}

VALUE ClearProxyExt(VALUE, VALUE id) {
  NodeUtils::DeliverPendingDeletions();
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(Ruby::Arg::Int(id));
  if (!definition) return Qfalse;
  // No test for an existing proxy: a known definition gives true and a changed model either way.
  definition->ClearProxy();
  SketchupManager::MarkModelChanged();
  return Qtrue;
}

VALUE UpdateProxyExt(VALUE, VALUE id) {
  NodeUtils::DeliverPendingDeletions();
  std::shared_ptr<Definition> definition = SketchupManager::GetDefinition(Ruby::Arg::Int(id));
  if (!definition) return Qfalse;
  // Goes through GetDefinition, as the editable lookup would return null for a definition with a
  // proxy.
  definition->UpdateProxy();
  SketchupManager::MarkModelChanged();
  return Qtrue;
}

}  // namespace

// Binds the handlers above, which are local to this file, to their Ruby names. The unnamed first
// VALUE of each handler is the receiver, which is ignored; the others are the Ruby arguments in
// order, four for set_material.
void Definition::InitExt(VALUE klass) {
  Ruby::DefineSingleton<&AddExt>(klass, "add");
  Ruby::DefineSingleton<&UpdateExt>(klass, "update");
  Ruby::DefineSingleton<&GetNumEntitiesExt>(klass, "get_num_entities");
  Ruby::DefineSingleton<&SetNumEntitiesExt>(klass, "set_num_entities");
  Ruby::DefineSingleton<&SetEditModeExt>(klass, "set_edit_mode");
  Ruby::DefineSingleton<&GetMaterialIdExt>(klass, "get_material_id");
  Ruby::DefineSingleton<&SetMaterialExt>(klass, "set_material");
  Ruby::DefineSingleton<&UpdateAllMaterialsExt>(klass, "update_all_materials");
  Ruby::DefineSingleton<&SetProxyExt>(klass, "set_proxy");
  Ruby::DefineSingleton<&ClearProxyExt>(klass, "clear_proxy");
  Ruby::DefineSingleton<&UpdateProxyExt>(klass, "update_proxy");
}

}  // namespace Vorlux
