// The Ruby class ExtInstance: instances added, updated, put in or out of the
// edited component, shown and hidden.
//
// Every method converts all of its arguments before it calls the registry,
// so a mistyped or short array raises the interpreter's TypeError and leaves
// the mirror exactly as it was.
#include "sketchup/ext_instance.h"

#include <vector>

#include "sketchup/instance.h"
#include "utils/ruby_method.h"
#include "utils/spaces.h"

namespace Vorlux {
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
  long const count = Ruby::Arg::Length(value);
  placements.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    VALUE element = Ruby::Arg::At(value, i);
    if (!RB_TYPE_P(element, T_ARRAY) || Ruby::Arg::Length(element) != 16) continue;
    placements.push_back(ReadTransform(element));
  }
  return placements;
}

InstanceRecord ReadRecord(VALUE id, VALUE definition_id, VALUE material_id, VALUE transform) {
  InstanceRecord record;
  record.id = Ruby::Arg::Int(id);
  record.definition_id = Ruby::Arg::Int(definition_id);
  record.material_id = Ruby::Arg::Int(material_id);
  record.transform = ReadTransform(Ruby::Arg::Array(transform));
  return record;
}

VALUE AddExt(VALUE, VALUE id, VALUE definition_id, VALUE material_id, VALUE transform, VALUE placements, VALUE edit) {
  const InstanceRecord record = ReadRecord(id, definition_id, material_id, transform);
  std::vector<Float4x4> extra = ReadPlacements(placements);
  Instance::Add(record, std::move(extra), Ruby::Arg::Flag(edit));
  return Qtrue;
}

// The placements are converted only when the instance is new, the one case
// that uses them, and then before it is registered.
VALUE UpdateExt(VALUE, VALUE id, VALUE definition_id, VALUE material_id, VALUE transform, VALUE placements,
                VALUE visible) {
  const InstanceRecord record = ReadRecord(id, definition_id, material_id, transform);
  bool const flag = Ruby::Arg::Flag(visible);
  return Ruby::Result::Bool(Instance::Update(record, flag, [placements] { return ReadPlacements(placements); }));
}

VALUE SetEditModeExt(VALUE, VALUE id, VALUE flag) {
  int const entity_id = Ruby::Arg::Int(id);
  return Ruby::Result::Bool(Instance::SetEditMode(entity_id, Ruby::Arg::Flag(flag)));
}

VALUE SetVisibilityExt(VALUE, VALUE id, VALUE flag) {
  int const entity_id = Ruby::Arg::Int(id);
  return Ruby::Result::Bool(Instance::SetVisibility(entity_id, Ruby::Arg::Flag(flag)));
}

}  // namespace

void ExtInstance::Init() {
  VALUE klass = Ruby::DefineClass("ExtInstance");
  Ruby::DefineSingleton<&AddExt>(klass, "add");
  Ruby::DefineSingleton<&UpdateExt>(klass, "update");
  Ruby::DefineSingleton<&SetEditModeExt>(klass, "set_edit_mode");
  Ruby::DefineSingleton<&SetVisibilityExt>(klass, "set_visibility");
}

}  // namespace Vorlux
