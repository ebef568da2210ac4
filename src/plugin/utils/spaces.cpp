/*
 * Rearranges and scales matrix elements one by one, with translations in elements 12 to 14.
 */
#include "utils/spaces.h"

namespace Vorlux {
namespace Spaces {

Float4x4 TransformFromHost(float const (&elements)[16]) {
  Float4x4 m;
  for (int k = 0; k < 16; ++k) m[k] = elements[k];
  m.InchesToMeters();
  return m;
}

Matrix<float> PlacementToEngine(Float4x4 const& m) {
  // A minus marks each crossing of host y: the translation (1, 2, 3) becomes (1, 3, -2).
  return Matrix<float>{{{m[0], m[8], -m[4], m[12]}, {m[2], m[10], -m[6], m[14]}, {-m[1], -m[9], m[5], -m[13]}}};
}

Vec3<float> TransformPoint(Vec3<float> const& p, Float4x4 const& m) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

}  // namespace Spaces
}  // namespace Vorlux
