#pragma once
// Host model space (inches, Z up) to engine space (metres, Y up): the axis
// map (x, y, z) -> (x, z, -y) and the single-precision factor 39.3701.
// Every conversion of streamed geometry and transforms goes through here.
#include <vorlux/values.h>

#include "utils/matrix.h"

namespace Vorlux {
namespace Spaces {

// A host point in inches to engine metres; each coordinate narrowed to float
// before the single-precision division.
inline Vec3<float> PointToEngine(double x, double y, double z) {
  float const fx = static_cast<float>(x);
  float const fy = static_cast<float>(y);
  float const fz = static_cast<float>(z);
  return {fx / kInchesPerMeter, fz / kInchesPerMeter, -fy / kInchesPerMeter};
}

// A host length in inches (a parallel view's height) to engine metres.
inline float LengthToEngine(double inches) { return static_cast<float>(inches) / kInchesPerMeter; }

// A host normal to engine axes; not scaled, not normalised.
inline Vec3<float> NormalToEngine(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(z), -static_cast<float>(y)};
}

// A homogeneous texture coordinate to (u/q, v/q, 1); q = 0 gives non-finite
// values, passed on unchanged.
inline Vec3<float> UvwToEngine(double u, double v, double q) {
  float const fq = static_cast<float>(q);
  return {static_cast<float>(u) / fq, static_cast<float>(v) / fq, 1.0f};
}

// Sixteen host numbers (row-vector order, inches) to a host-axis transform
// in metres.
Float4x4 TransformFromHost(float const (&elements)[16]);

// A host-axis transform (row vectors) to the engine's 3x4 placement
// (column vectors, engine axes): the top rows of P * M^T * P^-1.
Matrix<float> PlacementToEngine(Float4x4 const& m);

// [p 1] * m for an engine-space point and a transform already in engine axes.
Vec3<float> TransformPoint(Vec3<float> const& p, Float4x4 const& m);

}  // namespace Spaces
}  // namespace Vorlux
