#pragma once
// Keys that decide when two streamed positions are one vertex: equal exactly
// when their engine-space coordinates print the same with six decimals the
// way std::to_string prints a float ("%f": round half to even, and a minus
// sign for every negative value, so -1e-7 prints "-0.000000", not "0.000000").
//
// The text itself is slow to build on the hot path, so a coordinate is keyed
// by the integer its text stands for: n = |f| * 10^6 rounded half to even,
// with the sign folded in as ~n. The product of a float and 10^6 is exact in
// double precision (24 + 14 significant bits), and one add-and-subtract of
// 2^52 rounds it to an integer half to even, so the integer and the text
// agree exactly. Coordinates whose n does not fit 63 bits, and non-finite
// ones, have no integer key; such positions fall back to the text key.
#include <cmath>
#include <cstdint>
#include <string>

#include <vorlux/values.h>

namespace Vorlux {
namespace WeldKey {

struct Position {
  int64_t x, y, z;
  bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Position& o) const { return !(*this == o); }
};

// The integer key of one coordinate; false when it has none.
inline bool Coordinate(float f, int64_t* key) {
  constexpr double kTwo52 = 4503599627370496.0;
  constexpr double kTwo63 = 9223372036854775808.0;
  const double scaled = std::fabs(static_cast<double>(f)) * 1e6;  // exact
  // Doubles at or above 2^52 are integers already; below, adding 2^52 drops
  // the fraction with the current (round-to-nearest-even) rounding, as printf.
  const double rounded = scaled < kTwo52 ? (scaled + kTwo52) - kTwo52 : scaled;
  if (!(rounded < kTwo63)) return false;  // too large, infinite or NaN
  const int64_t n = static_cast<int64_t>(rounded);
  *key = std::signbit(f) ? ~n : n;
  return true;
}

// The integer key of a position; false when a coordinate has none.
inline bool OfPosition(const Vec3<float>& p, Position* key) {
  return Coordinate(p.x, &key->x) & Coordinate(p.y, &key->y) & Coordinate(p.z, &key->z);
}

// The text key: the three coordinates' std::to_string, concatenated.
std::string Text(const Vec3<float>& p);

// Mixes a position key for an open-addressing table; the high bits are the
// well-mixed ones (the table indexes by them).
inline uint64_t Hash(const Position& k) {
  uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ static_cast<uint64_t>(k.y)) * 0xC2B2AE3D27D4EB4Full;
  h = (h ^ (h >> 29) ^ static_cast<uint64_t>(k.z)) * 0x165667B19E3779F9ull;
  return h ^ (h >> 31);
}

}  // namespace WeldKey
}  // namespace Vorlux
