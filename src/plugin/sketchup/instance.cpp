// Instances and their Ruby face ExtInstance.
//
// Every method converts all of its arguments before it touches the registry,
// so a mistyped or short array raises the interpreter's TypeError and leaves
// the mirror exactly as it was.
#include "sketchup/instance.h"

#include <memory>
#include <utility>
#include <vector>

#include "sketchup/spaces.h"
#include "sketchup/su_manager.h"
#include "utils/ruby_method.h"

namespace Vorlux {

void Instance::UpdateTransform() {
  if (edit_mode) {
    if (!edit_matrix.IsIdentity()) {
      transform = transform * edit_matrix;
      edit_matrix = Float4x4();
    }
  } else {
    edit_matrix = Float4x4();
  }
}

namespace {

// Sixteen host numbers (inches) from a checked Array; a missing entry reads
// nil and raises TypeError.
Float4x4 ReadTransform(VALUE array) {
  float elements[16];
  for (int k = 0; k < 16; ++k) elements[k] = Ruby::Arg::Float(Ruby::Arg::At(array, k));
  return Spaces::TransformFromHost(elements);
}

// The placements argument: any non-Array means none; elements that are not
// Arrays of exactly sixteen entries are skipped.
std::vector<Float4x4> ReadPlacements(VALUE value) {
  std::vector<Float4x4> placements;
  if (!RB_TYPE_P(value, T_ARRAY)) return placements;
  const long count = Ruby::Arg::Length(value);
  placements.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    VALUE element = Ruby::Arg::At(value, i);
    if (!RB_TYPE_P(element, T_ARRAY) || Ruby::Arg::Length(element) != 16) continue;
    placements.push_back(ReadTransform(element));
  }
  return placements;
}

// Creates and registers an instance from converted arguments.
void AddInstance(int id, int definition_id, int material_id, const Float4x4& transform,
                 std::vector<Float4x4> placements, bool edit) {
  auto instance = std::make_shared<Instance>(id);
  instance->definition_id = definition_id;
  instance->material_id = material_id;
  instance->transform = transform;
  instance->placements = std::move(placements);
  if (edit) {
    instance->edit_matrix = SketchupManager::GetEditTransform();
    instance->edit_mode = true;
    SketchupManager::AddEditInstance(instance);
  }
  SketchupManager::SetEntity(id, instance);
}

VALUE AddExt(VALUE, VALUE id, VALUE definition_id, VALUE material_id, VALUE transform,
          VALUE placements, VALUE edit) {
  const int entity_id = Ruby::Arg::Int(id);
  const int def_id = Ruby::Arg::Int(definition_id);
  const int mat_id = Ruby::Arg::Int(material_id);
  const Float4x4 local = ReadTransform(Ruby::Arg::Array(transform));
  std::vector<Float4x4> extra = ReadPlacements(placements);
  AddInstance(entity_id, def_id, mat_id, local, std::move(extra), Ruby::Arg::Flag(edit));
  return Qtrue;
}

VALUE UpdateExt(VALUE, VALUE id, VALUE definition_id, VALUE material_id, VALUE transform,
             VALUE placements, VALUE visible) {
  const int entity_id = Ruby::Arg::Int(id);
  const int def_id = Ruby::Arg::Int(definition_id);
  const int mat_id = Ruby::Arg::Int(material_id);
  const Float4x4 local = ReadTransform(Ruby::Arg::Array(transform));
  const bool flag = Ruby::Arg::Flag(visible);

  std::shared_ptr<Entity> entity = SketchupManager::GetEntity(entity_id);
  if (!entity) {
    // A new instance is visible whatever the flag says.
    AddInstance(entity_id, def_id, mat_id, local, ReadPlacements(placements), false);
    return Qtrue;
  }
  if (!entity->IsInstance()) return Qfalse;

  Instance& instance = static_cast<Instance&>(*entity);
  bool changed = false;
  if (instance.material_id != mat_id) {
    instance.material_id = mat_id;
    changed = true;
  }
  if (instance.definition_id != def_id) {
    instance.definition_id = def_id;
    changed = true;
  }
  if (instance.transform != local) {
    instance.transform = local;
    changed = true;
  }
  if (instance.edit_mode) {
    const Float4x4 edit = SketchupManager::GetEditTransform();
    if (instance.edit_matrix != edit) {
      instance.edit_matrix = edit;
      changed = true;
    }
  }
  if (instance.visible != flag) {
    instance.visible = flag;
    changed = true;
  }
  if (changed) SketchupManager::MarkInstanceChanged(instance);
  return Ruby::Result::Bool(changed);
}

VALUE SetEditModeExt(VALUE, VALUE id, VALUE flag) {
  const int entity_id = Ruby::Arg::Int(id);
  const bool on = Ruby::Arg::Flag(flag);
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(entity_id);
  if (!instance) return Qfalse;
  instance->edit_mode = on;
  SketchupManager::MarkInstanceChanged(*instance);
  // Listed again on every switch-on; clear_edit_list copes with duplicates.
  if (on) SketchupManager::AddEditInstance(instance);
  return Qtrue;
}

VALUE SetVisibilityExt(VALUE, VALUE id, VALUE flag) {
  const int entity_id = Ruby::Arg::Int(id);
  const bool on = Ruby::Arg::Flag(flag);
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(entity_id);
  if (!instance || instance->visible == on) return Qfalse;
  instance->visible = on;
  SketchupManager::MarkInstanceChanged(*instance);
  return Qtrue;
}

}  // namespace

void Instance::InitExt(VALUE klass) {
  Ruby::DefineSingleton<&AddExt>(klass, "add");
  Ruby::DefineSingleton<&UpdateExt>(klass, "update");
  Ruby::DefineSingleton<&SetEditModeExt>(klass, "set_edit_mode");
  Ruby::DefineSingleton<&SetVisibilityExt>(klass, "set_visibility");
}

}  // namespace Vorlux
