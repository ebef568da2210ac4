// Weak fallbacks for the scene-file and preview entry points, so that the
// library links while their real implementations (scene text, packages,
// preview rendering) are built in their own files; those definitions
// replace these at link time.
#include "engine_state.h"
#include "vorlux/graph.h"
#include "vorlux/render_engine.h"

namespace Vorlux {

__attribute__((weak)) bool ApiRootNodeGraph::import(char const*, AssetMissingCallback, void*) { return false; }

__attribute__((weak)) bool ApiRootNodeGraph::import(char const*, size_t, char const*, uint32_t&,
                                                    AssetMissingCallback, void*) {
  return false;
}

__attribute__((weak)) char const* ApiRootNodeGraph::exportToString(char const*, bool) { return ""; }

__attribute__((weak)) bool ApiRootNodeGraph::exportToFile(char const*) { return false; }

__attribute__((weak)) bool ApiRenderEngine::previewMaterial(ApiNode const*, uint32_t, uint32_t, uint32_t, float,
                                                            int32_t, unsigned char*) {
  return false;
}

}  // namespace Vorlux
