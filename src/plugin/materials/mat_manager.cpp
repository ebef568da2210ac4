#include "materials/mat_manager.h"

#include <glog/logging.h>

namespace Vorlux {

bool MaterialManager::Init() {
  LOG(INFO) << "Creating MaterialManager...";
  LOG(INFO) << "MaterialManager Created";
  return true;
}

void MaterialManager::Cleanup() { LOG(INFO) << "MaterialManager Destroyed"; }

}  // namespace Vorlux
