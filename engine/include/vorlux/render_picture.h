// The picture of the current render target. The stand-in does not render in
// the background: the rendering calls of ApiRenderEngine only say whether a
// picture is wanted (restart and continue ask for one; pause and stop take
// the wish back), and a caller that wants the picture asks for it here. The
// request renders, before it returns, what the render target holds at that
// moment: its geometry (placements as instances), camera, environment,
// materials, film resolution and sample count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vorlux {

// 8-bit RGBA pixels (alpha 255), first row = top row.
struct ApiPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t samples = 0;  // samples per pixel it was made with
  std::vector<unsigned char> rgba;
};

// What the last request traced.
struct ApiPictureStats {
  uint64_t meshes = 0;        // distinct meshes (built once each)
  uint64_t triangles = 0;     // triangles of those meshes
  uint64_t placements = 0;    // instances in the scene
  uint64_t rays = 0;          // camera and shadow rays traced
  double extractSeconds = 0;  // reading the render target's nodes
  double buildSeconds = 0;    // building the ray-query scene
  double renderSeconds = 0;   // tracing and shading
};

class ApiRenderPicture {
 public:
  // True from restartRendering() (or a continueRendering() that resumed)
  // until pauseRendering() or stopRendering(): while the engine "runs", a
  // picture of the current state is wanted. Nothing renders by itself.
  static bool pictureWanted();

  // Renders the current render target now. maxSamples caps the samples per
  // pixel (0: the default cap, 4); the render target's kernel may ask for
  // fewer. False, with lastError() saying why, without a render target or
  // when the picture cannot be made; `out` is then empty.
  static bool render(ApiPicture& out, uint32_t maxSamples = 0);
  // render() and write the picture as a PNG file.
  static bool renderToPng(char const* path, uint32_t maxSamples = 0);
  // Writes a picture as a PNG file; false (lastError()) when it cannot.
  static bool writePng(ApiPicture const& picture, char const* path);

  static std::string const& lastError();
  static ApiPictureStats const& lastStats();
};

}  // namespace Vorlux
