/*
 * Keeps one map from host id to shared mirror for the whole program and walks it when an engine
 * node is discarded, replaced or searched for. The mirrors drop or swap the node themselves. The
 * map itself changes only when an entry is set, flushed or left without a node.
 */
#include "materials/material_mirrors.h"

#include <utility>

#include "materials/su_material.h"

namespace Vorlux {
namespace {

MaterialMirrors::Map mirrors;
MaterialMirrors::RemapMeshesFn remap_meshes = nullptr;

}  // namespace

MaterialMirrors::Map const& MaterialMirrors::All() { return mirrors; }

std::shared_ptr<SuMaterial> MaterialMirrors::Get(int id) {
  auto it = mirrors.find(id);
  return it == mirrors.end() ? nullptr : it->second;
}

// An id stored with an empty pointer counts as invalid, just like an absent one.
bool MaterialMirrors::IsValid(int id) { return Get(id) != nullptr; }

void MaterialMirrors::Set(int id, std::shared_ptr<SuMaterial> material) { mirrors[id] = std::move(material); }

void MaterialMirrors::Flush() { mirrors.clear(); }

void MaterialMirrors::DiscardVorluxMaterial(ApiNode* node) {
  for (auto it = mirrors.begin(); it != mirrors.end();) {
    SuMaterial* material = it->second.get();
    if (material) material->DiscardVorluxNode(node);
    // Tested for each entry, so a mirror that had no node beforehand is erased too.
    if (!material || !material->GetNode()) {
      it = mirrors.erase(it);
    } else {
      ++it;
    }
  }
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
