// ExtUtils and the model methods of VorluxExt: edit mode and the list of the
// model's top-level entities.
#include "sketchup/su_ruby_extension.h"

#include <ruby.h>

#include "sketchup/definition.h"
#include "sketchup/geometry_apply.h"
#include "sketchup/matrix.h"
#include "sketchup/su_manager.h"
#include "utils/files.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

// All sixteen entries are converted before the edit transform changes, so a
// short or mistyped array raises and leaves the previous transform intact.
VALUE SetEditTransform(VALUE, VALUE values) {
  VALUE array = Ruby::Arg::Array(values);
  Float4x4 transform;
  for (int k = 0; k < 16; ++k) transform[k] = Ruby::Arg::Float(Ruby::Arg::At(array, k));
  transform.InchesToMeters();
  SketchupManager::SetEditTransform(transform);
  return Qtrue;
}

VALUE ClearEditList(VALUE) {
  SketchupManager::ClearEditList(false);
  return Qtrue;
}

VALUE DefineModelEntity(VALUE, VALUE id) {
  const int entity_id = Ruby::Arg::Int(id);
  if (std::shared_ptr<Definition> root = SketchupManager::GetRoot())
    root->child_ids.push_back(entity_id);
  SketchupManager::MarkModelChanged();
  return Qtrue;
}

VALUE FlushModelEntities(VALUE) {
  if (std::shared_ptr<Definition> root = SketchupManager::GetRoot()) root->child_ids.clear();
  SketchupManager::MarkModelChanged();
  return Qtrue;
}

VALUE GetDocumentsFolder(VALUE) { return Ruby::Result::Bytes(Strings::GetMyDocumentsPath()); }

}  // namespace

void SketchupManagerExt::Init() {
  InitStream();

  VALUE utils = Ruby::DefineClass("ExtUtils");
  Ruby::DefineSingleton<&GetDocumentsFolder>(utils, "get_documents_folder");

  VALUE ext = Ruby::DefineClass("VorluxExt");
  GeometryApply::InitExt(ext);  // apply_geometry, apply_root_geometry, flush_geometry
  Ruby::DefineSingleton<&ClearEditList>(ext, "clear_edit_list");
  Ruby::DefineSingleton<&DefineModelEntity>(ext, "define_model_entity");
  Ruby::DefineSingleton<&FlushModelEntities>(ext, "flush_model_entities");
  Ruby::DefineSingleton<&SetEditTransform>(ext, "set_edit_transform");
}

}  // namespace Vorlux
