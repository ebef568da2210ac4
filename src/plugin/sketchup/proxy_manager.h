#pragma once
// Geometry proxies: external geometry files standing in place of a
// definition's streamed mesh, one shared proxy per path text.
//
// The file loaders come later; until then every request answers "no proxy",
// so definitions always keep their streamed meshes.
#include <memory>
#include <string>
#include <utility>

namespace Vorlux {

class ApiNode;

// Owned through shared pointers; the last owner's release destroys the node.
struct Proxy {
  Proxy(ApiNode* node, std::string path) : node(node), path(std::move(path)) {}
  ~Proxy();
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  ApiNode* node = nullptr;  // the node standing for the file's geometry
  std::string path;         // the path text it was created from
};

class ProxyManager {
 public:
  // The proxy for `path`, or null for an unsupported file or a failed load.
  static std::shared_ptr<Proxy> CreateProxy(const std::string& path);
  // Forgets every registered proxy; definitions keep the ones they hold.
  static void ClearProxies();
};

}  // namespace Vorlux
