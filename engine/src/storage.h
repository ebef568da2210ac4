// Conversions between the typed value storage of attributes and the value
// kinds of the API: numbers (up to four components), text and matrices.
#pragma once

#include "item_impl.h"

namespace Vorlux {
namespace detail {

// Up to four numeric components, the common form numbers convert through.
struct Num {
  double v[4] = {0, 0, 0, 0};
  int n = 0;  // components given
};

inline Num MakeNum(double x) { return Num{{x, 0, 0, 0}, 1}; }
template <typename T>
Num MakeNum(Vec2<T> const& a) {
  return Num{{double(a.x), double(a.y), 0, 0}, 2};
}
template <typename T>
Num MakeNum(Vec3<T> const& a) {
  return Num{{double(a.x), double(a.y), double(a.z), 0}, 3};
}
template <typename T>
Num MakeNum(Vec4<T> const& a) {
  return Num{{double(a.x), double(a.y), double(a.z), double(a.w)}, 4};
}

// Numeric attribute types and their component count (0 = not numeric).
int NumericComponents(AttributeType type);

// Reads element `index` of a numeric storage; false for text, matrices or
// an index past the end.
bool ReadNum(AttributeType type, ValueStorage const& values, size_t index, Num& out);
// Writes `value` as the single value of a numeric storage: fewer components
// overwrite the first ones of the current value, a scalar fills them all.
bool WriteNum(AttributeType type, ValueStorage& values, Num const& value);

bool IsTextType(AttributeType type);
// Element 0 (or empty) of text; null when not text.
std::string const* ReadText(AttributeType type, ValueStorage const& values);
bool WriteText(AttributeType type, ValueStorage& values, std::string value);
bool ReadMatrix(AttributeType type, ValueStorage const& values, Matrix<float>& out);
bool WriteMatrix(AttributeType type, ValueStorage& values, Matrix<float> const& value);

}  // namespace detail
}  // namespace Vorlux
