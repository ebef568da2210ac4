// The Ruby class ExtDefinition: creating, updating and querying definitions.
//
// Every method converts all of its arguments, id lists included, before it
// calls the registry, so a mistyped element raises the interpreter's
// TypeError and the stored lists stay as they were.
#include "sketchup/ext_definition.h"

#include <string>
#include <utility>
#include <vector>

#include "nodegraph/deletion_sync.h"
#include "sketchup/definition.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

// Builds the whole list before returning, so an element that fails to convert raises while the
// stored lists are still intact. An empty Array is valid and gives an empty list.
std::vector<int> ReadIds(VALUE value) {
  VALUE array = Ruby::Arg::Array(value);
  long const count = Ruby::Arg::Length(array);
  std::vector<int> ids;
  ids.reserve(static_cast<size_t>(count));
  // Each element is fetched by index at its turn; if converting an earlier one shortened the
  // Array, the fetch gives nil and the conversion raises.
  for (long i = 0; i < count; ++i) ids.push_back(Ruby::Arg::Int(Ruby::Arg::At(array, i)));
  return ids;
}

VALUE AddExt(VALUE, VALUE id, VALUE aux_ids, VALUE child_ids) {
  int const def_id = Ruby::Arg::Int(id);
  // These two calls discard their results: they reject a wrong shape in either argument before any
  // element is converted.
  Ruby::Arg::Array(aux_ids);
  Ruby::Arg::Array(child_ids);
  std::vector<int> aux = ReadIds(aux_ids);
  std::vector<int> children = ReadIds(child_ids);
  // The lists are moved, not copied, and are not used again here. False means the id was already
  // taken.
  return Ruby::Result::Bool(Definition::Add(def_id, std::move(aux), std::move(children)));
}

VALUE UpdateExt(VALUE, VALUE id, VALUE aux_ids, VALUE child_ids) {
  int const def_id = Ruby::Arg::Int(id);
  Ruby::Arg::Array(aux_ids);
  Ruby::Arg::Array(child_ids);
  // The child list is converted first, so its error wins when both lists are bad; the call below
  // still passes aux ids first.
  std::vector<int> children = ReadIds(child_ids);
  std::vector<int> aux = ReadIds(aux_ids);
  // False has two meanings here: no such definition, or both lists kept their lengths. The new ids
  // are stored in the second case.
  return Ruby::Result::Bool(Definition::Update(def_id, std::move(aux), std::move(children)));
}

VALUE GetNumEntitiesExt(VALUE, VALUE id) { return Ruby::Result::Int(Definition::NumEntitiesOf(Ruby::Arg::Int(id))); }

VALUE SetNumEntitiesExt(VALUE, VALUE id, VALUE count) {
  int const def_id = Ruby::Arg::Int(id);
  int const value = Ruby::Arg::Int(count);
  return Ruby::Result::Bool(Definition::SetNumEntities(def_id, value));
}

VALUE SetEditModeExt(VALUE, VALUE id, VALUE flag) {
  int const def_id = Ruby::Arg::Int(id);
  // The flag is converted while the call's arguments are evaluated, so a failing conversion still
  // comes before any change.
  return Ruby::Result::Bool(Definition::SetEditMode(def_id, Ruby::Arg::Flag(flag)));
}

VALUE GetMaterialIdExt(VALUE, VALUE id, VALUE entity_id, VALUE is_face) {
  int const def_id = Ruby::Arg::Int(id);
  int const entity = Ruby::Arg::Int(entity_id);
  bool const face = Ruby::Arg::Flag(is_face);
  // Faces and instances share the entity_id argument, and the flag picks which lookup it goes to.
  return Ruby::Result::Int(Definition::MaterialIdOf(def_id, entity, face));
}

VALUE SetMaterialExt(VALUE, VALUE id, VALUE face_id, VALUE material_id, VALUE apply_now) {
  // Comes first so that the material and definition are looked up after the pending deletions are
  // delivered, not before.
  NodeUtils::DeliverPendingDeletions();
  int const def_id = Ruby::Arg::Int(id);
  int const face = Ruby::Arg::Int(face_id);
  int const mat_id = Ruby::Arg::Int(material_id);
  bool const now = Ruby::Arg::Flag(apply_now);
  // False when the definition is unknown or has a proxy, or when the last evaluated stream did not
  // name the face.
  return Ruby::Result::Bool(Definition::SetFaceMaterial(def_id, face, mat_id, now));
}

VALUE UpdateAllMaterialsExt(VALUE, VALUE id) {
  NodeUtils::DeliverPendingDeletions();
  return Ruby::Result::Bool(Definition::RemapAllMaterials(Ruby::Arg::Int(id)));
}

VALUE SetProxyExt(VALUE, VALUE id, VALUE path) {
  NodeUtils::DeliverPendingDeletions();
  int const def_id = Ruby::Arg::Int(id);
  // Held in a local string, so the text stays valid for the whole call, in which the path is
  // compared and then handed on as a C string.
  const std::string file = Ruby::Arg::Text(path);
  return Ruby::Result::Bool(Definition::SetProxyFile(def_id, file));
}

VALUE ClearProxyExt(VALUE, VALUE id) {
  NodeUtils::DeliverPendingDeletions();
  // True for a known definition even when it had no proxy to clear.
  return Ruby::Result::Bool(Definition::ClearProxyOf(Ruby::Arg::Int(id)));
}

VALUE UpdateProxyExt(VALUE, VALUE id) {
  NodeUtils::DeliverPendingDeletions();
  // Delivery is complete before the id is converted and the proxy refreshed, the same order as in
  // the other proxy methods.
  return Ruby::Result::Bool(Definition::UpdateProxyOf(Ruby::Arg::Int(id)));
}

}  // namespace

void ExtDefinition::Init() {
  VALUE klass = Ruby::DefineClass("ExtDefinition");
  // The quoted names are what Ruby scripts call, so changing one breaks its callers without any
  // error at build time.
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
