// The front end's application of the mirror, with the one INFO line that
// tells a support engineer what each application cost and what it wrote.
#include <glog/logging.h>

#include <chrono>
#include <iomanip>

#include "sketchup/su_manager.h"

namespace Vorlux {

bool SketchupManager::ApplyGeometry() {
  auto const start = std::chrono::steady_clock::now();
  bool const applied = ApplyGeometryLocal();
  auto const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ApplicationSummary const& summary = LastApplication();
  LOG(INFO) << "Geometry applied (" << (summary.full ? "full" : "incremental") << "): " << summary.meshes << " meshes; "
            << summary.records_written << " placement records written with " << summary.placements_written
            << " placements; " << std::fixed << std::setprecision(1) << ms << " ms";
  return applied;
}

}  // namespace Vorlux
