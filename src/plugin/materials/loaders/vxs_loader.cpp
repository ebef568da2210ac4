/*
 * Groups library materials into one set per file path and hands out their ids. AddExisting gets
 * the set from VxsMaterialSet::Create, which looks it up and stores it through this loader. The
 * set then draws ids from TakeNextSlot only for materials beyond those it already has ids for.
 */
#include "materials/loaders/vxs_loader.h"

#include <glog/logging.h>

#include "materials/loaders/vxs_material_set.h"
#include "materials/mat_manager.h"

namespace Vorlux {

VxsMaterialLoader::VxsMaterialLoader() {
  LOG(INFO) << "Creating VxsMaterialLoader...";
  next_slot_ = kFirstSlot;
  LOG(INFO) << "VxsMaterialLoader Created";
}

VxsMaterialLoader::~VxsMaterialLoader() {
  // The loader dies when the bundle unloads, after shutdown has closed the
  // logging library (which would then write to the host's stderr).
  if (google::IsGoogleLoggingInitialized()) LOG(INFO) << "VxsMaterialLoader Destroyed";
}

void VxsMaterialLoader::Clear() {
  // Needs next_slot_ before it is reset: it is one past the last id handed out.
  MaterialManager::RemoveUiMaterials(kFirstSlot, next_slot_);
  next_slot_ = kFirstSlot;
  sets_.clear();
}

void VxsMaterialLoader::AddExisting(std::string path, Json::Value& materials) {
  if (materials.isNull()) return;
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::shared_ptr<VxsMaterialSet> set = VxsMaterialSet::Create(std::move(name), path);
  if (!set) return;
  // Must precede AddMaterials: Clean erases whatever the set's ids hold, which afterwards would be
  // the new materials.
  set->Clean();
  set->AddMaterials(materials);
}

int VxsMaterialLoader::TakeNextSlot() {
  // The last id given is 19999; after that the counter stays at 20000.
  if (next_slot_ >= kEndSlot) return -1;
  return next_slot_++;
}

std::shared_ptr<VxsMaterialSet> VxsMaterialLoader::FindSet(std::string const& path) const {
  auto found = sets_.find(path);
  return found == sets_.end() ? nullptr : found->second;
}

void VxsMaterialLoader::StoreSet(std::string const& path, std::shared_ptr<VxsMaterialSet> set) {
  sets_[path] = std::move(set);
}

}  // namespace Vorlux
