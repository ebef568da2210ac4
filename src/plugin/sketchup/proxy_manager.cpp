#include "sketchup/proxy_manager.h"

#include <glog/logging.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include <vorlux/graph.h>
#include <vorlux/item.h>

#include "materials/loaders/vxs_loader.h"
#include "materials/mat_manager.h"
#include "nodegraph/deletion_sync.h"
#include "nodegraph/node_queries.h"
#include "nodegraph/node_utils.h"
#include "utils/engine_ids.h"
#include "utils/files.h"
#include "utils/log_text.h"

namespace Vorlux {

namespace {

// A node someone else deletes (the user, in the engine window) is let go
// of before any later call can reach it.
[[maybe_unused]] bool const deletion_forgetter_installed = [] {
  NodeUtils::SetNodeForgetter(NodeUtils::NodeHolder::Proxies, &ProxyManager::ForgetNode);
  return true;
}();

// Proxies by the exact path text they were created from.
std::map<std::string, std::shared_ptr<Proxy>> proxies;

std::shared_ptr<Proxy> Registered(std::string const& path) {
  auto found = proxies.find(path);
  return found == proxies.end() ? nullptr : found->second;
}

// The path comes from the model: it is only ever read as a file, so a
// folder, a device or a pipe (which could block the host) is refused here.
bool IsRegularFile(std::string const& path) {
  struct stat info {};
  return path.find('\0') == std::string::npos && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::set<ApiItem const*> SandboxItems(ApiNodeGraph* root) {
  return NodeUtils::GetOwnedItems(root, NodeUtils::IsSandbox);
}

}  // namespace

Proxy::~Proxy() {
  NodeUtils::SafeDestroy(node);
  // Its extraction folder goes with it.
  NodeUtils::DestroyItem(package_graph);
}

std::shared_ptr<Proxy> ProxyManager::CreateProxy(std::string const& path) {
  bool const known = Registered(path) != nullptr;
  const std::string ext = Strings::LowerExtension(path);
  std::shared_ptr<Proxy> proxy;
  if (ext == "obj") proxy = InitObjProxy(path);
  if (ext == "vxs") proxy = InitVxsProxy(path, true);
  if (ext == "vxpk") proxy = InitVxsProxy(path, false);
  // A refused proxy leaves the definition without geometry: the one place
  // a user can learn why is this line.
  if (!proxy) {
    LOG(INFO) << "Proxy not loaded: " << Quoted(path)
              << " (not an obj, vxs or vxpk file, missing, unreadable, or without a mesh)";
  } else if (!known) {
    LOG(INFO) << "Proxy loaded: " << Quoted(path);
  }
  return proxy;
}

std::shared_ptr<Proxy> ProxyManager::InitObjProxy(std::string const& path) {
  if (std::shared_ptr<Proxy> known = Registered(path)) return known;
  if (!IsRegularFile(path)) return nullptr;
  ApiNode* node = ApiNode::create(Ids::Node::kMesh, ApiProjectManager::rootNodeGraph(), true);
  if (!node) return nullptr;
  node->set(Ids::Attr::kFileName, path, false);
  node->set(Ids::Attr::kReload, false, false);
  node->evaluate();
  // The engine keeps an unreadable or broken file's mesh empty without a
  // word; an empty proxy would hide the definition's own mesh.
  if (node->attrSize(Ids::Attr::kVertices) == 0) {
    NodeUtils::SafeDestroy(node);
    return nullptr;
  }
  auto proxy = std::make_shared<Proxy>(node, path);
  proxies[path] = proxy;
  return proxy;
}

std::shared_ptr<Proxy> ProxyManager::InitVxsProxy(std::string const& path, bool scene) {
  if (std::shared_ptr<Proxy> known = Registered(path)) return known;
  if (!IsRegularFile(path)) return nullptr;
  // The temporary graph goes whatever happens below.
  std::unique_ptr<ApiRootNodeGraph, void (*)(ApiRootNodeGraph*)> temp(
      ApiRootNodeGraph::create(Ids::kSceneVersion), [](ApiRootNodeGraph* g) { NodeUtils::DestroyItem(g); });
  if (!temp) return nullptr;
  if (!temp->import(path.c_str(), nullptr, nullptr)) return nullptr;

  ApiItemArray items;
  temp->getOwnedItems(items);
  ApiNode* main_mesh = NodeUtils::FindMainMesh(items);
  if (!main_mesh) return nullptr;

  ApiRootNodeGraph* root = ApiProjectManager::rootNodeGraph();
  const std::set<ApiItem const*> before = SandboxItems(root);
  ApiItem* copy = root->copyItemTree(main_mesh);
  ApiNode* node = copy ? copy->toNode() : nullptr;
  if (!node) {
    NodeUtils::DestroyItem(copy);
    return nullptr;
  }
  auto proxy = std::make_shared<Proxy>(node, path);
  // Dissolve the groups the copy brought along into the root graph.
  for (ApiItem const* item : SandboxItems(root)) {
    if (before.count(item)) continue;
    ApiNodeGraph* group = const_cast<ApiItem*>(item)->toGraph();
    if (group) group->ungroup(false, nullptr);
  }

  if (scene) {
    if (VxsMaterialLoader* loader = MaterialManager::GetVxsLoader()) {
      Json::Value materials = NodeUtils::FindAllMaterials(items);
      loader->AddExisting(path, materials);
    }
  }
  if (scene) {
    temp.reset();
  } else {
    // The package's files stay on disk while the graph lives: keep it,
    // emptied, for as long as the proxy.
    temp->clear();
    proxy->package_graph = temp.release();
  }
  proxies[path] = proxy;
  return proxy;
}

std::string ProxyManager::FindProxy(ApiItem const* item) {
  if (!item) return "";
  for (auto const& entry : proxies) {
    if (entry.second && entry.second->node == item) return entry.first;
  }
  return "";
}

bool ProxyManager::DropProxy(std::string const& path) {
  proxies.erase(path);
  return true;
}

bool ProxyManager::DropProxy(ApiItem const* item) {
  if (!item) return false;
  const std::string path = FindProxy(item);
  if (!path.empty()) proxies.erase(path);
  return true;
}

void ProxyManager::ForgetNode(ApiNode const* node) {
  if (!node) return;
  for (auto it = proxies.begin(); it != proxies.end();) {
    if (it->second && it->second->node == node) {
      // Before the entry goes: a last owner's release destroys the node.
      it->second->node = nullptr;
      it = proxies.erase(it);
    } else {
      ++it;
    }
  }
}

void ProxyManager::ClearProxies() { proxies.clear(); }

}  // namespace Vorlux
