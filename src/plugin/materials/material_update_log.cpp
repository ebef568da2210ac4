// One INFO line per material update from the front end: which material,
// what it asked for and whether it was taken, so that a support engineer can
// follow a model's materials through the main log.
#include <glog/logging.h>

#include "materials/su_material.h"
#include "utils/log_text.h"

namespace Vorlux {

bool SuMaterial::ApplyAndLog(MaterialUpdate const& update) {
  bool const applied = Apply(update);
  LOG(INFO) << "Material update " << update.id << " " << Quoted(update.name) << ": "
            << (update.vor_id == -1 ? std::string("own material")
                                    : "linked to scene material " + std::to_string(update.vor_id))
            << (update.texture_path.empty() ? std::string(", no texture") : ", texture " + Quoted(update.texture_path))
            << ", " << update.texture_names.size() << " carried texture file(s), "
            << (update.graph.empty() ? "no edited graph" : "an edited graph") << ": "
            << (applied ? "applied" : "refused (no material id)");
  return applied;
}

}  // namespace Vorlux
