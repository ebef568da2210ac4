#include "materials/loaders/vxs_material_set.h"

#include <glog/logging.h>

#include <vector>

#include "materials/loaders/vxs_loader.h"
#include "materials/mat_manager.h"
#include "materials/material_mirrors.h"
#include "nodegraph/node_json.h"
#include "nodegraph/node_queries.h"
#include "nodegraph/node_utils.h"

namespace Vorlux {

std::shared_ptr<VxsMaterialSet> VxsMaterialSet::Create(std::string name, std::string path) {
  VxsMaterialLoader* loader = MaterialManager::GetVxsLoader();
  if (!loader) return nullptr;
  if (std::shared_ptr<VxsMaterialSet> existing = loader->FindSet(path)) return existing;
  auto set = std::make_shared<VxsMaterialSet>();
  set->name = std::move(name);
  set->path = path;
  set->category = MaterialManager::GetNextCategory();
  MaterialManager::SetNextCategory(set->category + 1);
  loader->StoreSet(path, set);
  return set;
}

void VxsMaterialSet::Clean() {
  // The registry only forgets the nodes; one that nothing holds would stay
  // in the project as a stray copy with every re-import. Nothing holds it
  // when no engine link uses it and neither another material id nor a
  // host material's mirror renders with it: a mirror linked to a library
  // id keeps painting its faces with the node it has until its next update.
  std::vector<ApiNode*> released;
  for (int id : indices) {
    ApiNode* node = MaterialManager::GetMaterialNode(id);
    MaterialManager::EraseMaterial(id);
    if (node) released.push_back(node);
  }
  for (ApiNode* node : released) {
    if (!NodeUtils::IsOrphanNode(node) || MaterialManager::HoldsNode(node) ||
        MaterialMirrors::HoldsVorluxMaterial(node)) {
      continue;
    }
    NodeUtils::SafeDestroy(node);
  }
}

void VxsMaterialSet::AddMaterials(Json::Value const& materials) {
  VxsMaterialLoader* loader = MaterialManager::GetVxsLoader();
  const size_t n = materials.isArray() ? materials.size() : 0;
  const size_t k = indices.size();
  for (size_t i = 0; i < n; ++i) {
    bool const is_new = i >= k;
    int const id = is_new ? (loader ? loader->TakeNextSlot() : -1) : indices[i];
    if (id < 0) {
      // The library range is used up: the rest stay out rather than take
      // scene material ids.
      LOG(ERROR) << "VxsMaterialSet: no library material id left for " << (n - i) << " material(s) of " << path;
      break;
    }
    Json::Value const& record = materials[static_cast<Json::ArrayIndex>(i)];
    MaterialManager::SetMaterial(id, record);
    MaterialManager::SetMaterial(id, NodeUtils::StrToNode(record, 0, nullptr, 0));
    MaterialManager::CreateUiMaterial(id, MaterialManager::RecordName(record));
    if (is_new) indices.push_back(id);
  }
  if (n < k) indices.resize(n);
}

}  // namespace Vorlux
