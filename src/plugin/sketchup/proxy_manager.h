#pragma once
// Geometry proxies: external geometry files (OBJ meshes, engine scene files
// and packages) standing in place of a definition's streamed mesh, one
// shared proxy per path text.
#include <memory>
#include <string>
#include <utility>

namespace Vorlux {

class ApiItem;
class ApiNode;
class ApiRootNodeGraph;

// Owned through shared pointers; the last owner's release destroys the node.
struct Proxy {
  Proxy(ApiNode* node, std::string path) : node(node), path(std::move(path)) {}
  ~Proxy();
  Proxy(Proxy const&) = delete;
  Proxy& operator=(Proxy const&) = delete;

  ApiNode* node = nullptr;  // the node standing for the file's geometry
  std::string path;         // the path text it was created from
  // A package's emptied import graph: the engine keeps the files it
  // extracted (which the node's tree names) as long as that graph lives,
  // so it goes with the proxy, after the node. Null for other files.
  ApiRootNodeGraph* package_graph = nullptr;
};

class ProxyManager {
 public:
  // The proxy for `path` by its extension ("obj", "vxs", "vxpk" in any
  // case), or null for an unsupported file or a failed load. A failed load
  // registers nothing, so the next request tries again.
  static std::shared_ptr<Proxy> CreateProxy(std::string const& path);
  // A mesh node reading the OBJ file; null when the file gives no geometry.
  static std::shared_ptr<Proxy> InitObjProxy(std::string const& path);
  // A copy of the main mesh tree of an engine scene file (scene true) or
  // package (scene false); a scene file's materials become a library set.
  static std::shared_ptr<Proxy> InitVxsProxy(std::string const& path, bool scene);

  // The path of the first registered proxy (in path order) whose node is
  // `item`; empty when none is, or for null.
  static std::string FindProxy(ApiItem const* item);
  // Forgets the path's proxy when there is one; true.
  static bool DropProxy(std::string const& path);
  // Forgets the proxy whose node is `item`; false for null, else true.
  static bool DropProxy(ApiItem const* item);
  // Someone else deleted `node` (the user, in the engine window): a proxy
  // standing on it loses its node and leaves the registry, so the next
  // request for its path loads the file again.
  static void ForgetNode(ApiNode const* node);
  // Forgets every registered proxy; definitions keep the ones they hold.
  static void ClearProxies();
};

}  // namespace Vorlux
