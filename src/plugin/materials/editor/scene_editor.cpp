#include "materials/editor/scene_editor.h"

#include <glog/logging.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>

#include <json/json.h>

#include <vorlux/graph.h>
#include <vorlux/item.h>

#include "materials/mat_manager.h"
#include "nodegraph/node_json.h"
#include "utils/engine_ids.h"
#include "utils/files.h"
#include "utils/message.h"

namespace Vorlux {
namespace {

// Material kind (the front end's index) -> engine material node type.
constexpr NodeType kKindTypes[] = {Ids::Node::kDiffuseMaterial, Ids::Node::kGlossyMaterial,
                                   Ids::Node::kMetallicMaterial, Ids::Node::kSpecularMaterial,
                                   Ids::Node::kToonMaterial};
constexpr int kKindCount = sizeof(kKindTypes) / sizeof(kKindTypes[0]);

// An image node on `pin` showing `texture`; nothing when the engine refuses.
void AddImage(ApiNode* material, PinId pin, NodeType type, std::string const& texture) {
  ApiNode* image = material->createInternal(pin, type, true, true);
  if (!image) return;
  image->set(Ids::Attr::kFileName, texture, false);
  image->set(Ids::Attr::kReload, false, true);
}

}  // namespace

bool SceneEditor::ReadId(std::string const& text, int& id) {
  char const* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long const value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  id = static_cast<int>(value);
  return true;
}

SceneEditor::SceneEditor() {
  LOG(INFO) << "Creating SceneEditor...";
  active_material_id_ = -1;
  free_slot_ = GetSceneStartSlot();
  LOG(INFO) << "SceneEditor Created";
}

SceneEditor::~SceneEditor() {
  // The editor dies when the bundle unloads, after shutdown has closed the
  // logging library (which would then write to the host's stderr).
  if (google::IsGoogleLoggingInitialized()) LOG(INFO) << "SceneEditor Destroyed";
}

void SceneEditor::Clear() {
  MaterialManager::RemoveUiMaterials(GetSceneStartSlot(), free_slot_);
  free_slot_ = GetSceneStartSlot();
}

void SceneEditor::UpdateFreeSlot(int id) {
  if (free_slot_ <= id) free_slot_ = static_cast<int64_t>(id) + 1;
}

int SceneEditor::AddNewMaterial(int kind, std::string const& name, std::string const& texture, float r, float g,
                                float b, float /*su*/, float /*sv*/) {
  // Kind and a free id (checked first, so a refusal uses no engine node).
  if (kind < 0 || kind >= kKindCount) return -1;
  if (free_slot_ > INT_MAX) return -1;

  // The material node.
  const NodeType type = kKindTypes[kind];
  ApiNode* node = ApiNode::create(type, ApiProjectManager::rootNodeGraph(), true);
  if (!node) return -1;

  // Its colour input, for the kinds that take one.
  if (type == Ids::Node::kGlossyMaterial || type == Ids::Node::kDiffuseMaterial ||
      type == Ids::Node::kSpecularMaterial) {
    bool const reflective = type == Ids::Node::kSpecularMaterial;
    if (!texture.empty()) {
      AddImage(node, reflective ? Ids::Pin::kReflection : Ids::Pin::kDiffuse, Ids::Node::kImageTexture, texture);
      const std::string ext = Strings::LowerExtension(texture);
      if (ext == "png" || ext == "tif" || ext == "tiff")
        AddImage(node, Ids::Pin::kOpacity, Ids::Node::kAlphaImage, texture);
    } else if (r >= 0 && g >= 0 && b >= 0) {
      ApiNode* color = node->createInternal(reflective ? Ids::Pin::kTransmission : Ids::Pin::kDiffuse,
                                            Ids::Node::kRgbColor, true, true);
      if (color) color->set(Ids::Attr::kValue, Vec3<float>{r, g, b}, true);
    }
  }

  // Name and record.
  if (!name.empty()) node->setName(name.c_str());
  const Json::Value record = NodeUtils::NodeToStr(node, true);

  // The id, and the material under it.
  int const id = static_cast<int>(free_slot_);
  ++free_slot_;
  MaterialManager::SetMaterial(id, node);
  MaterialManager::SetMaterial(id, record);
  // Shown in the material UI under the node's name (the engine's default
  // name for an unnamed one).
  char const* shown = node->name();
  MaterialManager::CreateUiMaterial(id, shown ? shown : "");
  return id;
}

void SceneEditor::SetMaterialsFromStr(std::string const& text) {
  // No store: no scene materials.
  if (text.empty()) {
    MaterialManager::CleanMaterials();
    return;
  }

  // An unreadable store changes nothing.
  Json::Value root;
  if (!Message::ParseJson(text, root)) {
    LOG(INFO) << "Failed to read materials from .skp file";
    return;
  }

  // A readable store replaces the materials, even an empty one. A
  // root or "materials" that is no object holds no members.
  MaterialManager::CleanMaterials();
  if (!root.isObject()) return;
  Json::Value const& materials = root["materials"];
  if (!materials.isObject()) return;

  // Members in name order (jsoncpp lists them sorted).
  for (std::string const& key : materials.getMemberNames()) {
    Json::Value const& record = materials[key];
    if (record.isNull()) continue;
    int id = 0;
    if (!ReadId(key, id) || id <= 0) continue;
    MaterialManager::SetMaterial(id, record);
    MaterialManager::CreateUiMaterial(id, MaterialManager::RecordName(record));
    UpdateFreeSlot(id);
  }
}

}  // namespace Vorlux
