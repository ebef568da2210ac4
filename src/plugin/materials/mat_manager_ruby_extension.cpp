// The Ruby class "ExtMaterials": scene materials created and restored, a
// host material's engine graph serialised with its texture files, texture
// scales, names and previews, and the path hash the front end keys files by.
//
// Every method reads and converts all of its arguments before it changes
// anything, so a wrong argument raises the interpreter's error and leaves
// the materials as they were.
#include "materials/mat_manager_ext.h"

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include <vorlux/item.h>

#include "materials/editor/scene_editor.h"
#include "materials/mat_manager.h"
#include "materials/path_hash.h"
#include "materials/su_material.h"
#include "materials/texture_tracker.h"
#include "materials/ui_mat.h"
#include "nodegraph/deletion_sync.h"
#include "nodegraph/node_json.h"
#include "nodegraph/vor_window.h"
#include "sketchup/su_manager.h"
#include "utils/files.h"
#include "utils/message.h"
#include "utils/ruby_method.h"
#include "utils/strings.h"

namespace Vorlux {
namespace {

constexpr PinId kTextureTransformPin = 243;
constexpr AttributeId kScaleAttr = 139;

VALUE CleanSceneMaterials(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  MaterialManager::CleanMaterials();
  return Qtrue;
}

VALUE CreateNewMaterial(VALUE, VALUE type_value, VALUE data) {
  NodeUtils::DeliverPendingDeletions();
  // 1. The kind.
  const int type = Ruby::Arg::Int(type_value);
  if (type < 0 || type > 4) return Ruby::Result::Int(-1);

  // 2. The description; every entry is converted before anything is made.
  std::string name;
  std::string texture;
  Vec3<float> colour{-1.0f, -1.0f, -1.0f};
  float su = 0.0f, sv = 0.0f;
  if (!NIL_P(data)) {
    VALUE array = Ruby::Arg::Array(data);
    name = Ruby::Arg::Text(Ruby::Arg::At(array, 1));
    VALUE rgb = Ruby::Arg::Array(Ruby::Arg::At(array, 2));
    const double r = Ruby::Arg::Double(Ruby::Arg::At(rgb, 0));
    const double g = Ruby::Arg::Double(Ruby::Arg::At(rgb, 1));
    const double b = Ruby::Arg::Double(Ruby::Arg::At(rgb, 2));
    texture = Ruby::Arg::Text(Ruby::Arg::At(array, 3));
    su = Ruby::Arg::Float(Ruby::Arg::At(array, 4));
    sv = Ruby::Arg::Float(Ruby::Arg::At(array, 5));
    Ruby::Arg::Float(Ruby::Arg::At(array, 6));  // must be a number; unused
    colour = SuMaterial::ConvertColor(r, g, b);
    texture = Strings::MakeCanonical(texture);
  }

  // 3.
  SceneEditor* editor = MaterialManager::GetSceneEditor();
  if (!editor) return Ruby::Result::Int(-1);
  return Ruby::Result::Int(editor->AddNewMaterial(type, name, texture, colour.x, colour.y, colour.z, su, sv));
}

VALUE GetActiveMaterialId(VALUE) {
  SceneEditor* editor = MaterialManager::GetSceneEditor();
  return Ruby::Result::Int(editor ? editor->GetActiveMaterialId() : -1);
}

VALUE GetMaterialName(VALUE, VALUE id) {
  std::shared_ptr<UiMat> ui = MaterialManager::GetUiMaterial(Ruby::Arg::Int(id));
  return Ruby::Result::Utf8(ui ? ui->GetName() : std::string());
}

VALUE GetMaterialPreview(VALUE, VALUE su_id_value, VALUE refresh_value) {
  NodeUtils::DeliverPendingDeletions();
  const int su_id = Ruby::Arg::Int(su_id_value);
  const bool refresh = Ruby::Arg::Flag(refresh_value);

  // 1.
  std::shared_ptr<SuMaterial> mirror;
  std::shared_ptr<UiMat> ui;
  ApiNode* node = nullptr;
  get_material_ptrs(su_id, mirror, ui, node);
  if (!ui) return Ruby::Result::Utf8("");

  // 2. The preview shows the texture ten times per scale unit, whatever
  // scale the host gives it; the host's scale is put back afterwards.
  if (refresh) {
    const Vec2<float> remembered = mirror->GetScale();
    mirror->TryToUpdateScale(PreviewScale(node));
    ui->BuildPreviewTexture(true);
    mirror->TryToUpdateScale(remembered);
  }

  // 3.
  const std::string& path = ui->GetPreviewPath();
  if (!path.empty() && Strings::FileExists(path)) return Ruby::Result::Utf8(path);
  return Ruby::Result::Utf8("");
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
  std::shared_ptr<SuMaterial> mirror;
  std::shared_ptr<UiMat> ui;
  ApiNode* node = nullptr;
  get_material_ptrs(Ruby::Arg::Int(su_id), mirror, ui, node);
  Vec3<float> scale;
  if (!node || node->pinCount() == 0 || !FindTextureScale(node, scale)) return Qnil;
  VALUE pair = Qnil;
  Ruby::Protect([&] { pair = rb_assoc_new(rb_float_new(scale.x), rb_float_new(scale.y)); });
  return pair;
}

VALUE SerializeMaterial(VALUE, VALUE su_id_value) {
  NodeUtils::DeliverPendingDeletions();
  const int su_id = Ruby::Arg::Int(su_id_value);

  // 1. The node the host material renders with (its own or a linked one).
  if (!SketchupManager::IsMaterialValid(su_id)) return Qnil;
  std::shared_ptr<SuMaterial> mirror = SketchupManager::GetMaterial(su_id);
  ApiNode* node = mirror ? mirror->GetNode() : nullptr;
  if (!node) return Qnil;

  // 2.
  const std::string text = VorluxWindow::SerializeMaterial(node);
  if (text.empty()) return Qnil;

  // 3. The graph's texture files, grouped by file: the tracker keys one
  // file under its full path and its bare name with one shared content.
  // Names arrive in byte order, so each group's first name is its smallest.
  TextureTracker::Bookmark();
  VorluxWindow::RecordTextures(node);
  struct Group {
    std::vector<std::string> names;
    std::string content;
  };
  std::map<const std::string*, Group> by_content;
  TextureTracker::ForEachNewTexture([&](const std::string& name, const std::string& content) {
    Group& group = by_content[&content];
    if (group.names.empty()) group.content = content;
    group.names.push_back(name);
  });
  TextureTracker::Bookmark();
  // Groups in the order of their first names: the same material always
  // gives the same Array.
  std::map<std::string, const Group*> groups;
  for (const auto& entry : by_content) groups[entry.second.names.front()] = &entry.second;

  // 4. The text, then per file: first name and Base64 content, each
  // further name and nil. The Array is built under protection: an
  // allocation failure must not jump over the strings above.
  std::vector<std::pair<const Group*, std::string>> encoded;
  for (const auto& entry : groups) {
    encoded.emplace_back(entry.second, std::string());
    Strings::Base64Encode(entry.second->content, encoded.back().second);
  }
  VALUE result = Qnil;
  Ruby::Protect([&] {
    result = rb_ary_new();
    rb_ary_push(result, Ruby::Result::Utf8(text));
    for (const auto& file : encoded) {
      const std::vector<std::string>& names = file.first->names;
      rb_ary_push(result, Ruby::Result::Utf8(names.front()));
      rb_ary_push(result, Ruby::Result::Utf8(file.second));
      for (size_t i = 1; i < names.size(); ++i) {
        rb_ary_push(result, Ruby::Result::Utf8(names[i]));
        rb_ary_push(result, Qnil);
      }
    }
  });
  return result;
}

VALUE SetSceneMaterial(VALUE, VALUE id_value, VALUE json_value) {
  NodeUtils::DeliverPendingDeletions();
  // 1. Both texts first.
  const std::string id_text = Ruby::Arg::Text(id_value);
  const std::string json_text = Ruby::Arg::Text(json_value);
  int id = 0;
  if (!SceneEditor::ReadId(id_text, id)) return Qfalse;
  // 2. Scene materials only.
  if (id < SceneEditor::GetSceneStartSlot()) return Qfalse;
  // 3.
  Json::Value record;
  if (!Message::ParseJson(json_text, record)) return Qfalse;
  // 4. A record the engine builds no node from is refused too: stored, it
  // would stand for a material that can never be shown.
  ApiNode* node = NodeUtils::StrToNode(record, 0, nullptr, 0);
  if (!node) return Qfalse;
  MaterialManager::SetMaterial(id, node);
  MaterialManager::SetMaterial(id, record);
  const char* shown = node->name();
  MaterialManager::CreateUiMaterial(id, shown ? shown : "");
  if (SceneEditor* editor = MaterialManager::GetSceneEditor()) editor->UpdateFreeSlot(id);
  return Qtrue;
}

VALUE SetSceneMaterials(VALUE, VALUE store) {
  NodeUtils::DeliverPendingDeletions();
  MaterialManager::SetMaterialsFromStr(Ruby::Arg::Text(store));
  return Qtrue;
}

}  // namespace

bool FindTextureScale(ApiNode* node, Vec3<float>& scale) {
  if (!node) return false;
  const uint32_t count = node->pinCount();
  for (uint32_t i = 0; i < count; ++i) {
    ApiNode* input = node->connectedNodeIx(i);
    if (!input || !input->hasPin(kTextureTransformPin)) continue;
    ApiNode* transform = input->connectedNode(kTextureTransformPin);
    if (!transform) continue;
    const Vec3<float> s = transform->getFloat3(kScaleAttr);
    if (s.x != 0.0f && s.y != 0.0f && !(s.x == 1.0f && s.y == 1.0f && s.z == 1.0f)) {
      scale = s;
      return true;
    }
  }
  return false;
}

Vec2<float> PreviewScale(ApiNode* node) {
  Vec3<float> found;
  if (!FindTextureScale(node, found)) return {1.0f, 1.0f};
  return {10.0f / found.x, 10.0f / found.y};
}

void get_material_ptrs(int su_id, std::shared_ptr<SuMaterial>& mirror, std::shared_ptr<UiMat>& ui,
                       ApiNode*& node) {
  mirror.reset();
  ui.reset();
  node = nullptr;
  if (!SketchupManager::IsMaterialValid(su_id)) return;
  mirror = SketchupManager::GetMaterial(su_id);
  if (!mirror || mirror->GetEngineId() == -1) return;
  ui = MaterialManager::GetUiMaterial(mirror->GetEngineId());
  node = MaterialManager::GetMaterialNode(mirror->GetEngineId());
}

void MaterialManagerExt::Init() {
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
