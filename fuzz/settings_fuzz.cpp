// Settings documents: the scene settings as a page of the model stores
// them, and the same text as each setter's own document. Whatever they
// hold, the render target stays the render target and nothing crashes; a
// setter may refuse a document (logged) or throw for it (the settings
// dispatch catches that), nothing else.
#include <cstdint>
#include <exception>
#include <string>

#include <vorlux/change_manager.h>
#include <vorlux/shared_mode.h>
#include <vorlux/testing.h>

#include "plugin_fuzz_support.h"
#include "vorlux/setters/camera.h"
#include "vorlux/setters/environment.h"
#include "vorlux/setters/imager.h"
#include "vorlux/setters/kernel.h"
#include "vorlux/setters/postproc.h"
#include "vorlux/setters/quality.h"
#include "vorlux/vor_manager.h"

using namespace Vorlux;
using VorluxFuzz::Check;

namespace {

template <typename Setter>
void Apply(Setter setter, std::string const& text) {
  try {
    setter(text);
  } catch (std::exception const&) {
    // Refused the way the settings dispatch refuses it.
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  VorluxFuzz::StartPluginSide(argc, argv);
  Check(apiMode_Shared_start("PLVXSKUP", false, nullptr, nullptr, nullptr), "the engine starts");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  ApiNode* target = VorluxFuzz::StartFreshScene();

  std::string const text(reinterpret_cast<char const*>(data), size);
  VorluxManager::SetSceneSettings(text.c_str());
  Apply([](std::string const& t) { EnvironmentSetter::Set(t); }, text);
  Apply(&CameraSetter::Set, text);
  Apply(&ImagerSetter::Set, text);
  Apply(&PostprocSetter::Set, text);
  Apply(&KernelSetter::Set, text);
  Apply(&QualitySetter::Set, text);
  ApiChangeManager::update();
  Check(VorluxManager::RenderTarget() == target && VorluxManager::IsRenderTarget(target),
        "the render target stays the render target");
  return 0;
}
