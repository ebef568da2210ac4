#pragma once
// The plug-in's own 4x4 matrix: sixteen floats, row-major (element 4*row +
// column), row-vector convention ([x y z 1] * M), so the translation sits in
// elements 12..14 and A * B applies A first. Sixteen numbers from the front
// end go in the order received.
#include <array>
#include <cstddef>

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

  // this x other: element [r][c] = sum over k of this[r][k] * other[k][c].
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

}  // namespace Vorlux
