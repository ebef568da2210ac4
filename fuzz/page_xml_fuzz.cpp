// Page texts: a page's render target as the model stores it and hands it
// back through set_render_target_xml. Whatever the text holds, nothing
// crashes, the engine keeps a render target, and a page that is accepted
// round-trips: its exported text, set again, exports the same text.
#include <cstdint>
#include <string>

#include <vorlux/change_manager.h>
#include <vorlux/render_engine.h>
#include <vorlux/shared_mode.h>
#include <vorlux/testing.h>

#include "plugin_fuzz_support.h"
#include "vorlux/vor_manager.h"

using namespace Vorlux;
using VorluxFuzz::Check;

namespace {

char const kDefault[] = "Default View";
char const kOther[] = "Scene 1";

// Sets `xml` on the default page (always built from the text) and returns
// the page's text; empty when the text was refused.
std::string SetAndGet(std::string const& xml) {
  ApiNode* before = VorluxManager::RenderTarget();
  VorluxManager::SetRenderTargetXml(kDefault, xml);
  ApiChangeManager::update();
  if (VorluxManager::RenderTarget() == before) return std::string();
  return VorluxManager::GetRenderTargetXml(kDefault);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  VorluxFuzz::StartPluginSide(argc, argv);
  Check(apiMode_Shared_start("PLVXSKUP", false, nullptr, nullptr, nullptr), "the engine starts");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  VorluxFuzz::StartFreshScene();

  std::string const text(reinterpret_cast<char const*>(data), size);

  // A page the table does not have yet, then back to the default page.
  VorluxManager::SetRenderTargetXml(kOther, text);
  ApiChangeManager::update();
  (void)VorluxManager::GetRenderTargetXml(kOther);
  Check(VorluxManager::RenderTarget() != nullptr, "a render target stays");

  std::string const first = SetAndGet(text);
  Check(VorluxManager::RenderTarget() != nullptr, "a render target stays");
  if (first.empty()) return 0;
  std::string const second = SetAndGet(first);
  Check(!second.empty(), "an exported page is accepted again");
  Check(second == first, "an exported page, set again, exports the same text");
  return 0;
}
