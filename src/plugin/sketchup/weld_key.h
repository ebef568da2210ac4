#pragma once
// Keys that decide when two streamed positions are one vertex: equal exactly
// when their engine-space coordinates print the same with six decimals the
// way std::to_string prints a float ("%f": round half to even, and a minus
// sign for every negative value, so -1e-7 prints "-0.000000", not "0.000000").
//
// The text itself is slow to build on the hot path, so a coordinate is keyed
// by the number its text stands for: n = |f| * 10^6 rounded half to even,
// with the float's sign. The product of a float and 10^6 is exact in double
// precision (24 + 14 significant bits), and one add-and-subtract of 2^52
// rounds it half to even, so the key and the text agree exactly; products
// of 2^52 and more are integers already. The key is n's bit pattern as a
// double with the sign bit set for negative floats, which keeps every
// finite and infinite float exact. NaNs, which all print alike whatever
// their payload, fall back to the text key.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <vorlux/values.h>

namespace Vorlux {
namespace WeldKey {

struct Position {
  uint64_t x, y, z;
  bool operator==(Position const& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(Position const& o) const { return !(*this == o); }
};

// The integer key of one coordinate: the bits of its six-decimal rounding
// as a double carrying the float's sign (so -0.000000 and 0.000000 differ).
// False for NaN, whose payload bits differ while every NaN prints alike.
inline bool Coordinate(float f, uint64_t* key) {
  constexpr double kTwo52 = 4503599627370496.0;
  double const scaled = std::fabs(static_cast<double>(f)) * 1e6;  // exact
  // Below 2^52, adding and subtracting 2^52 rounds to an integer half to
  // even (the current rounding, as printf's). At or above it the exact
  // product is an integer already, so the text shows it exactly; infinities
  // pass through and print as their sign and "inf".
  double const rounded = scaled < kTwo52 ? (scaled + kTwo52) - kTwo52 : scaled;
  if (rounded != rounded) return false;
  uint64_t bits;
  std::memcpy(&bits, &rounded, sizeof bits);
  *key = bits | (std::signbit(f) ? 0x8000000000000000ull : 0);
  return true;
}

// The integer key of a position; false when a coordinate has none.
// Coordinate's steps for x and y side by side in one register and z in a
// second (the same operations in the same precision, so the same keys), the
// choice between rounded and exact made by masks instead of a branch.
inline bool OfPosition(Vec3<float> const& p, Position* key) {
#if defined(__SSE2__)
  const __m128d two52 = _mm_set1_pd(4503599627370496.0);
  const __m128d million = _mm_set1_pd(1e6);
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d xy = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(&p.x))));
  const __m128d z = _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(&p.z));
  auto lanes = [&](__m128d v, __m128d* nan) {
    const __m128d scaled = _mm_mul_pd(_mm_andnot_pd(sign, v), million);  // exact
    const __m128d below = _mm_cmplt_pd(scaled, two52);
    const __m128d rounded_below = _mm_sub_pd(_mm_add_pd(scaled, two52), two52);
    const __m128d rounded = _mm_or_pd(_mm_and_pd(below, rounded_below), _mm_andnot_pd(below, scaled));
    *nan = _mm_cmpunord_pd(rounded, rounded);
    return _mm_castpd_si128(_mm_or_pd(rounded, _mm_and_pd(sign, v)));
  };
  __m128d nan_xy, nan_z;
  const __m128i key_xy = lanes(xy, &nan_xy);
  const __m128i key_z = lanes(z, &nan_z);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&key->x), key_xy);
  key->z = static_cast<uint64_t>(_mm_cvtsi128_si64(key_z));
  return _mm_movemask_pd(_mm_or_pd(nan_xy, nan_z)) == 0;
#else
  // All three are converted, without branches between them.
  bool const x = Coordinate(p.x, &key->x);
  bool const y = Coordinate(p.y, &key->y);
  bool const z = Coordinate(p.z, &key->z);
  return x && y && z;
#endif
}

// The text key: the three coordinates' std::to_string, concatenated.
std::string Text(Vec3<float> const& p);

// Mixes a position key for an open-addressing table that indexes by the
// high bits; the three products are independent, which keeps the latency of
// a lookup short.
inline uint64_t Hash(Position const& k) {
  return (k.x * 0x9E3779B97F4A7C15ull) ^ (k.y * 0xC2B2AE3D27D4EB4Full) ^ (k.z * 0x165667B19E3779F9ull);
}

}  // namespace WeldKey
}  // namespace Vorlux
