#include "sketchup/proxy_manager.h"

#include "nodegraph/node_utils.h"

namespace Vorlux {

Proxy::~Proxy() { NodeUtils::SafeDestroy(node); }

std::shared_ptr<Proxy> ProxyManager::CreateProxy(const std::string& path) { return nullptr; }

void ProxyManager::ClearProxies() {}

}  // namespace Vorlux
