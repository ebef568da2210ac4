// The texture-path rewrite of scene text (paths into any user's working
// textures folder pointed at this user's): any text goes, rewriting twice
// is rewriting once, and a text without a '>' is left alone.
#include <cstdint>
#include <string>

#include "plugin_fuzz_support.h"
#include "utils/files.h"

using namespace Vorlux;
using VorluxFuzz::Check;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  VorluxFuzz::StartPluginSide(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const input(reinterpret_cast<char const*>(data), size);
  std::string const once = Strings::UpdateVxsXml(input);
  Check(Strings::UpdateVxsXml(once) == once, "rewriting twice is rewriting once");
  if (input.find('>') == std::string::npos) Check(once == input, "a text without '>' stays as it is");
  return 0;
}
