// Packages (.vxpk): whatever bytes a package file holds, import either
// refuses it or gives a scene whose text round-trips; nothing it extracts
// stays behind this run's temporary folder.
#include <cstdint>
#include <string>

#include <vorlux/vorlux.h>

#include "fuzz_support.h"

using namespace Vorlux;
using VorluxFuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VorluxFuzz::RemovePrivateFolderAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const path = VorluxFuzz::PrivateFolder() + "/input.vxpk";
  VorluxFuzz::WriteFile(path, reinterpret_cast<char const*>(data), size);
  ApiRootNodeGraph* first = ApiRootNodeGraph::create(3080100);
  Check(first != nullptr, "a root graph is made");
  if (first->import(path.c_str())) {
    std::string const text = first->exportToString(nullptr, true);
    ApiRootNodeGraph* second = ApiRootNodeGraph::create(3080100);
    uint32_t version = 0;
    Check(second->import(text.data(), text.size(), nullptr, version), "the package's scene text imports again");
    Check(text == second->exportToString(nullptr, true), "and exports identically");
    second->destroy();
  }
  first->destroy();
  VorluxFuzz::EmptyPrivateFolder();
  return 0;
}
