#include "sketchup/su_manager.h"

#include <glog/logging.h>

namespace Vorlux {

bool SketchupManager::Init() {
  LOG(INFO) << "Creating SketchupManager...";
  LOG(INFO) << "SketchupManager Created";
  return true;
}

void SketchupManager::Cleanup() { LOG(INFO) << "SketchupManager Destroyed"; }

}  // namespace Vorlux
