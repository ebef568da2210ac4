#include "materials/loaders/vxs_loader.h"

#include <glog/logging.h>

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
  MaterialManager::RemoveUiMaterials(kFirstSlot, next_slot_);
  next_slot_ = kFirstSlot;
}

}  // namespace Vorlux
