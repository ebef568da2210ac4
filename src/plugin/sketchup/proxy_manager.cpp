#include "sketchup/proxy_manager.h"

namespace Vorlux {

std::shared_ptr<Proxy> ProxyManager::CreateProxy(const std::string& path) { return nullptr; }

void ProxyManager::ClearProxies() {}

}  // namespace Vorlux
