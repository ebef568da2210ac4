// What the renderer can hand to Embree. Embree asserts (and so aborts the
// process) on a ray whose origin or direction is not finite or lies beyond
// about 1.8e18 in any coordinate, and an instance transforms every ray into
// its mesh's own space by the inverse of its placement, so a placement that
// cannot be inverted, or whose inverse blows a ray up past that range,
// makes a ray Embree asserts on. Everything here decides, before a query
// is made, whether it stays inside that range.
#pragma once

#include <string>

#include "renderer_scene.h"

namespace Vorlux {
namespace Render {

// No ray starts farther than this from the origin in any coordinate
// (metres), and no ray in a mesh's own space farther than kLocalLimit;
// Embree's own limit is 1.844e18.
constexpr float kRayLimit = 1e18f;
constexpr double kLocalLimit = 1.5e18;
// Rays are unit length; a direction component beyond this is refused.
constexpr float kMaxDirection = 2;

// The largest coordinate any ray of `camera` starts at, for a picture of
// `width` x `height`: the position, plus the lens disc or the orthographic
// view around it. Infinity (or NaN) when it cannot be computed.
float CameraReach(Camera const& camera, uint32_t width, uint32_t height);

// False with `error` ("the camera cannot be traced: ...") for a camera
// whose position, target or up is not finite, or whose rays would start
// beyond kRayLimit.
bool TraceableCamera(Camera const& camera, uint32_t width, uint32_t height, std::string& error);

// The largest coordinate of `mesh`'s box placed by `m`.
float PlacedExtent(MeshGeometry const& mesh, Matrix<float> const& m);

// True when every ray starting within `reach` of the origin (with a
// direction within kMaxDirection) stays within kLocalLimit once `m`'s
// inverse takes it into the mesh's space, whichever way Embree rounds that
// inverse in single precision. False for a placement that is not finite
// or cannot be inverted (a scale of 0, or 1e-30, on one axis).
bool TraceablePlacement(Matrix<float> const& m, float reach);

// Whether a ray may be handed to Embree: finite, starting within `reach`,
// a direction neither zero nor beyond kMaxDirection, and 0 <= tnear <= tfar.
bool TraceableRay(Vec3<float> org, Vec3<float> dir, float tnear, float tfar, float reach);

}  // namespace Render
}  // namespace Vorlux
