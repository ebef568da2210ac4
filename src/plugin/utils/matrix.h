#pragma once
// The plug-in's own 4x4 matrix: sixteen floats, row-major (element 4*row +
// column), row-vector convention ([x y z 1] * M), so the translation sits in
// elements 12..14 and A * B applies A first. Sixteen numbers from the front
// end go in the order received.
#include <array>
#include <cstddef>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Vorlux {

// Inches per metre, as the single-precision constant the host conversions use
// (the float nearest 39.3701, deliberately not 39.3700787).
constexpr float kInchesPerMeter = 39.3701f;

class Float4x4 {
 public:
  Float4x4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  explicit Float4x4(std::array<float, 16> const& elements) : m(elements) {}

  float& operator[](int i) { return m[static_cast<std::size_t>(i)]; }
  float operator[](int i) const { return m[static_cast<std::size_t>(i)]; }
  float& At(int row, int column) { return m[static_cast<std::size_t>(4 * row + column)]; }
  float At(int row, int column) const { return m[static_cast<std::size_t>(4 * row + column)]; }
  float const* Data() const { return m.data(); }

  // Exact element-wise comparison (the change tests of instances rely on it).
  bool operator==(Float4x4 const& other) const { return m == other.m; }
  bool operator!=(Float4x4 const& other) const { return m != other.m; }
  bool IsIdentity() const { return *this == Float4x4(); }

  // this x other: element [r][c] = sum over k of this[r][k] * other[k][c],
  // each sum from 0 in k order (so every platform rounds alike). Inline: the
  // geometry walk takes one product per placement.
  Float4x4 operator*(Float4x4 const& other) const;

  Float4x4& Transpose();
  float GetDeterminant() const;
  static float Cofactor(float a, float b, float c, float d, float e, float f, float g, float h, float i);
  // Inverse by adjugate; a nearly singular matrix (|det| <= 0.00001) becomes
  // the identity instead.
  Float4x4& Invert();

  // Re-expresses a host-axis transform (Z up) in engine axes (Y up):
  // M <- A * M * A^T with A mapping (x, y, z) to (x, z, -y).
  Float4x4& SwapYZ();
  Float4x4& InchesToMeters();
  Float4x4& MetersToInches();

  Float4x4& Translate(float x, float y, float z);
  Float4x4& Scale(float s);
  Float4x4& Scale(float x, float y, float z);
  // Rotations take degrees; M <- R * M.
  Float4x4& Rotate(float angle, float x, float y, float z);
  Float4x4& RotateX(float angle);
  Float4x4& RotateY(float angle);
  Float4x4& RotateZ(float angle);

 private:
  std::array<float, 16> m;
};

// A row's four sums side by side where SSE is there: the same operations in
// the same order as the plain loop, so the same bits.
inline Float4x4 Float4x4::operator*(Float4x4 const& other) const {
  std::array<float, 16> out;
  float const* x = m.data();
  float const* y = other.m.data();
#if defined(__SSE__)
  __m128 const y0 = _mm_loadu_ps(y), y1 = _mm_loadu_ps(y + 4), y2 = _mm_loadu_ps(y + 8), y3 = _mm_loadu_ps(y + 12);
  for (std::size_t r = 0; r < 4; ++r) {
    __m128 row = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_set1_ps(x[4 * r]), y0));
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(x[4 * r + 1]), y1));
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(x[4 * r + 2]), y2));
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(x[4 * r + 3]), y3));
    _mm_storeu_ps(out.data() + 4 * r, row);
  }
#else
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (std::size_t k = 0; k < 4; ++k) sum += x[4 * r + k] * y[4 * k + c];
      out[4 * r + c] = sum;
    }
  }
#endif
  return Float4x4(out);
}

}  // namespace Vorlux
