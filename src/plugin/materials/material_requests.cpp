// What the front end asks of the material manager: new and restored scene
// materials, a host material's graph with its texture files, texture
// scales, names and previews.
#include "materials/material_requests.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include <vorlux/item.h>

#include "materials/editor/scene_editor.h"
#include "materials/mat_manager.h"
#include "materials/material_mirrors.h"
#include "materials/su_material.h"
#include "materials/texture_tracker.h"
#include "materials/ui_mat.h"
#include "nodegraph/node_json.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "utils/engine_ids.h"
#include "utils/files.h"
#include "utils/message.h"
#include "utils/strings.h"

namespace Vorlux {

int MaterialRequests::Create(int type, std::function<MaterialDescription()> const& describe) {
  if (type < 0 || type > 4) return -1;
  const MaterialDescription description = describe();
  std::string texture;
  Vec3<float> colour{-1.0f, -1.0f, -1.0f};
  if (description.given) {
    colour = SuMaterial::ConvertColor(description.r, description.g, description.b);
    texture = Strings::MakeCanonical(description.texture);
  }
  SceneEditor* editor = MaterialManager::GetSceneEditor();
  if (!editor) return -1;
  return editor->AddNewMaterial(type, description.name, texture, colour.x, colour.y, colour.z, description.su,
                                description.sv);
}

int MaterialRequests::ActiveMaterialId() {
  SceneEditor* editor = MaterialManager::GetSceneEditor();
  return editor ? editor->GetActiveMaterialId() : -1;
}

std::string MaterialRequests::MaterialName(int id) {
  std::shared_ptr<UiMat> ui = MaterialManager::GetUiMaterial(id);
  return ui ? ui->GetName() : std::string();
}

std::string MaterialRequests::PreviewPath(int su_id, bool refresh) {
  std::shared_ptr<SuMaterial> mirror;
  std::shared_ptr<UiMat> ui;
  ApiNode* node = nullptr;
  get_material_ptrs(su_id, mirror, ui, node);
  if (!ui) return std::string();

  // The preview shows the texture ten times per scale unit, whatever scale
  // the host gives it; the host's scale is put back afterwards.
  if (refresh) {
    Vec2<float> const remembered = mirror->GetScale();
    mirror->TryToUpdateScale(PreviewScale(node));
    ui->BuildPreviewTexture(true);
    mirror->TryToUpdateScale(remembered);
  }

  std::string const& path = ui->GetPreviewPath();
  if (!path.empty() && Strings::FileExists(path)) return path;
  return std::string();
}

bool MaterialRequests::TextureScale(int su_id, Vec3<float>& scale) {
  std::shared_ptr<SuMaterial> mirror;
  std::shared_ptr<UiMat> ui;
  ApiNode* node = nullptr;
  get_material_ptrs(su_id, mirror, ui, node);
  return node && node->pinCount() != 0 && FindTextureScale(node, scale);
}

bool MaterialRequests::Serialize(int su_id, SerializedMaterial& out) {
  // The node the host material renders with (its own or a linked one).
  if (!MaterialMirrors::IsValid(su_id)) return false;
  std::shared_ptr<SuMaterial> mirror = MaterialMirrors::Get(su_id);
  ApiNode* node = mirror ? mirror->GetNode() : nullptr;
  if (!node) return false;

  out.text = VorluxWindow::SerializeMaterial(node);
  if (out.text.empty()) return false;

  // The graph's texture files, grouped by file: the tracker keys one file
  // under its full path and its bare name with one shared content. Names
  // arrive in byte order, so each group's first name is its smallest.
  TextureTracker::Bookmark();
  VorluxWindow::RecordTextures(node);
  struct Group {
    std::vector<std::string> names;
    std::string content;
  };
  std::map<std::string const*, Group> by_content;
  TextureTracker::ForEachNewTexture([&](std::string const& name, std::string const& content) {
    Group& group = by_content[&content];
    if (group.names.empty()) group.content = content;
    group.names.push_back(name);
  });
  TextureTracker::Bookmark();
  // Groups in a fixed order: the host material's own texture first (the
  // front end hands the first name back as the fallback for that texture),
  // then as the graph's walk meets them; the same material always gives the
  // same files in the same order, on every machine.
  std::map<std::string, size_t> walk_rank;
  walk_rank.emplace(mirror->GetTexture(), 0);
  for (std::string const& path : VorluxWindow::TexturePaths(node)) walk_rank.emplace(path, walk_rank.size());
  std::map<std::pair<size_t, std::string>, Group const*> groups;
  for (auto const& entry : by_content) {
    size_t rank = walk_rank.size();
    for (std::string const& name : entry.second.names) {
      auto found = walk_rank.find(name);
      if (found != walk_rank.end()) rank = std::min(rank, found->second);
    }
    groups[{rank, entry.second.names.front()}] = &entry.second;
  }

  out.files.clear();
  for (auto const& entry : groups) {
    out.files.emplace_back();
    out.files.back().names = entry.second->names;
    Strings::Base64Encode(entry.second->content, out.files.back().base64);
  }
  return true;
}

bool MaterialRequests::SetSceneMaterial(std::string const& id_text, std::string const& json_text) {
  int id = 0;
  if (!SceneEditor::ReadId(id_text, id)) return false;
  // Scene materials only.
  if (id < SceneEditor::GetSceneStartSlot()) return false;
  Json::Value record;
  if (!Message::ParseJson(json_text, record)) return false;
  // A record the engine builds no node from is refused too: stored, it
  // would stand for a material that can never be shown.
  ApiNode* node = NodeUtils::StrToNode(record, 0, nullptr, 0);
  if (!node) return false;
  MaterialManager::SetMaterial(id, node);
  MaterialManager::SetMaterial(id, record);
  char const* shown = node->name();
  MaterialManager::CreateUiMaterial(id, shown ? shown : "");
  if (SceneEditor* editor = MaterialManager::GetSceneEditor()) editor->UpdateFreeSlot(id);
  return true;
}

bool FindTextureScale(ApiNode* node, Vec3<float>& scale) {
  if (!node) return false;
  const uint32_t count = node->pinCount();
  for (uint32_t i = 0; i < count; ++i) {
    ApiNode* input = node->connectedNodeIx(i);
    if (!input || !input->hasPin(Ids::Pin::kTransform)) continue;
    ApiNode* transform = input->connectedNode(Ids::Pin::kTransform);
    if (!transform) continue;
    Vec3<float> const s = transform->getFloat3(Ids::Attr::kScale);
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

void get_material_ptrs(int su_id, std::shared_ptr<SuMaterial>& mirror, std::shared_ptr<UiMat>& ui, ApiNode*& node) {
  mirror.reset();
  ui.reset();
  node = nullptr;
  if (!MaterialMirrors::IsValid(su_id)) return;
  mirror = MaterialMirrors::Get(su_id);
  if (!mirror || mirror->GetEngineId() == -1) return;
  ui = MaterialManager::GetUiMaterial(mirror->GetEngineId());
  node = MaterialManager::GetMaterialNode(mirror->GetEngineId());
}

}  // namespace Vorlux
