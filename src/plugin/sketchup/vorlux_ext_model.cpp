// The model methods of the Ruby class VorluxExt: applying the mirror to the
// engine, the edit list and edit transform, and the model's top-level
// entity list.
#include "sketchup/vorlux_ext_model.h"
#include "nodegraph/deletion_sync.h"

#include "sketchup/su_manager.h"
#include "utils/matrix.h"
#include "utils/ruby_method.h"
#include "utils/spaces.h"

namespace Vorlux {
namespace {

VALUE ApplyGeometry(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  return Ruby::Result::Bool(SketchupManager::ApplyGeometry());
}

VALUE ApplyRootGeometry(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  return Ruby::Result::Bool(SketchupManager::ApplyRootGeometryLocal());
}

// The front end calls it, but the mirror is emptied only by a scene reset.
VALUE FlushGeometry(VALUE) { return Qtrue; }

VALUE ClearEditList(VALUE) {
  SketchupManager::ClearEditList(false);
  return Qtrue;
}

VALUE DefineModelEntity(VALUE, VALUE id) {
  SketchupManager::AddModelEntity(Ruby::Arg::Int(id));
  return Qtrue;
}

VALUE FlushModelEntities(VALUE) {
  SketchupManager::FlushModelEntities();
  return Qtrue;
}

// All sixteen entries are converted before the edit transform changes, so a
// short or mistyped array raises and leaves the previous transform intact.
VALUE SetEditTransform(VALUE, VALUE values) {
  VALUE array = Ruby::Arg::Array(values);
  float elements[16];
  for (int k = 0; k < 16; ++k) elements[k] = Ruby::Arg::Float(Ruby::Arg::At(array, k));
  SketchupManager::SetEditTransform(Spaces::TransformFromHost(elements));
  return Qtrue;
}

}  // namespace

void VorluxExtModel::Init() {
  VALUE klass = Ruby::DefineClass("VorluxExt");
  Ruby::DefineSingleton<&ApplyGeometry>(klass, "apply_geometry");
  Ruby::DefineSingleton<&ApplyRootGeometry>(klass, "apply_root_geometry");
  Ruby::DefineSingleton<&FlushGeometry>(klass, "flush_geometry");
  Ruby::DefineSingleton<&ClearEditList>(klass, "clear_edit_list");
  Ruby::DefineSingleton<&DefineModelEntity>(klass, "define_model_entity");
  Ruby::DefineSingleton<&FlushModelEntities>(klass, "flush_model_entities");
  Ruby::DefineSingleton<&SetEditTransform>(klass, "set_edit_transform");
}

}  // namespace Vorlux
