// Value types of the engine API: small vectors, 3x4 matrices, result arrays
// and the integer id types. Plain aggregates, so callers can brace-initialise
// them and copy them as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vorlux {

// Engine numbers. Pin ids and attribute ids are separate name spaces: the
// same number can be a pin on one node and an attribute on another.
using NodeType = int32_t;
using PinId = int32_t;
using AttributeId = int32_t;
using NodeGraphType = int32_t;
using PinType = int32_t;
using AttributeType = int32_t;

// Returned by index lookups that find nothing.
constexpr uint32_t kInvalidIndex = 0xffffffffu;

// Id 0 is "no pin" / "no attribute" / "no node": lookups by name that fail
// return it, and no pin or attribute has it as a findable id.
constexpr PinId kPinUnknown = 0;
constexpr AttributeId kAttrUnknown = 0;
constexpr NodeType kNodeTypeUnknown = 0;

// Node types at or above this number are linkers: they stand for the node on
// their first pin (link nodes in a graph editor).
constexpr NodeType kFirstLinkerNodeType = 30001;

// Pin type numbers.
enum PinTypes : PinType {
  PT_UNKNOWN = 0,
  PT_BOOL = 1,
  PT_FLOAT = 2,
  PT_INT = 3,
  PT_TRANSFORM = 4,
  PT_TEXTURE = 5,
  PT_MATERIAL = 6,
  PT_GEOMETRY = 7,
  PT_CAMERA = 8,
  PT_ENVIRONMENT = 9,
  PT_IMAGER = 10,
  PT_KERNEL = 11,
  PT_POSTPROCESSING = 12,
  PT_FILM_SETTINGS = 13,
  PT_DISPLACEMENT = 14,
  PT_RENDERTARGET = 15,
  PT_ENUM = 16,
  PT_SUN_DIRECTION = 17,
  PT_STRING = 23,
};

// Attribute type numbers.
enum AttributeTypes : AttributeType {
  AT_UNKNOWN = 0,
  AT_BOOL = 1,
  AT_INT = 2,
  AT_INT2 = 3,
  AT_INT3 = 4,
  AT_INT4 = 5,
  AT_FLOAT = 6,
  AT_FLOAT2 = 7,
  AT_FLOAT3 = 8,
  AT_FLOAT4 = 9,
  AT_FILENAME = 10,
  AT_STRING = 11,
  AT_BYTE = 12,
  AT_MATRIX = 13,
};

// Graph type numbers.
enum NodeGraphTypes : NodeGraphType {
  GT_UNKNOWN = 0,
  GT_STANDARD = 1,
  GT_ROOT = 2,
};

template <typename T>
struct Vec2 {
  T x, y;
  friend bool operator==(Vec2 const& a, Vec2 const& b) { return a.x == b.x && a.y == b.y; }
  friend bool operator!=(Vec2 const& a, Vec2 const& b) { return !(a == b); }
};

template <typename T>
struct Vec3 {
  T x, y, z;
  friend bool operator==(Vec3 const& a, Vec3 const& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  friend bool operator!=(Vec3 const& a, Vec3 const& b) { return !(a == b); }
};

template <typename T>
struct Vec4 {
  T x, y, z, w;
  friend bool operator==(Vec4 const& a, Vec4 const& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
  friend bool operator!=(Vec4 const& a, Vec4 const& b) { return !(a == b); }
};

// Affine transform as three rows of four: row-major, column vectors,
// translation in column 3, implicit fourth row (0, 0, 0, 1).
template <typename T>
struct Matrix {
  T m[3][4];

  T* operator[](int row) { return m[row]; }
  T const* operator[](int row) const { return m[row]; }

  friend bool operator==(Matrix const& a, Matrix const& b) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        if (a.m[r][c] != b.m[r][c]) return false;
    return true;
  }
  friend bool operator!=(Matrix const& a, Matrix const& b) { return !(a == b); }
};

// a * b applies b first, then a.
template <typename T>
Matrix<T> operator*(Matrix<T> const& a, Matrix<T> const& b) {
  Matrix<T> r{};
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 4; ++c) {
      T sum = a.m[i][0] * b.m[0][c] + a.m[i][1] * b.m[1][c] + a.m[i][2] * b.m[2][c];
      if (c == 3) sum += a.m[i][3];
      r.m[i][c] = sum;
    }
  }
  return r;
}

inline constexpr Matrix<float> gIdentityMatrixF{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
inline constexpr Matrix<double> gIdentityMatrixD{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// A list of values handed out by the engine (or filled by it). Owns its
// elements; moving it hands the storage over without touching them.
template <typename T>
class ApiArray {
 public:
  ApiArray() = default;
  explicit ApiArray(std::vector<T> values) : mValues(std::move(values)) {}
  ApiArray(T const* values, size_t count) : mValues(values, values + count) {}

  size_t size() const { return mValues.size(); }
  bool empty() const { return mValues.empty(); }
  T const* data() const { return mValues.data(); }
  // (Through the vector's own reference types, so that ApiArray<bool> works.)
  typename std::vector<T>::const_reference operator[](size_t i) const { return mValues[i]; }
  typename std::vector<T>::reference operator[](size_t i) { return mValues[i]; }
  typename std::vector<T>::const_iterator begin() const { return mValues.begin(); }
  typename std::vector<T>::const_iterator end() const { return mValues.end(); }

  void clear() { mValues.clear(); }
  void push_back(T value) { mValues.push_back(std::move(value)); }
  std::vector<T> const& values() const { return mValues; }
  std::vector<T>& values() { return mValues; }

 private:
  std::vector<T> mValues;
};

}  // namespace Vorlux
