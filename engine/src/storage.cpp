// Typed value storage: which vector an attribute type lives in, its default,
// and the conversions of the API's value kinds into and out of it.
#include "storage.h"

#include <cmath>

namespace Vorlux {
namespace detail {

// Maps each attribute type to one vector alternative of a variant and moves values in and out of
// it. Numbers of every width pass through Num, a buffer of four doubles, so one read path and one
// write path serve scalars and vectors, integers and floats. Text and matrices have their own
// accessors. Each accessor checks the attribute type before it touches the storage, and each write
// leaves exactly one element.
ValueStorage EmptyStorageFor(AttributeType type) {
  switch (type) {
    case AT_BOOL:
    case AT_BYTE: return std::vector<unsigned char>();
    case AT_INT: return std::vector<int32_t>();
    case AT_INT2: return std::vector<Vec2<int32_t>>();
    case AT_INT3: return std::vector<Vec3<int32_t>>();
    case AT_INT4: return std::vector<Vec4<int32_t>>();
    case AT_FLOAT: return std::vector<float>();
    case AT_FLOAT2: return std::vector<Vec2<float>>();
    case AT_FLOAT3: return std::vector<Vec3<float>>();
    case AT_FLOAT4: return std::vector<Vec4<float>>();
    case AT_FILENAME:
    case AT_STRING: return std::vector<std::string>();
    case AT_MATRIX: return std::vector<Matrix<float>>();
    default: return std::vector<unsigned char>();
  }
}

ValueStorage DefaultStorageFor(ApiAttributeInfo const& info) {
  if (info.mIsArray) return EmptyStorageFor(info.mType);
  // The one value is made in place: a node gets one of these per attribute.
  ApiAttributeDefault const& d = info.mDefault;
  using Bytes = std::vector<unsigned char>;
  switch (info.mType) {
    case AT_BOOL:
    case AT_BYTE: return ValueStorage(std::in_place_index<0>, size_t(1), static_cast<unsigned char>(d.mInt.x));
    case AT_INT: return ValueStorage(std::in_place_index<1>, size_t(1), d.mInt.x);
    case AT_INT2: return ValueStorage(std::in_place_index<2>, size_t(1), Vec2<int32_t>{d.mInt.x, d.mInt.y});
    case AT_INT3: return ValueStorage(std::in_place_index<3>, size_t(1), Vec3<int32_t>{d.mInt.x, d.mInt.y, d.mInt.z});
    case AT_INT4: return ValueStorage(std::in_place_index<4>, size_t(1), d.mInt);
    case AT_FLOAT: return ValueStorage(std::in_place_index<5>, size_t(1), d.mFloat.x);
    case AT_FLOAT2: return ValueStorage(std::in_place_index<6>, size_t(1), Vec2<float>{d.mFloat.x, d.mFloat.y});
    case AT_FLOAT3:
      return ValueStorage(std::in_place_index<7>, size_t(1), Vec3<float>{d.mFloat.x, d.mFloat.y, d.mFloat.z});
    case AT_FLOAT4: return ValueStorage(std::in_place_index<8>, size_t(1), d.mFloat);
    case AT_FILENAME:
    case AT_STRING: return ValueStorage(std::in_place_index<9>, size_t(1), std::string(d.mString ? d.mString : ""));
    case AT_MATRIX: return ValueStorage(std::in_place_index<10>, size_t(1), d.mMatrix);
    default: return ValueStorage(std::in_place_index<0>, Bytes());
  }
}

// Counts elements, not components: one AT_FLOAT3 value gives 1, not 3.
size_t StorageSize(ValueStorage const& values) {
  return std::visit([](auto const& v) { return v.size(); }, values);
}

int NumericComponents(AttributeType type) {
  switch (type) {
    case AT_BOOL:
    case AT_INT:
    case AT_FLOAT:
    case AT_BYTE: return 1;
    case AT_INT2:
    case AT_FLOAT2: return 2;
    case AT_INT3:
    case AT_FLOAT3: return 3;
    case AT_INT4:
    case AT_FLOAT4: return 4;
    default: return 0;
  }
}

namespace {

// Overload resolution prefers the more specialised vector versions below, so this one receives
// only plain scalars.
template <typename T>
void ToNum(T const& a, Num& out) {
  out = MakeNum(double(a));
}
template <typename T>
void ToNum(Vec2<T> const& a, Num& out) {
  out = MakeNum(a);
}
template <typename T>
void ToNum(Vec3<T> const& a, Num& out) {
  out = MakeNum(a);
}
template <typename T>
void ToNum(Vec4<T> const& a, Num& out) {
  out = MakeNum(a);
}

// Integer targets saturate at the 32-bit limits, so 3e9 becomes 2147483647. Narrower targets need
// their range applied beforehand, as WriteNum does for bytes.
template <typename T>
T Conv(double v) {
  if constexpr (std::is_integral<T>::value) {
    // NaN compares false with both limits and would otherwise reach llround, whose result for it
    // is unspecified.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return T(2147483647);
    if (v <= -2147483648.0) return T(-2147483647 - 1);
    // Rounds to nearest with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return T(std::llround(v));
  } else {
    return T(v);
  }
}

template <typename T>
void FromNum(Num const& n, T& a) {
  a = Conv<T>(n.v[0]);
}
template <typename T>
void FromNum(Num const& n, Vec2<T>& a) {
  a = {Conv<T>(n.v[0]), Conv<T>(n.v[1])};
}
template <typename T>
void FromNum(Num const& n, Vec3<T>& a) {
  a = {Conv<T>(n.v[0]), Conv<T>(n.v[1]), Conv<T>(n.v[2])};
}
template <typename T>
void FromNum(Num const& n, Vec4<T>& a) {
  a = {Conv<T>(n.v[0]), Conv<T>(n.v[1]), Conv<T>(n.v[2]), Conv<T>(n.v[3])};
}

template <typename V>
bool ReadVec(std::vector<V> const& values, size_t index, Num& out) {
  if (index >= values.size()) return false;
  ToNum(values[index], out);
  return true;
}

// Merges the new value over element 0, then replaces the whole vector with the result. With {1, 2,
// 3} stored, writing {9, 8} gives {9, 8, 3}, and writing the scalar 5 gives {5, 5, 5}. In an empty
// vector the components not given are 0.
template <typename V>
void WriteVec(std::vector<V>& values, Num const& value, int components) {
  Num merged;
  merged.n = components;
  if (!values.empty()) ToNum(values[0], merged);
  if (value.n == 1) {
    for (int i = 0; i < 4; ++i) merged.v[i] = value.v[0];
  } else {
    // Surplus components are copied here but dropped by FromNum, which takes only as many as the
    // element type holds.
    for (int i = 0; i < value.n && i < 4; ++i) merged.v[i] = value.v[i];
  }
  V element{};
  FromNum(merged, element);
  values.assign(1, element);
}

}  // namespace

bool ReadNum(AttributeType type, ValueStorage const& values, size_t index, Num& out) {
  int comps = NumericComponents(type);
  if (comps == 0) return false;
  bool ok = std::visit(
      [&](auto const& v) -> bool {
        using V = typename std::decay_t<decltype(v)>::value_type;
        // The lambda is instantiated for every alternative, and ToNum has no form for strings or
        // matrices, so this must be decided at compile time.
        if constexpr (std::is_same<V, std::string>::value || std::is_same<V, Matrix<float>>::value) {
          return false;
        } else {
          return ReadVec(v, index, out);
        }
      },
      values);
  // Bools share byte storage, so a stored 2 must still read as 1.
  if (ok && type == AT_BOOL) out.v[0] = out.v[0] != 0 ? 1 : 0;
  // Set even when the index was out of range, so callers must go by the return value and not by
  // the count.
  out.n = comps;
  return ok;
}

bool WriteNum(AttributeType type, ValueStorage& values, Num const& value) {
  int comps = NumericComponents(type);
  // A Num with no components is refused; otherwise WriteVec would rewrite the old value and report
  // success.
  if (comps == 0 || value.n == 0) return false;
  Num v = value;
  // Normalised before rounding, so 0.3 is stored as 1 instead of rounding down to 0.
  if (type == AT_BOOL) v.v[0] = v.v[0] != 0 ? 1 : 0;
  // Clamps before the narrowing cast: 300 is stored as 255 and -5 as 0. NaN also ends as 0,
  // because fmax returns its other argument.
  if (type == AT_BYTE) v.v[0] = std::fmin(255, std::fmax(0, v.v[0]));
  return std::visit(
      [&](auto& vec) -> bool {
        using V = typename std::decay_t<decltype(vec)>::value_type;
        if constexpr (std::is_same<V, std::string>::value || std::is_same<V, Matrix<float>>::value) {
          return false;
        } else {
          WriteVec(vec, v, comps);
          return true;
        }
      },
      values);
}

bool IsTextType(AttributeType type) { return type == AT_STRING || type == AT_FILENAME; }

std::string const* ReadText(AttributeType type, ValueStorage const& values) {
  // Static, so the pointer handed out for empty storage stays valid after the return.
  static std::string const empty;
  if (!IsTextType(type)) return nullptr;
  auto const* v = std::get_if<std::vector<std::string>>(&values);
  if (!v) return nullptr;
  // The pointer otherwise refers into the storage itself and must not be kept across a write to
  // it.
  return v->empty() ? &empty : &(*v)[0];
}

bool WriteText(AttributeType type, ValueStorage& values, std::string value) {
  if (!IsTextType(type)) return false;
  auto* v = std::get_if<std::vector<std::string>>(&values);
  if (!v) return false;
  v->assign(1, std::move(value));
  return true;
}

bool ReadMatrix(AttributeType type, ValueStorage const& values, Matrix<float>& out) {
  if (type != AT_MATRIX) return false;
  auto const* v = std::get_if<std::vector<Matrix<float>>>(&values);
  // Unlike text, an empty matrix storage counts as a failed read, and the output is left
  // untouched.
  if (!v || v->empty()) return false;
  out = (*v)[0];
  return true;
}

bool WriteMatrix(AttributeType type, ValueStorage& values, Matrix<float> const& value) {
  if (type != AT_MATRIX) return false;
  auto* v = std::get_if<std::vector<Matrix<float>>>(&values);
  if (!v) return false;
  v->assign(1, value);
  return true;
}

}  // namespace detail
}  // namespace Vorlux
