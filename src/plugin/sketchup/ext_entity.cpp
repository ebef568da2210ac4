// The Ruby class ExtEntity: presence test and deletion of mirrored entities.
#include "sketchup/ext_entity.h"

#include "sketchup/entity.h"
#include "sketchup/su_manager.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

VALUE PresentExt(VALUE, VALUE id) { return Ruby::Result::Bool(SketchupManager::IsEntityValid(Ruby::Arg::Int(id))); }

VALUE DeleteExt(VALUE, VALUE id) { return Ruby::Result::Bool(Entity::Delete(Ruby::Arg::Int(id))); }

}  // namespace

void ExtEntity::Init() {
  VALUE klass = Ruby::DefineClass("ExtEntity");
  Ruby::DefineSingleton<&PresentExt>(klass, "present?");
  Ruby::DefineSingleton<&DeleteExt>(klass, "delete");
}

}  // namespace Vorlux
