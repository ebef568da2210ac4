// The Ruby class ExtMaterial: host materials in, and the plug-in-wide
// material options the front end reads back.
#include "materials/ext_material.h"
#include "nodegraph/deletion_sync.h"

#include <algorithm>
#include <string>

#include "materials/material_mirrors.h"
#include "materials/su_material.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

VALUE GetDefaultMaterial(VALUE) { return Ruby::Result::Utf8(MaterialOptions::DefaultMaterialName()); }

VALUE GetTextureMethod(VALUE) { return Ruby::Result::Utf8(MaterialOptions::TextureMethodName()); }

VALUE GetTextureFolder(VALUE) { return Ruby::Result::Utf8(MaterialOptions::TextureFolder()); }

VALUE PresentQ(VALUE, VALUE id) { return Ruby::Result::Bool(MaterialMirrors::IsValid(Ruby::Arg::Int(id))); }

VALUE SetDefaultMaterial(VALUE, VALUE name) {
  return Ruby::Result::Bool(MaterialOptions::SetDefaultMaterial(Ruby::Arg::Text(name)));
}

VALUE SetTextureMethod(VALUE, VALUE method) {
  return Ruby::Result::Bool(MaterialOptions::SetTextureMethod(Ruby::Arg::Text(method)));
}

VALUE SetTextureFolder(VALUE, VALUE folder) {
  return Ruby::Result::Bool(MaterialOptions::SetTextureFolder(Ruby::Arg::Text(folder)));
}

// The front end's Array [id, name, [r, g, b], texture, scale x, scale y,
// opacity, texture mode, scene material id, edited graph, texture names,
// texture contents]. Every entry is read (and type-checked) before anything
// changes.
MaterialUpdate ReadUpdate(VALUE data) {
  MaterialUpdate update;
  update.id = Ruby::Arg::Int(Ruby::Arg::At(data, 0));
  update.name = Ruby::Arg::Text(Ruby::Arg::At(data, 1));
  VALUE rgb = Ruby::Arg::Array(Ruby::Arg::At(data, 2));
  update.r = Ruby::Arg::Double(Ruby::Arg::At(rgb, 0));
  update.g = Ruby::Arg::Double(Ruby::Arg::At(rgb, 1));
  update.b = Ruby::Arg::Double(Ruby::Arg::At(rgb, 2));
  update.texture_path = Ruby::Arg::Text(Ruby::Arg::At(data, 3));
  update.scale_x = Ruby::Arg::Float(Ruby::Arg::At(data, 4));
  update.scale_y = Ruby::Arg::Float(Ruby::Arg::At(data, 5));
  update.opacity = Ruby::Arg::Float(Ruby::Arg::At(data, 6));
  update.texture_mode = Ruby::Arg::Int(Ruby::Arg::At(data, 7));
  update.vor_id = Ruby::Arg::Int(Ruby::Arg::At(data, 8));
  update.graph = Ruby::Arg::Text(Ruby::Arg::At(data, 9));
  VALUE names = Ruby::Arg::Array(Ruby::Arg::At(data, 10));
  VALUE contents = Ruby::Arg::Array(Ruby::Arg::At(data, 11));
  for (long i = 0; i < Ruby::Arg::Length(names); ++i) {
    update.texture_names.push_back(Ruby::Arg::Text(Ruby::Arg::At(names, i)));
  }
  // One content per name: a missing one reads as nil and fails its
  // conversion like any other entry, before anything changes (an invented
  // content would register a name with another file's bytes).
  long const content_count = std::max(Ruby::Arg::Length(contents), Ruby::Arg::Length(names));
  for (long i = 0; i < content_count; ++i) {
    update.texture_contents.push_back(Ruby::Arg::Text(Ruby::Arg::At(contents, i)));
  }
  return update;
}

VALUE UpdateMaterial(VALUE, VALUE data) {
  NodeUtils::DeliverPendingDeletions();
  const MaterialUpdate update = ReadUpdate(Ruby::Arg::Array(data));
  return Ruby::Result::Bool(SuMaterial::ApplyAndLog(update));
}

}  // namespace

void ExtMaterial::Init() {
  // The options start from the environment of the loading bundle, before the
  // front end can ask for them.
  MaterialOptions::Reset();
  VALUE klass = Ruby::DefineClass("ExtMaterial");
  Ruby::DefineSingleton<&GetDefaultMaterial>(klass, "get_default_material");
  Ruby::DefineSingleton<&GetTextureMethod>(klass, "get_texture_method");
  Ruby::DefineSingleton<&GetTextureFolder>(klass, "get_texture_folder");
  Ruby::DefineSingleton<&PresentQ>(klass, "present?");
  Ruby::DefineSingleton<&SetDefaultMaterial>(klass, "set_default_material");
  Ruby::DefineSingleton<&SetTextureMethod>(klass, "set_texture_method");
  Ruby::DefineSingleton<&SetTextureFolder>(klass, "set_texture_folder");
  Ruby::DefineSingleton<&UpdateMaterial>(klass, "update");
}

}  // namespace Vorlux
