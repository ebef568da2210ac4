#include "vorlux/vor_manager.h"

namespace Vorlux {

// Pages arrive with the render-target exchange; until then every page is the
// one "Default View" render target, its export is empty and a switch is
// ignored.
std::string VorluxManager::GetRenderTargetXml(std::string const&) { return std::string(); }

void VorluxManager::SetRenderTargetXml(std::string const&, std::string const&) {}

}  // namespace Vorlux
