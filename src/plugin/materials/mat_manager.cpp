#include "materials/mat_manager.h"

#include <glog/logging.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <vorlux/item.h>
#include <vorlux/render_engine.h>

#include "materials/editor/scene_editor.h"
#include "materials/loaders/vxs_loader.h"
#include "materials/mat_manager_ext.h"
#include "materials/material_mirrors.h"
#include "materials/png_image.h"
#include "materials/texture_tracker.h"
#include "materials/ui_mat.h"
#include "nodegraph/deletion_sync.h"
#include "nodegraph/node_json.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "utils/engine_ids.h"

namespace Vorlux {
namespace {

// A node someone else deletes (the user, in the engine window) is let go
// of before any later call can reach it.
[[maybe_unused]] bool const deletion_forgetter_installed = [] {
  NodeUtils::SetNodeForgetter(NodeUtils::NodeHolder::Materials, &MaterialManager::ForgetNode);
  return true;
}();

// Live engine node of a material id; the engine owns the nodes.
std::map<int, ApiNode*> node_materials;
// Node record of a material id; never a null value.
std::map<int, Json::Value> str_materials;
std::map<int, std::shared_ptr<UiMat>> ui_materials;
// SketchUp material id -> scene material id, and back; kept inverse.
std::map<int, int> su_vor_links;
std::map<int, int> vor_su_links;
std::shared_ptr<SceneEditor> scene_editor;
std::shared_ptr<VxsMaterialLoader> vxs_loader;
int free_category_slot = 0;

// Node types from here on are links that stand for the node on their first
// pin.

// Window hooks: the editor window (nodegraph/, below this layer) tells the
// material registries when a sandbox link node goes or stands in for a
// material, and asks the texture tracker about texture files. The registry
// of scene materials hears first, then the mirrors of host materials.
[[maybe_unused]] bool const window_hooks_installed = [] {
  VorluxWindow::Hooks& hooks = VorluxWindow::GetHooks();
  hooks.material_node_gone.push_back([](ApiNode* node) { MaterialManager::DiscardVorluxMaterial(node); });
  hooks.material_node_gone.push_back([](ApiNode* node) { MaterialMirrors::DiscardVorluxMaterial(node); });
  hooks.material_node_replaced.push_back(
      [](ApiNode* old_node, ApiNode* new_node) { MaterialManager::ReplaceVorluxMaterial(old_node, new_node); });
  hooks.material_node_replaced.push_back(
      [](ApiNode* old_node, ApiNode* new_node) { MaterialMirrors::ReplaceVorluxMaterial(old_node, new_node); });
  hooks.texture_used = [](const std::string& path) { TextureTracker::AddTexture(path); };
  hooks.texture_file = [](const std::string& path, const std::string& name) {
    return TextureTracker::UpdateFile(path, name);
  };
  return true;
}();

}  // namespace

bool MaterialManager::Init() {
  LOG(INFO) << "Creating MaterialManager...";
  free_category_slot = 10001;
  if (!vxs_loader) vxs_loader = std::make_shared<VxsMaterialLoader>();
  if (!scene_editor) scene_editor = std::make_shared<SceneEditor>();
  MaterialManagerExt::Init();
  LOG(INFO) << "MaterialManager Created";
  return true;
}

void MaterialManager::Cleanup() {
  // The engine is shutting down and owns the nodes.
  node_materials.clear();
  CleanMaterials();
  LOG(INFO) << "MaterialManager Destroyed";
}

void MaterialManager::CleanMaterials() {
  // One node may serve several ids (after ReplaceVorluxMaterial): destroy
  // each once.
  std::set<ApiNode*> nodes;
  for (auto const& entry : node_materials) {
    if (entry.second) nodes.insert(entry.second);
  }
  for (ApiNode* node : nodes) NodeUtils::SafeDestroy(node);
  // UI materials go with their materials, also those of ids outside the
  // ranges the companions hand out (a store may hold any positive id).
  for (auto const& entry : str_materials) ui_materials.erase(entry.first);
  for (auto const& entry : node_materials) ui_materials.erase(entry.first);
  node_materials.clear();
  str_materials.clear();
  su_vor_links.clear();
  vor_su_links.clear();
  if (scene_editor) scene_editor->Clear();
  if (vxs_loader) vxs_loader->Clear();
}

void MaterialManager::EraseMaterial(int id) {
  node_materials.erase(id);
  str_materials.erase(id);
  ui_materials.erase(id);
}

ApiNode* MaterialManager::GetMaterialNode(int id) {
  auto node = node_materials.find(id);
  if (node != node_materials.end() && node->second) return node->second;
  auto record = str_materials.find(id);
  if (record == str_materials.end()) return nullptr;
  ApiNode* built = NodeUtils::StrToNode(record->second, 0, nullptr, 0);
  node_materials[id] = built;
  return built;
}

void MaterialManager::SetMaterial(int id, ApiNode* node) {
  if (node) {
    node_materials[id] = node;
  } else {
    node_materials.erase(id);
  }
}

void MaterialManager::SetMaterial(int id, Json::Value const& record) {
  if (record.isNull()) {
    str_materials.erase(id);
  } else {
    str_materials[id] = record;
  }
}

Json::Value MaterialManager::GetMaterialRecord(int id) {
  auto it = str_materials.find(id);
  return it == str_materials.end() ? Json::Value() : it->second;
}

std::shared_ptr<UiMat> MaterialManager::GetUiMaterial(int id) {
  auto it = ui_materials.find(id);
  return it == ui_materials.end() ? nullptr : it->second;
}

void MaterialManager::SetUiMaterial(int id, std::shared_ptr<UiMat> material) {
  if (material) {
    ui_materials[id] = std::move(material);
  } else {
    ui_materials.erase(id);
  }
}

void MaterialManager::RemoveUiMaterials(int64_t first, int64_t end) {
  // By range, not id by id: a restored id near the top of the id space
  // leaves a counter billions of ids past the start.
  if (first >= end) return;
  auto from = ui_materials.lower_bound(static_cast<int>(first));
  auto to = end > INT32_MAX ? ui_materials.end() : ui_materials.lower_bound(static_cast<int>(end));
  ui_materials.erase(from, to);
}

void MaterialManager::CreateUiMaterial(int id, std::string const& name) {
  ui_materials[id] = std::make_shared<UiMat>(name, id);
}

std::string MaterialManager::RecordName(Json::Value const& record) {
  if (!record.isObject()) return "";
  Json::Value const& name = record["name"];
  return name.isString() ? name.asString() : "";
}

bool MaterialManager::HoldsNode(ApiNode const* node) {
  if (!node) return false;
  for (auto const& entry : node_materials) {
    if (entry.second == node) return true;
  }
  return false;
}

int MaterialManager::GetNextCategory() { return free_category_slot; }

void MaterialManager::SetNextCategory(int category) { free_category_slot = category; }

VxsMaterialLoader* MaterialManager::GetVxsLoader() { return vxs_loader.get(); }

SceneEditor* MaterialManager::GetSceneEditor() { return scene_editor.get(); }

int MaterialManager::GetSuToVorluxLink(int su_id) {
  auto it = su_vor_links.find(su_id);
  return it == su_vor_links.end() ? -1 : it->second;
}

void MaterialManager::LinkSuWithVorlux(int su_id, int vor_id) {
  // Library materials are never linked.
  if (vor_id < SceneEditor::GetSceneStartSlot()) return;
  // Both sides lose their previous partners.
  auto old_vor = su_vor_links.find(su_id);
  if (old_vor != su_vor_links.end()) vor_su_links.erase(old_vor->second);
  auto old_su = vor_su_links.find(vor_id);
  if (old_su != vor_su_links.end()) su_vor_links.erase(old_su->second);
  // The new pair.
  su_vor_links[su_id] = vor_id;
  vor_su_links[vor_id] = su_id;
}

void MaterialManager::UnlinkSuFromVorlux(int su_id) {
  auto it = su_vor_links.find(su_id);
  if (it == su_vor_links.end()) return;
  vor_su_links.erase(it->second);
  su_vor_links.erase(it);
}

void MaterialManager::DiscardVorluxMaterial(ApiNode* node) {
  for (auto it = node_materials.begin(); it != node_materials.end();) {
    if (it->second == node) {
      it = node_materials.erase(it);
    } else {
      ++it;
    }
  }
}

void MaterialManager::ForgetNode(ApiNode const* node) {
  if (!node) return;
  for (auto it = node_materials.begin(); it != node_materials.end();) {
    if (it->second == node) {
      it = node_materials.erase(it);
    } else {
      ++it;
    }
  }
}

void MaterialManager::ReplaceVorluxMaterial(ApiNode* old_node, ApiNode* new_node) {
  // Null entries are failed rebuilds, not a node anyone can swap.
  if (!old_node) return;
  // Without a new node the old one is going away: forget it, keep the records.
  if (!new_node) {
    DiscardVorluxMaterial(old_node);
    return;
  }
  // A link node (the sandbox's stand-in for a material) carries a name of
  // its own ("Link to ..."); the material's display name is that of the
  // material it links to.
  ApiNode* shown = new_node->type() >= kFirstLinkerNodeType ? new_node->connectedNodeIx(0) : new_node;
  char const* shown_name = shown ? shown->name() : nullptr;
  const std::string new_name = shown_name ? shown_name : "";
  for (auto& entry : node_materials) {
    if (entry.second != old_node) continue;
    // The node.
    entry.second = new_node;
    // The UI material's name follows a named node.
    std::shared_ptr<UiMat> ui = GetUiMaterial(entry.first);
    if (ui && !new_name.empty() && new_name != ui->GetName()) ui->SetName(new_name);
    // The record; a node that serialises to nothing keeps the old one.
    const Json::Value record = NodeUtils::NodeToStr(new_node, true);
    if (!record.isNull()) str_materials[entry.first] = record;
  }
}

void MaterialManager::SetMaterialsFromStr(std::string const& text) {
  if (scene_editor) scene_editor->SetMaterialsFromStr(text);
}

bool MaterialManager::SavePngTexture(std::string const& path, int id) {
  constexpr int kSize = 256;
  ApiNode* node = nullptr;
  auto live = node_materials.find(id);
  if (live != node_materials.end()) node = live->second;
  // Built for this preview only: the registry keeps building its own nodes.
  ApiNode* temporary = nullptr;
  if (!node) {
    auto record = str_materials.find(id);
    if (record == str_materials.end()) return false;
    temporary = NodeUtils::StrToNode(record->second, 0, nullptr, 0);
    if (!temporary) return false;
    node = temporary;
  }
  std::vector<unsigned char> pixels(static_cast<size_t>(kSize) * kSize * 4, 0);
  // A refused preview must not become a blank image reported as a success.
  bool const rendered = ApiRenderEngine::previewMaterial(node, kSize, kSize, 100, 1.0f, 1, pixels.data());
  if (temporary) NodeUtils::SafeRecursiveDestroy(temporary);
  if (!rendered) {
    LOG(ERROR) << "The engine refused the preview of material " << id;
    return false;
  }
  return PngImage::save(pixels.data(), kSize, kSize, path);
}

}  // namespace Vorlux
