// The scene reset runs over every manager, so it lives here, above them all.
#include <string>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/item.h>
#include <vorlux/render_engine.h>

#include "application/app_manager.h"
#include "materials/mat_manager.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/su_manager.h"
#include "utils/engine_ids.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// Copies the root graph's item pointers into a separate vector, so callers can destroy nodes while
// looping over it. Null entries are left out, and without a root graph the list is empty.
std::vector<ApiItem*> RootItems() {
  std::vector<ApiItem*> out;
  ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
  if (!root) return out;
  ApiItemArray items;
  root->getOwnedItems(items);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]) out.push_back(items[i]);
  }
  return out;
}
}  // namespace

void AppManager::ResetScene() {
  VorluxManager::CreateRenderTarget();
  SketchupManager::FlushGeometryLocal();
  MaterialManager::CleanMaterials();

  std::vector<ApiItem*> items = RootItems();
  for (ApiItem* item : items) {
    if (!item->isNode() || item->toNode()->type() != Ids::Node::kRenderTarget) continue;
    ApiNode* node = item->toNode();
    if (VorluxManager::IsRenderTarget(node)) {
      // The current render target survives the reset, so its mesh input is unlinked here, before
      // the next pass destroys scene nodes; other render targets are destroyed.
      node->connectTo(Ids::Pin::kMesh, nullptr, true, false);
      node->configureEmptyPins();
    } else {
      NodeUtils::SafeDestroy(node);
    }
  }
  // Listed afresh, because the pass above may have destroyed nodes that the old pointers still
  // name.
  items = RootItems();
  for (ApiItem* item : items) {
    if (!item->isNode() || item->toNode()->type() == Ids::Node::kRenderTarget) continue;
    // Nodes belonging to a proxy are held back for the last pass, which drops them through
    // ProxyManager by key instead of destroying them directly.
    if (ProxyManager::FindProxy(item).empty()) {
      ApiNode* node = item->toNode();
      NodeUtils::SafeDestroy(node);
    }
  }
  items = RootItems();
  for (ApiItem* item : items) {
    if (!item->isNode() || item->toNode()->type() == Ids::Node::kRenderTarget) continue;
    std::string key = ProxyManager::FindProxy(item);
    if (!key.empty()) ProxyManager::DropProxy(key);
  }

  VorluxWindow::ClearSandbox();
}

}  // namespace Vorlux
