// Tracing a picture: camera rays through every pixel (a few samples each),
// Lambert shading with the sun (shadow rays) and the sky's light, faces
// that are not opaque let a share of the samples through, the environment
// where nothing is hit, then 8-bit RGBA with a 2.2 gamma.
#pragma once

#include <cstdint>

#include <vorlux/render_picture.h>
#include "renderer_rays.h"
#include "renderer_scene.h"

namespace Vorlux {
namespace Render {

// Fills `out` (in.width x in.height, in.samples per pixel); returns the
// number of rays traced.
uint64_t TracePicture(SceneInput const& in, RayScene const& scene, ApiPicture& out);

// Traces `count` camera rays for their nearest hit only (no shading, no
// shadow rays): the bare cost of the ray queries, which benchmarks compare
// the renderer with. Returns the rays.
uint64_t TracePrimaryRays(SceneInput const& in, RayScene const& scene, uint64_t count);

}  // namespace Render
}  // namespace Vorlux
