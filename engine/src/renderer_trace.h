// Tracing a picture: camera rays through every pixel (a few samples each),
// Lambert shading with the sun (shadow rays) and the sky's light, faces
// that are not opaque let a share of the samples through, the environment
// where nothing is hit, then 8-bit RGBA with a 2.2 gamma.
#pragma once

#include <atomic>
#include <cstdint>

#include <vorlux/render_picture.h>
#include "renderer_rays.h"
#include "renderer_scene.h"

namespace Vorlux {
namespace Render {

// Fills `out` (in.width x in.height, in.samples per pixel); returns the
// number of rays traced.
uint64_t TracePicture(SceneInput const& in, RayScene const& scene, ApiPicture& out);

// Pixels [x0, x1) x [y0, y1) of the whole picture, on `threads` threads (0:
// as many as the machine has, up to 16). A pixel depends only on the scene
// and its place in the whole picture, never on the region or the threads,
// so regions put together give the whole picture's bytes. `rowsDone`, when
// given, counts finished rows as they finish.
struct Region {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
uint64_t TraceRegion(SceneInput const& in, RayScene const& scene, Region const& region, unsigned threads,
                     ApiPicture& out, std::atomic<uint32_t>* rowsDone = nullptr);

// Traces `count` camera rays for their nearest hit only (no shading, no
// shadow rays): the bare cost of the ray queries, which benchmarks compare
// the renderer with. Returns the rays.
uint64_t TracePrimaryRays(SceneInput const& in, RayScene const& scene, uint64_t count);

}  // namespace Render
}  // namespace Vorlux
