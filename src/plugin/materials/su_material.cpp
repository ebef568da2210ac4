#include "materials/su_material.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <json/json.h>

#include <vorlux/graph.h>
#include <vorlux/item.h>

#include "materials/editor/scene_editor.h"
#include "materials/mat_manager.h"
#include "materials/material_mirrors.h"
#include "materials/texture_tracker.h"
#include "materials/ui_mat.h"
#include "nodegraph/node_json.h"
#include "nodegraph/node_queries.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "utils/engine_ids.h"
#include "utils/files.h"
#include "utils/strings.h"

namespace Vorlux {
namespace {

PinId ColorPinOf(ApiNode const* node) {
  return node->type() == Ids::Node::kSpecularMaterial ? Ids::Pin::kReflection : Ids::Pin::kDiffuse;
}

bool IsLinked(int su_id) { return MaterialManager::GetSuToVorluxLink(su_id) >= SceneEditor::GetSceneStartSlot(); }

// A scale the transforms can be divided by again later.
bool IsUsableScale(Vec2<float> scale) {
  return std::isfinite(scale.x) && std::isfinite(scale.y) && scale.x != 0.0f && scale.y != 0.0f;
}

// Stores the record of the linked material, never an empty one: a null
// record would remove the scene material's only copy.
void StoreRecord(int engine_id, ApiNode* node) {
  if (engine_id == -1 || !node) return;
  Json::Value record = NodeUtils::NodeToStr(node, true);
  if (!record.isNull()) MaterialManager::SetMaterial(engine_id, record);
}

}  // namespace

SuMaterial::~SuMaterial() {
  TryToUpdateScale({1.0f, 1.0f});
  MaterialManager::UnlinkSuFromVorlux(su_id_);
}

Vec3<float> SuMaterial::ConvertColor(double r, double g, double b) {
  auto channel = [](double v) { return std::pow(static_cast<float>(v / 255.0), 2.2f); };
  return {channel(r), channel(g), channel(b)};
}

bool SuMaterial::TryToUpdateScale(Vec2<float> scale) {
  if (!IsLinked(su_id_) || !node_) return false;
  std::map<ApiNode*, bool> transforms;
  NodeUtils::FindAllTransformNodes(node_, transforms);
  if (scale == scale_) return false;
  // A zero or non-finite factor would leave transforms that no later scale
  // can be divided back out of.
  if (!IsUsableScale(scale) || !IsUsableScale(scale_)) return false;

  float const sx = scale_.x, sy = scale_.y, nx = scale.x, ny = scale.y;
  bool changed = false;
  for (auto const& entry : transforms) {
    ApiNode* t = entry.first;
    if (!t) continue;
    const NodeType type = t->type();
    if (type == Ids::Node::k2dTransform || type == Ids::Node::k3dTransform || type == Ids::Node::kUvTransform ||
        type == Ids::Node::kTransformValue) {
      Vec3<float> const a = t->getFloat3(Ids::Attr::kScale);
      Vec3<float> const b = t->getFloat3(Ids::Attr::kTranslation);
      float const ux = a.x / sx, uy = a.y / sy;
      float const new_x = nx * ux, new_y = ny * uy;
      t->set(Ids::Attr::kScale, Vec3<float>{new_x, new_y, a.z}, true);
      double const tx = double(b.x) - double(ux) * double(sx) * 0.5 + double(new_x) * 0.5;
      double const ty = double(b.y) - double(uy) * double(sy) * 0.5 + double(new_y) * 0.5;
      t->set(Ids::Attr::kTranslation, Vec3<float>{static_cast<float>(tx), static_cast<float>(ty), b.z}, true);
      changed = true;
    } else if (type == Ids::Node::kScaleTransform) {
      ApiNode* value = t->connectedNodeIx(0);
      if (!value) continue;
      Vec3<float> const v = value->getFloat3Ix(0);
      value->setIx(0, Vec3<float>{(v.x / sx) * nx, (v.y / sy) * ny, v.z}, true);
      changed = true;
    }
  }
  if (changed) scale_ = scale;
  return changed;
}

bool SuMaterial::TryToUpdateColor(Vec3<float> colour) {
  if (!IsLinked(su_id_) || !node_) return false;
  if (colour == color_) return false;
  if (!NodeUtils::IsMaterialType(node_->type())) return false;
  ApiNode* value = node_->connectedNode(ColorPinOf(node_));
  if (!value || value->type() != Ids::Node::kRgbColor) return false;
  value->setIx(0, colour, true);
  color_ = colour;
  return true;
}

bool SuMaterial::RevertOldVorluxMaterial() {
  if (!node_) return false;
  if (!TryToUpdateScale({1.0f, 1.0f}) || engine_id_ == -1) return false;
  StoreRecord(engine_id_, node_);
  return true;
}

void SuMaterial::PrepareNewVorluxMaterial() {
  if (!node_) return;
  Vec2<float> const remembered = scale_;
  TryToUpdateScale({1.0f, 1.0f});
  StoreRecord(engine_id_, node_);
  TryToUpdateScale(remembered);
}

bool SuMaterial::AssignVorluxMaterial(int vor_id, Vec2<float> scale, Vec3<float> colour) {
  bool const id_changed = engine_id_ != vor_id;
  // The stored colour is the host colour last written to a linked material
  // (white for a new mirror), and it stays when the link moves: a host
  // colour equal to it leaves the newly linked material its own colour.
  if (id_changed) {
    RevertOldVorluxMaterial();
    engine_id_ = vor_id;
  }
  ApiNode* linked = MaterialManager::GetMaterialNode(vor_id);
  if (!linked) {
    // The caller falls back to the own node; the link of the old id goes
    // with the revert above.
    node_ = nullptr;
    return false;
  }
  node_ = linked;
  MaterialManager::LinkSuWithVorlux(su_id_, vor_id);
  if (std::shared_ptr<UiMat> ui = MaterialManager::GetUiMaterial(vor_id)) ui->BuildPreviewTexture(false);
  // Library ids are not linked: colour and scale then stay the library's.
  bool const colour_changed = TryToUpdateColor(colour);
  bool const scale_changed = TryToUpdateScale(scale);
  if (id_changed || colour_changed || scale_changed) PrepareNewVorluxMaterial();
  return true;
}

void SuMaterial::AssignSuMaterial(std::string const& name, std::string const& texture, Vec3<float> colour,
                                  Vec2<float> scale) {
  // 1. The own node; a linked scene material is never rebuilt as one.
  if (!own_node_) {
    own_node_ = ApiNode::create(MaterialOptions::DefaultMaterial(), ApiProjectManager::rootNodeGraph(), true);
  }
  node_ = own_node_;
  // Null, or the sandbox's link node standing in for the copy the user
  // edits in the engine window: that copy is not rebuilt from the host's
  // values (and the link is no material to build in).
  if (!node_ || !NodeUtils::IsMaterialType(node_->type())) {
    MaterialManager::UnlinkSuFromVorlux(su_id_);
    return;
  }

  // 2. Name, flag and colour pin.
  node_->setName(name.c_str());
  node_->setPinValue(Ids::Pin::kSmooth, true, true);
  const PinId colour_pin = ColorPinOf(node_);

  // 3.-4. What the texture asks for.
  bool wants_opacity_value = texture_ == "null" || opacity_node_type_ == Ids::Node::kFloatValue;
  bool image_needed;
  if (!has_texture_) {
    image_needed = !texture.empty() || (!texture_.empty() && texture_ != "null");
  } else {
    image_needed = (texture_mode == 1 || texture_mode == 2) && !texture.empty() && texture != texture_;
  }

  ApiNode* image = nullptr;
  ApiNode* alpha = nullptr;
  if (!image_needed) {
    // 5. A plain colour, when there is no texture: an image kept because
    // the same texture came again stays.
    if (texture_mode == 0 && texture.empty()) {
      ApiNode* value = node_->createInternal(colour_pin, Ids::Node::kRgbColor, true, true);
      if (value) value->set(Ids::Attr::kValue, colour, true);
      texture_ = "null";
    }
  } else {
    // 6. The image, and its alpha for formats that carry one.
    image = node_->createInternal(colour_pin, Ids::Node::kImageTexture, true, true);
    has_texture_ = true;
    if (!texture.empty()) texture_ = texture;
    if (image) {
      image->set(Ids::Attr::kFileName, texture_, false);
      image->set(Ids::Attr::kReload, false, true);
    }
    const std::string ext = Strings::LowerExtension(texture_);
    if (ext == "png" || ext == "tif" || ext == "tiff") {
      alpha = node_->createInternal(Ids::Pin::kOpacity, Ids::Node::kAlphaImage, true, true);
      if (alpha) {
        alpha->set(Ids::Attr::kFileName, texture_, false);
        alpha->set(Ids::Attr::kReload, false, true);
      }
      wants_opacity_value = false;
    }
  }

  // 7. The UV placement.
  if (texture_mode == 1 || texture_mode == 2) {
    float const sx = scale.x, sy = scale.y;
    Matrix<float> const uv{{{sx, 0, 0, 0.5f * sx - 0.5f}, {0, sy, 0, 0.5f * sy - 0.5f}, {0, 0, 1, 0}}};
    if (image) image->setPinValue(Ids::Pin::kTransform, uv, true);
    if (alpha && alpha->type() == Ids::Node::kAlphaImage) alpha->setPinValue(Ids::Pin::kTransform, uv, true);
  }

  // 8. A constant opacity.
  ApiNode* opacity_value = nullptr;
  if (wants_opacity_value) {
    opacity_value = node_->createInternal(Ids::Pin::kOpacity, Ids::Node::kFloatValue, true, true);
    if (opacity_value) opacity_value->setIx(0, opacity, true);
  }

  // 9.
  ApiNode* opacity_node = alpha ? alpha : opacity_value;
  opacity_node_type_ = opacity_node ? opacity_node->type() : 0;
  MaterialManager::UnlinkSuFromVorlux(su_id_);
}

void SuMaterial::ReplaceVorluxNode(ApiNode* old_node, ApiNode* new_node) {
  if (!old_node) return;
  if (node_ == old_node) node_ = new_node;
  if (own_node_ == old_node) own_node_ = new_node;
  if (new_node && name_ == old_node->name()) {
    const std::string new_name = new_node->name();
    if (!new_name.empty()) name_ = new_name;
  }
}

void SuMaterial::DiscardVorluxNode(ApiNode* node) {
  if (!node) return;
  if (node_ == node) {
    // The scale and colour applied went with the node: the next one (a
    // scene material rebuilt from its record, at scale 1) is linked as a
    // new mirror links it.
    node_ = nullptr;
    scale_ = {1.0f, 1.0f};
    color_ = {1.0f, 1.0f, 1.0f};
  }
  if (own_node_ == node) {
    // A rebuilt own node starts without texture nodes.
    own_node_ = nullptr;
    has_texture_ = false;
    opacity_node_type_ = 0;
  }
}

void SuMaterial::StartAgain() {
  node_ = nullptr;
  scale_ = {1.0f, 1.0f};
  color_ = {1.0f, 1.0f, 1.0f};
  name_ = "default";
  engine_id_ = -1;
  texture_mode = 0;
  opacity = 1.0f;
  if (!own_node_) {
    has_texture_ = false;
    opacity_node_type_ = 0;
    texture_ = "null";
  }
}

bool SuMaterial::Apply(MaterialUpdate const& update) {
  int const id = update.id;
  std::string const& name = update.name;
  std::vector<std::string> const& names = update.texture_names;
  std::vector<std::string> const& contents = update.texture_contents;
  Vec3<float> const colour = ConvertColor(update.r, update.g, update.b);
  std::string texture_path = Strings::MakeCanonical(update.texture_path);

  // The textures the material carries along; its image nodes are pointed
  // at these before any other material's files of the same name.
  TextureTracker::ShippedTextures shipped;
  std::string first_name;
  std::string content;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i == 0) first_name = names[i];
    // A name without its own content shares the previous one's file.
    if (i < contents.size() && !contents[i].empty()) {
      content.clear();
      Strings::Base64Decode(contents[i], content);
    }
    shipped.Add(names[i], content);
  }
  texture_path = TextureTracker::UpdateFile(texture_path, first_name);

  if (id == -1) return false;
  bool const existed = MaterialMirrors::IsValid(id);
  std::shared_ptr<SuMaterial> mirror = existed ? MaterialMirrors::Get(id) : MaterialMirrors::TakeDropped(id);
  // Faces painted with a mirror the registry dropped still hold it: it is
  // the one made again, so that they take the node it gets now.
  bool const painted = existed || mirror;
  if (mirror && !existed) mirror->StartAgain();
  if (!mirror) mirror = std::make_shared<SuMaterial>(id);
  ApiNode* previous_node = mirror->node_;

  // A scene material, when it can be built.
  Vec2<float> const scale{update.scale_x, update.scale_y};
  bool linked = false;
  if (update.vor_id != -1) {
    linked = mirror->AssignVorluxMaterial(update.vor_id, scale, colour);
    mirror->name_ = name;
    if (!texture_path.empty()) mirror->texture_ = texture_path;
  }
  // The own material.
  if (!linked) {
    mirror->RevertOldVorluxMaterial();
    mirror->engine_id_ = -1;
    mirror->opacity = update.opacity;
    mirror->name_ = name;
    mirror->texture_mode = update.texture_mode;
    mirror->AssignSuMaterial(mirror->name_, texture_path, colour, scale);
    // The graph the user edited, as the front end stored it, stands for the
    // built node.
    if (!update.graph.empty()) {
      if (ApiNode* restored = VorluxWindow::DeserializeMaterial(update.graph, ApiProjectManager::rootNodeGraph())) {
        mirror->node_ = restored;
        MaterialManager::UnlinkSuFromVorlux(id);
      }
    }
  }

  VorluxWindow::ReplaceTextures(mirror->node_);
  MaterialMirrors::Set(id, mirror);
  // Faces already mapped to this mirror follow a changed node (a new mirror
  // is on no face yet).
  if (painted && mirror->node_ != previous_node) MaterialMirrors::RemapMeshes(*mirror);
  VorluxWindow::UpdateSandbox(mirror->node_, id);
  return true;
}

}  // namespace Vorlux
