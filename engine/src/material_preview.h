#pragma once
// The picture previewMaterial paints: a lit sphere (preview type 1, and any
// type but 2) or a flat swatch (type 2) in the material's base colour over a
// checkerboard that shows through where the material is not opaque. The
// same material always gives the same bytes.
#include <cstdint>
#include <string>

#include <vorlux/values.h>

namespace Vorlux {

class ApiNode;

namespace Preview {

// Fills width x height RGBA pixels (first row = top). samples sets the
// edge smoothing (100 gives 2 x 2 per pixel), zoom scales the sphere. False
// (buffer untouched) for a null or destroyed node, a null buffer or a zero
// size.
// The colour (linear RGB, 0..1) and opacity a material shows: its base
// colour pin, an image's colour derived from its path; a link node shows
// its material. The scene renderer colours faces with the same values.
void BaseColour(ApiNode const* node, float rgb[3], float& opacity);
// The image a material's base colour pin shows (an image texture node
// there, directly or behind a link node): its file, the UV transform its
// pin 243 carries (applied to (u, v, 0, 1); a scale transform gives its
// scale), its power (pin 138) and gamma (pin 57). False for a material
// whose base colour is no image.
struct TextureLook {
  std::string path;
  Matrix<float> uv = gIdentityMatrixF;
  float power = 1, gamma = 2.2f;
};
bool BaseTexture(ApiNode const* node, TextureLook& out);
// The stable colour that stands for an image file.
void PathColour(std::string const& path, float rgb[3]);

bool RenderMaterial(ApiNode const* node, uint32_t width, uint32_t height, uint32_t samples, float zoom,
                    int32_t previewType, unsigned char* rgba);

}  // namespace Preview
}  // namespace Vorlux
