// Scene text: whatever import accepts, export writes, and the written text
// imports again and exports to the same text.
#include <cstdint>
#include <string>

#include <vorlux/vorlux.h>

#include "fuzz_support.h"

using namespace Vorlux;
using VorluxFuzz::Check;

namespace {
// Each input gets a new root graph; if import accepts it, the export is fed to a second graph and
// the two exports are compared. The raw input is not the reference, since export may write it
// differently.
constexpr uint32_t kVersion = 3080100;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VorluxFuzz::RemovePrivateFolderAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  ApiRootNodeGraph* first = ApiRootNodeGraph::create(kVersion);
  Check(first != nullptr, "a root graph is made");
  uint32_t version = 0;
  if (first->import(reinterpret_cast<char const*>(data), size, nullptr, version)) {
    std::string const text = first->exportToString(nullptr, true);
    ApiRootNodeGraph* second = ApiRootNodeGraph::create(kVersion);
    uint32_t again = 0;
    Check(second->import(text.data(), text.size(), nullptr, again), "exported text imports again");
    // Starts at 0, so an import that reports no version fails here too.
    Check(again == kVersion, "exported text carries the graph's version");
    Check(text == second->exportToString(nullptr, true), "re-imported text exports identically");
    second->destroy();
  }
  // Reached for refused input as well, so no graph outlives its run.
  first->destroy();
  return 0;
}
