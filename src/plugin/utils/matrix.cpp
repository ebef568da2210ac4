#include "utils/matrix.h"

#include <cmath>
#include <utility>

namespace Vorlux {
namespace {

// Degrees to radians in single precision: one ulp above the float nearest
// pi/180, the factor the host-side conversions were made with.
constexpr float kDegreesToRadians = 0.017453294f;

}  // namespace

Float4x4& Float4x4::Transpose() {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(At(r, c), At(c, r));
  return *this;
}

float Float4x4::Cofactor(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

namespace {

// Minor of element (row, column) of a 4x4: the determinant of the 3x3 left
// when that row and column are removed.
float Minor(Float4x4 const& m, int row, int column) {
  float v[9];
  int n = 0;
  for (int r = 0; r < 4; ++r) {
    if (r == row) continue;
    for (int c = 0; c < 4; ++c) {
      if (c == column) continue;
      v[n++] = m.At(r, c);
    }
  }
  return Float4x4::Cofactor(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

float SignedCofactor(Float4x4 const& m, int row, int column) {
  float minor = Minor(m, row, column);
  return ((row + column) % 2 == 0) ? minor : -minor;
}

}  // namespace

float Float4x4::GetDeterminant() const {
  float det = 0.0f;
  for (int c = 0; c < 4; ++c) det += At(0, c) * SignedCofactor(*this, 0, c);
  return det;
}

Float4x4& Float4x4::Invert() {
  float const det = GetDeterminant();
  if (std::fabs(det) <= 0.00001f) {
    *this = Float4x4();
    return *this;
  }
  float const inv = 1.0f / det;
  Float4x4 result;
  // Adjugate: the cofactor of [r][c] goes to [c][r].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) result.At(c, r) = SignedCofactor(*this, r, c) * inv;
  *this = result;
  return *this;
}

Float4x4& Float4x4::SwapYZ() {
  // A: rows (1,0,0,0), (0,0,1,0), (0,-1,0,0), (0,0,0,1); B = A^T.
  Float4x4 a({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1});
  Float4x4 b = a;
  b.Transpose();
  *this = a * (*this) * b;
  return *this;
}

Float4x4& Float4x4::InchesToMeters() {
  m[12] /= kInchesPerMeter;
  m[13] /= kInchesPerMeter;
  m[14] /= kInchesPerMeter;
  return *this;
}

Float4x4& Float4x4::MetersToInches() {
  m[12] *= kInchesPerMeter;
  m[13] *= kInchesPerMeter;
  m[14] *= kInchesPerMeter;
  return *this;
}

Float4x4& Float4x4::Translate(float x, float y, float z) {
  float const t[3] = {x, y, z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) At(r, c) += t[r] * At(3, c);
  return *this;
}

Float4x4& Float4x4::Scale(float s) { return Scale(s, s, s); }

Float4x4& Float4x4::Scale(float x, float y, float z) {
  float const s[3] = {x, y, z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) At(r, c) *= s[r];
  return *this;
}

Float4x4& Float4x4::Rotate(float angle, float x, float y, float z) {
  float const rad = angle * kDegreesToRadians;
  float const s = std::sin(rad);
  float const c = std::cos(rad);
  float const t = 1.0f - c;
  Float4x4 r({x * x * t + c, x * y * t - z * s, x * z * t + y * s, 0,  //
              x * y * t + z * s, y * y * t + c, y * z * t - x * s, 0,  //
              x * z * t - y * s, y * z * t + x * s, z * z * t + c, 0,  //
              0, 0, 0, 1});
  *this = r * (*this);
  return *this;
}

namespace {

// Rows i and j <- (c*i - s*j, s*i + c*j), both from the old rows.
void RotateRows(Float4x4& m, int i, int j, float angle) {
  float const rad = angle * kDegreesToRadians;
  float const s = std::sin(rad);
  float const c = std::cos(rad);
  for (int col = 0; col < 4; ++col) {
    float const a = m.At(i, col);
    float const b = m.At(j, col);
    m.At(i, col) = c * a - s * b;
    m.At(j, col) = s * a + c * b;
  }
}

}  // namespace

Float4x4& Float4x4::RotateX(float angle) {
  RotateRows(*this, 1, 2, angle);
  return *this;
}

Float4x4& Float4x4::RotateY(float angle) {
  // row 0 <- c*row0 + s*row2, row 2 <- c*row2 - s*row0: the pair (2, 0).
  RotateRows(*this, 2, 0, angle);
  return *this;
}

Float4x4& Float4x4::RotateZ(float angle) {
  RotateRows(*this, 0, 1, angle);
  return *this;
}

}  // namespace Vorlux
