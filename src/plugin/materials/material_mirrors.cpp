#include "materials/material_mirrors.h"

#include <iterator>
#include <utility>

#include "materials/su_material.h"

namespace Vorlux {
namespace {

MaterialMirrors::Map mirrors;
MaterialMirrors::RemapMeshesFn remap_meshes = nullptr;
// Mirrors erased for want of an engine node, by host id. Faces painted with
// one keep it; when the front end sends that host material again, the same
// object is registered again, so that those faces render with its new node.
std::map<int, std::weak_ptr<SuMaterial>> dropped;

}  // namespace

MaterialMirrors::Map const& MaterialMirrors::All() { return mirrors; }

std::shared_ptr<SuMaterial> MaterialMirrors::Get(int id) {
  auto it = mirrors.find(id);
  return it == mirrors.end() ? nullptr : it->second;
}

// An id stored with an empty pointer counts as invalid, just like an absent one.
bool MaterialMirrors::IsValid(int id) { return Get(id) != nullptr; }

void MaterialMirrors::Set(int id, std::shared_ptr<SuMaterial> material) {
  dropped.erase(id);
  mirrors[id] = std::move(material);
}

void MaterialMirrors::Flush() {
  mirrors.clear();
  dropped.clear();
}

void MaterialMirrors::DiscardVorluxMaterial(ApiNode* node) {
  for (auto it = dropped.begin(); it != dropped.end();) it = it->second.expired() ? dropped.erase(it) : std::next(it);
  for (auto it = mirrors.begin(); it != mirrors.end();) {
    SuMaterial* material = it->second.get();
    if (material) material->DiscardVorluxNode(node);
    if (!material || !material->GetNode()) {
      if (material && it->second.use_count() > 1) dropped[it->first] = it->second;
      it = mirrors.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<SuMaterial> MaterialMirrors::TakeDropped(int id) {
  auto it = dropped.find(id);
  if (it == dropped.end()) return nullptr;
  std::shared_ptr<SuMaterial> material = it->second.lock();
  dropped.erase(it);
  return material;
}

void MaterialMirrors::ReplaceVorluxMaterial(ApiNode* old_node, ApiNode* new_node) {
  for (auto& entry : mirrors) {
    SuMaterial* material = entry.second.get();
    if (material) material->ReplaceVorluxNode(old_node, new_node);
  }
}

bool MaterialMirrors::HoldsVorluxMaterial(ApiNode const* node) {
  // Without this check, null would match any mirror that has no node.
  if (!node) return false;
  for (auto const& entry : mirrors) {
    if (entry.second && entry.second->GetNode() == node) return true;
  }
  return false;
}

void MaterialMirrors::SetRemapMeshes(RemapMeshesFn remap) { remap_meshes = remap; }

void MaterialMirrors::RemapMeshes(SuMaterial const& material) {
  if (remap_meshes) remap_meshes(material);
}

}  // namespace Vorlux
