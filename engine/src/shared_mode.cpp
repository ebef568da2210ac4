// Shared mode start and exit.
#include <vorlux/shared_mode.h>

#include "engine_state.h"
#include "item_impl.h"
#include "renderer_wish.h"
#include "scene_io.h"

namespace Vorlux {

// Turns shared mode on and off through one flag in the single engine state. A start is refused
// when the failure switch is set or the host code is missing, and only then does the error text
// become non-null. Exit works from the outside in: observers, root graphs other than the
// project's, the project's contents, render state, package folders, and tombstones last.
bool apiMode_Shared_start(char const* hostCode, bool, char const** errorText, SharedModeCallback, void*) {
  detail::EngineState& e = detail::Engine();
  if (errorText) *errorText = nullptr;
  if (e.failStart) {
    // Points into the engine's own string, so the text lasts only until that string is changed.
    if (errorText) *errorText = e.startFailureText.c_str();
    return false;
  }
  if (!hostCode || !*hostCode) {
    if (errorText) *errorText = "no host integration code given";
    return false;
  }
  e.sharedRunning = true;
  detail::ProjectRoot();
  return true;
}

bool apiMode_Shared_exit(char const** errorText) {
  if (errorText) *errorText = nullptr;
  detail::EngineState& e = detail::Engine();
  // Everything goes: the project's items, temporary root graphs, observers.
  ApiChangeManager::stopObserving();
  detail::LiveItems const& live = detail::AllItems();
  for (detail::ItemImpl* item : std::vector<detail::ItemImpl*>(live.begin(), live.end()))
    if (!item->destroyed && item->kind == detail::ItemKind::RootGraph && item != e.projectRoot)
      detail::DestroyItem(item);
  if (e.projectRoot) ApiProjectManager::rootNodeGraph()->clear();
  detail::ResetChangeManager();
  e.renderTarget = nullptr;
  e.renderState = ApiRenderEngine::RENDER_STOPPED;
  detail::SetPictureWanted(false);
  e.sharedRunning = false;
  // Extraction folders of every package read, whatever still names them.
  SceneIo::RemoveAllPackageFolders();
  detail::FreeTombstones();
  return true;
}

bool apiMode_Shared_running() { return detail::Engine().sharedRunning; }

}  // namespace Vorlux
