// The Ruby class ExtMaterials: scene materials created and restored, a host
// material's engine graph serialised with its texture files, texture
// scales, names and previews, and the path hash the front end keys files by.
//
// Every method reads and converts all of its arguments before it changes
// anything, so a wrong argument raises the interpreter's error and leaves
// the materials as they were.
#include "materials/ext_materials.h"

#include <cstdint>
#include <string>

#include "materials/mat_manager.h"
#include "materials/material_requests.h"
#include "materials/path_hash.h"
#include "nodegraph/deletion_sync.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

VALUE CleanSceneMaterials(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  MaterialManager::CleanMaterials();
  return Qtrue;
}

// The description [_, name, [r, g, b], texture, scale u, scale v, number]
// or nil; read, every entry converted, only for a kind that is made.
MaterialDescription ReadDescription(VALUE data) {
  MaterialDescription description;
  if (NIL_P(data)) return description;
  VALUE array = Ruby::Arg::Array(data);
  description.given = true;
  description.name = Ruby::Arg::Text(Ruby::Arg::At(array, 1));
  VALUE rgb = Ruby::Arg::Array(Ruby::Arg::At(array, 2));
  description.r = Ruby::Arg::Double(Ruby::Arg::At(rgb, 0));
  description.g = Ruby::Arg::Double(Ruby::Arg::At(rgb, 1));
  description.b = Ruby::Arg::Double(Ruby::Arg::At(rgb, 2));
  description.texture = Ruby::Arg::Text(Ruby::Arg::At(array, 3));
  description.su = Ruby::Arg::Float(Ruby::Arg::At(array, 4));
  description.sv = Ruby::Arg::Float(Ruby::Arg::At(array, 5));
  Ruby::Arg::Float(Ruby::Arg::At(array, 6));  // must be a number; unused
  return description;
}

VALUE CreateNewMaterial(VALUE, VALUE type_value, VALUE data) {
  NodeUtils::DeliverPendingDeletions();
  int const type = Ruby::Arg::Int(type_value);
  return Ruby::Result::Int(MaterialRequests::Create(type, [data] { return ReadDescription(data); }));
}

VALUE GetActiveMaterialId(VALUE) { return Ruby::Result::Int(MaterialRequests::ActiveMaterialId()); }

VALUE GetMaterialName(VALUE, VALUE id) {
  return Ruby::Result::Utf8(MaterialRequests::MaterialName(Ruby::Arg::Int(id)));
}

VALUE GetMaterialPreview(VALUE, VALUE su_id_value, VALUE refresh_value) {
  NodeUtils::DeliverPendingDeletions();
  int const su_id = Ruby::Arg::Int(su_id_value);
  bool const refresh = Ruby::Arg::Flag(refresh_value);
  return Ruby::Result::Utf8(MaterialRequests::PreviewPath(su_id, refresh));
}

VALUE GetPathHash(VALUE, VALUE path) {
  // The text must hold no NUL byte (ArgumentError otherwise). The string is
  // gone before the result, which may be a Bignum, is allocated.
  uint64_t hash = 0;
  {
    const std::string bytes = Ruby::Arg::Text(path);
    hash = PathHash(bytes);
  }
  return ULL2NUM(hash);
}

VALUE GetTextureScale(VALUE, VALUE su_id) {
  NodeUtils::DeliverPendingDeletions();
  Vec3<float> scale;
  if (!MaterialRequests::TextureScale(Ruby::Arg::Int(su_id), scale)) return Qnil;
  VALUE pair = Qnil;
  Ruby::Protect([&] { pair = rb_assoc_new(rb_float_new(scale.x), rb_float_new(scale.y)); });
  return pair;
}

// The text, then per file: first name and Base64 content, each further name
// and nil.
VALUE SerializeMaterial(VALUE, VALUE su_id_value) {
  NodeUtils::DeliverPendingDeletions();
  int const su_id = Ruby::Arg::Int(su_id_value);
  SerializedMaterial material;
  if (!MaterialRequests::Serialize(su_id, material)) return Qnil;
  // The Array is built under protection: an allocation failure must not
  // jump over the strings above.
  VALUE result = Qnil;
  Ruby::Protect([&] {
    result = rb_ary_new();
    rb_ary_push(result, Ruby::Result::Utf8(material.text));
    for (const SerializedMaterial::File& file : material.files) {
      rb_ary_push(result, Ruby::Result::Utf8(file.names.front()));
      rb_ary_push(result, Ruby::Result::Utf8(file.base64));
      for (size_t i = 1; i < file.names.size(); ++i) {
        rb_ary_push(result, Ruby::Result::Utf8(file.names[i]));
        rb_ary_push(result, Qnil);
      }
    }
  });
  return result;
}

VALUE SetSceneMaterial(VALUE, VALUE id_value, VALUE json_value) {
  NodeUtils::DeliverPendingDeletions();
  // Both texts first.
  const std::string id_text = Ruby::Arg::Text(id_value);
  const std::string json_text = Ruby::Arg::Text(json_value);
  return Ruby::Result::Bool(MaterialRequests::SetSceneMaterial(id_text, json_text));
}

VALUE SetSceneMaterials(VALUE, VALUE store) {
  NodeUtils::DeliverPendingDeletions();
  MaterialManager::SetMaterialsFromStr(Ruby::Arg::Text(store));
  return Qtrue;
}

}  // namespace

void ExtMaterials::Init() {
  VALUE klass = Ruby::DefineClass("ExtMaterials");
  Ruby::DefineSingleton<&CleanSceneMaterials>(klass, "clean_scene_materials");
  Ruby::DefineSingleton<&CreateNewMaterial>(klass, "create_new_material");
  Ruby::DefineSingleton<&GetActiveMaterialId>(klass, "get_active_material_id");
  Ruby::DefineSingleton<&GetMaterialName>(klass, "get_material_name");
  Ruby::DefineSingleton<&GetMaterialPreview>(klass, "get_material_preview");
  Ruby::DefineSingleton<&GetPathHash>(klass, "get_path_hash");
  Ruby::DefineSingleton<&GetTextureScale>(klass, "get_texture_scale");
  Ruby::DefineSingleton<&SerializeMaterial>(klass, "serialize_material");
  Ruby::DefineSingleton<&SetSceneMaterial>(klass, "set_scene_material");
  Ruby::DefineSingleton<&SetSceneMaterials>(klass, "set_scene_materials");
}

}  // namespace Vorlux
