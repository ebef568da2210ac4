#pragma once
// Image textures for the renderers: a file an image node names, decoded
// once per request (JPEG or PNG, read as every file the engine reads) into
// linear RGB, and looked up bilinearly with the image repeating in both
// directions.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vorlux {
namespace Render {

struct TextureImage {
  uint32_t width = 0, height = 0;
  std::vector<float> rgb;  // linear, row 0 = top of the image

  // The colour at (u, v): u across, v up from the bottom row (as texture
  // coordinates count), both repeating with period 1. Non-finite
  // coordinates read the first texel.
  void Sample(float u, float v, float out[3]) const;
};

// Decodes `path` (JPEG or PNG) with the given gamma (the image node's
// gamma pin; 2.2 for ordinary pictures). Null with `error` set for a file
// that cannot be read or decoded, or one larger than 16384 pixels a side
// or 64 M pixels in all.
std::shared_ptr<TextureImage const> LoadTextureImage(std::string const& path, float gamma, std::string& error);

// The images of one render request, each file decoded once however many
// materials name it; a file that fails is remembered as failed.
class TextureCache {
 public:
  TextureImage const* Get(std::string const& path, float gamma);

 private:
  std::map<std::pair<std::string, float>, std::shared_ptr<TextureImage const>> images_;
};

}  // namespace Render
}  // namespace Vorlux
