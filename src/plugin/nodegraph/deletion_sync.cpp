#include "nodegraph/deletion_sync.h"

#include <vorlux/change_manager.h>
#include <vorlux/graph.h>

#include <array>
#include <cstddef>

#include "nodegraph/vor_window.h"
#include "utils/debug_log.h"

namespace Vorlux {
namespace NodeUtils {
namespace {

using Event = ApiChangeManager::ChangeEvent;

bool tracking = false;
int quiet_depth = 0;
std::array<NodeForgetter, static_cast<size_t>(NodeHolder::Count)> forgetters{};

// Runs inside the engine's event delivery, where the deleted item is still
// readable (it is freed only after the delivery): nothing may leave it.
void OnDeleted(Event const& event, void*) {
  try {
    if (event.mType != Event::ITEM_DELETE || !event.mChangedItem) return;
    ForgetDeletedItem(event.mChangedItem);
  } catch (...) {
    DebugLog("A deleted engine item could not be forgotten");
  }
}

const ApiChangeManager::Observer observer{&OnDeleted, nullptr};

// The graphs whose items the plug-in holds: the root graph (scene
// materials, meshes, scatters, material maps, the group, render targets)
// and the sandbox (material copies and link nodes). The engine tells a
// graph's observers about the deletion of its own items.
void Observe() {
  if (ApiNodeGraph* root = ApiProjectManager::rootNodeGraph())
    ApiChangeManager::observeApiItem(root, observer, Event::ITEM_DELETE);
  if (VorluxWindow::sandbox)
    ApiChangeManager::observeApiItem(VorluxWindow::sandbox.get(), observer, Event::ITEM_DELETE);
}

}  // namespace

void TrackDeletions() {
  tracking = true;
  if (quiet_depth == 0) Observe();
}

void StopTrackingDeletions() {
  tracking = false;
  ApiChangeManager::stopObserving(observer);
}

void SetNodeForgetter(NodeHolder holder, NodeForgetter forget) { forgetters[static_cast<size_t>(holder)] = forget; }

void DeliverPendingDeletions() {
  if (ApiChangeManager::pendingEventCount() != 0) ApiChangeManager::update();
}

void ForgetDeletedItem(ApiItem* item) {
  if (!item) return;
  // The kind stays readable on a deleted item; only nodes are held by the
  // managers, graphs only by the window (its sandbox).
  if (item->isNode()) {
    ApiNode const* node = static_cast<ApiNode*>(item);
    for (NodeForgetter forget : forgetters)
      if (forget) forget(node);
  }
  VorluxWindow::ForgetItem(item);
}

QuietDeletions::QuietDeletions() {
  // Observations are looked at when an event is queued: without one the
  // plug-in's deletions queue nothing for the listener.
  if (quiet_depth++ == 0 && tracking) ApiChangeManager::stopObserving(observer);
}

QuietDeletions::~QuietDeletions() {
  // A graph the plug-in destroyed is refused by the engine (and is no
  // longer the window's sandbox).
  if (--quiet_depth == 0 && tracking) Observe();
}

}  // namespace NodeUtils
}  // namespace Vorlux
