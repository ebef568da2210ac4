// The range checks of renderer_reach.h.
#include "renderer_reach.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Vorlux {
namespace Render {
namespace {

bool Finite(Vec3<float> v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float MaxAbs(Vec3<float> v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

std::string Text(Vec3<float> v) {
  std::ostringstream out;
  out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return out.str();
}

std::string Text(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace

float CameraReach(Camera const& c, uint32_t width, uint32_t height) {
  // Every coordinate of the camera's unit right and up vectors is at most 1.
  float const aspect = float(height) / float(std::max(1u, width));
  float const at = MaxAbs(c.position);
  switch (c.kind) {
    case Camera::Perspective: return at + 2 * c.apertureRadius;
    case Camera::Orthographic: {
      float const half = c.orthoWidth * 0.5f;
      float const across = half * (1 + 2 * std::fabs(c.lensShift.x));
      float const down = half * (aspect + 2 * std::fabs(c.lensShift.y));
      return at + across + down;
    }
    case Camera::Panoramic: return at;
  }
  return at;
}

bool TraceableCamera(Camera const& c, uint32_t width, uint32_t height, std::string& error) {
  char const* bad = !Finite(c.position) ? "position" : !Finite(c.target) ? "target" : !Finite(c.up) ? "up vector" : "";
  if (*bad) {
    Vec3<float> v = !Finite(c.position) ? c.position : !Finite(c.target) ? c.target : c.up;
    error = std::string("the camera cannot be traced: its ") + bad + " " + Text(v) + " is not finite";
    return false;
  }
  float const reach = CameraReach(c, width, height);
  if (reach <= kRayLimit) return true;
  std::string what;
  if (MaxAbs(c.position) > kRayLimit) {
    what = "its position " + Text(c.position);
  } else if (c.kind == Camera::Perspective) {
    what = "its lens, of radius " + Text(c.apertureRadius) + " m,";
  } else {
    what = "its orthographic view, " + Text(c.orthoWidth) + " m wide,";
  }
  error = "the camera cannot be traced: " + what + " reaches beyond " + Text(kRayLimit) +
          " m from the origin, the farthest a ray may start";
  return false;
}

float PlacedExtent(MeshGeometry const& mesh, Matrix<float> const& m) {
  float extent = 0;
  for (int corner = 0; corner < 8; ++corner) {
    float p[3] = {corner & 1 ? mesh.high.x : mesh.low.x, corner & 2 ? mesh.high.y : mesh.low.y,
                  corner & 4 ? mesh.high.z : mesh.low.z};
    for (int r = 0; r < 3; ++r)
      extent = std::max(extent, std::fabs(m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3]));
  }
  return extent;
}

bool TraceablePlacement(Matrix<float> const& m, float reach) {
  auto const& a = m.m;
  for (auto const& row : a)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  // The inverse of the linear part is the transposed cofactor matrix over
  // the determinant, computed exactly enough in double from the float
  // entries. Embree computes the same in float: `bound` is each cofactor's
  // size plus what float rounding may add to it (a few ulps of the sum of
  // its two products' sizes), and the determinant must be well clear of
  // its own rounding, so that Embree's inverse is no larger than this one
  // says.
  double c[3][3], bound[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int const i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      double const p = double(a[i1][j1]) * a[i2][j2], q = double(a[i1][j2]) * a[i2][j1];
      c[i][j] = p - q;
      bound[i][j] = std::fabs(c[i][j]) + 1e-6 * (std::fabs(p) + std::fabs(q));
    }
  double det = 0, size = 0;
  for (int j = 0; j < 3; ++j) {
    det += double(a[0][j]) * c[0][j];
    size += std::fabs(double(a[0][j])) * (bound[0][j]);
  }
  // A determinant Embree would get wrong, see as 0 or as a denormal, or
  // whose products overflow a float.
  if (!(std::fabs(det) >= 1e-4 * size) || !(std::fabs(det) >= 1e-30) || !(size <= 1e30)) return false;
  double const translation =
      std::max({std::fabs(double(a[0][3])), std::fabs(double(a[1][3])), std::fabs(double(a[2][3]))});
  // Row i of the inverse is column i of the cofactors, over det.
  double rows = 0;
  for (int i = 0; i < 3; ++i) rows = std::max(rows, bound[0][i] + bound[1][i] + bound[2][i]);
  double const inverse = rows / (std::fabs(det) * (1 - 1e-2));
  return inverse * (double(reach) + translation + kMaxDirection) <= kLocalLimit;
}

bool TraceableRay(Vec3<float> org, Vec3<float> dir, float tnear, float tfar, float reach) {
  if (!Finite(org) || !Finite(dir) || !std::isfinite(tnear) || std::isnan(tfar)) return false;
  if (MaxAbs(org) > reach || MaxAbs(dir) > kMaxDirection || MaxAbs(dir) == 0) return false;
  return tnear >= 0 && tnear <= tfar;
}

}  // namespace Render
}  // namespace Vorlux
