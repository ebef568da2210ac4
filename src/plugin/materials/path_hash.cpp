/*
 * Hashes a byte string to 64 bits with one of four routines, chosen by length at 16, 32 and 64
 * bytes. The three shorter ones load words from both ends of the input, overlapping where needed,
 * so every byte counts without a tail loop. The long one seeds its state from the last 64 bytes,
 * then runs over 64-byte blocks from the front. All arithmetic is unsigned and wraps.
 */
#include "materials/path_hash.h"

#include <cstring>
#include <utility>

namespace Vorlux {
namespace {

constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr uint64_t k3 = 0xc949d7c7509e6557ULL;
constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;

// Little-endian loads, whatever the machine's byte order.
uint64_t Load64(unsigned char const* p) {
  // Starts at p[7], so p[0] ends in the lowest byte; reading single bytes also allows unaligned
  // addresses.
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint64_t Load32(unsigned char const* p) {
  return static_cast<uint64_t>(p[0]) | (static_cast<uint64_t>(p[1]) << 8) | (static_cast<uint64_t>(p[2]) << 16) |
         (static_cast<uint64_t>(p[3]) << 24);
}

// A shift by 64 is undefined, hence the separate case for 0; s must stay within 0 to 63.
uint64_t Rotr(uint64_t v, int s) { return s == 0 ? v : (v >> s) | (v << (64 - s)); }

uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }

uint64_t Hash16(uint64_t u, uint64_t v) {
  uint64_t a = (u ^ v) * kMul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * kMul;
  b ^= b >> 47;
  return b * kMul;
}

uint64_t Hash0To16(unsigned char const* s, size_t len) {
  if (len > 8) {
    const uint64_t a = Load64(s);
    const uint64_t b = Load64(s + len - 8);
    // The length, 9 to 16 here, is itself the rotation count. At 9 bytes the two loads share 7
    // bytes.
    return Hash16(a, Rotr(b + len, static_cast<int>(len))) ^ b;
  }
  if (len >= 4) {
    const uint64_t a = Load32(s);
    const uint64_t b = Load32(s + len - 4);
    // The shift wraps at 32 bits.
    return Hash16(len + static_cast<uint32_t>(a << 3), b);
  }
  if (len > 0) {
    // One byte fills all three roles; with two, b and c are both s[1]; with three, each is read
    // once.
    const uint8_t a = s[0];
    const uint8_t b = s[len >> 1];
    const uint8_t c = s[len - 1];
    const uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
    const uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
    return ShiftMix(y * k2 ^ z * k3) * k2;
  }
  // Empty input returns here without reading s.
  return k2;
}

uint64_t Hash17To32(unsigned char const* s, size_t len) {
  const uint64_t a = Load64(s) * k1;
  const uint64_t b = Load64(s + 8);
  const uint64_t c = Load64(s + len - 8) * k2;
  const uint64_t d = Load64(s + len - 16) * k0;
  return Hash16(Rotr(a - b, 43) + Rotr(c, 30) + d, a + Rotr(b ^ k3, 20) - c + len);
}

uint64_t Hash33To64(unsigned char const* s, size_t len) {
  uint64_t z = Load64(s + 24);
  uint64_t a = Load64(s) + (len + Load64(s + len - 16)) * k0;
  uint64_t b = Rotr(a + z, 52);
  uint64_t c = Rotr(a, 37);
  a += Load64(s + 8);
  c += Rotr(a, 7);
  a += Load64(s + 16);
  const uint64_t vf = a + z;
  const uint64_t vs = b + Rotr(a, 31) + c;
  // The first half mixed the leading 32 bytes; a now restarts for the last 32, while z carries
  // over.
  a = Load64(s + 16) + Load64(s + len - 32);
  z += Load64(s + len - 8);
  b = Rotr(a + z, 52);
  c = Rotr(a, 37);
  a += Load64(s + len - 24);
  c += Rotr(a, 7);
  a += Load64(s + len - 16);
  const uint64_t wf = a + z;
  const uint64_t ws = b + Rotr(a, 31) + c;
  const uint64_t r = ShiftMix((vf + ws) * k2 + (wf + vs) * k0);
  return ShiftMix(r * k0 + vs) * k2;
}

std::pair<uint64_t, uint64_t> WeakHash32Seeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b) {
  a += w;
  b = Rotr(b + a + z, 21);
  // Keeps a as it is before x and y go in, for the second result.
  const uint64_t c = a;
  a += x;
  a += y;
  b += Rotr(a, 44);
  return {a + z, b + c};
}

std::pair<uint64_t, uint64_t> WeakHash32Seeds(unsigned char const* p, uint64_t a, uint64_t b) {
  return WeakHash32Seeds(Load64(p), Load64(p + 8), Load64(p + 16), Load64(p + 24), a, b);
}

uint64_t HashLong(unsigned char const* s, size_t len) {
  // Seeds from the last 64 bytes.
  uint64_t x = Load64(s + len - 40);
  uint64_t y = Load64(s + len - 16) + Load64(s + len - 56);
  uint64_t z = Hash16(Load64(s + len - 48) + len, Load64(s + len - 24));
  std::pair<uint64_t, uint64_t> v = WeakHash32Seeds(s + len - 64, len, z);
  std::pair<uint64_t, uint64_t> w = WeakHash32Seeds(s + len - 32, y + k1, x);
  x = x * k1 + Load64(s);

  // Every whole 64-byte block but the tail, which the seeds covered.
  size_t blocks = ((len - 1) & ~static_cast<size_t>(63)) / 64;
  unsigned char const* p = s;
  // 65 to 128 bytes take one round, 129 take two.
  for (; blocks > 0; --blocks, p += 64) {
    x = Rotr(x + y + v.first + Load64(p + 8), 37) * k1;
    y = Rotr(y + v.second + Load64(p + 48), 42) * k1;
    x ^= w.second;
    y += v.first + Load64(p + 40);
    z = Rotr(z + w.first, 33) * k1;
    // Order matters: v is replaced using its own old second half, and w then reads z and y as
    // updated above.
    v = WeakHash32Seeds(p, v.second * k1, x + w.first);
    w = WeakHash32Seeds(p + 32, z + w.second, y + Load64(p + 16));
    std::swap(z, x);
  }

  return Hash16(Hash16(v.first, w.first) + ShiftMix(y) * k1 + z, Hash16(v.second, w.second) + x);
}

}  // namespace

uint64_t PathHash(char const* bytes, size_t length) {
  // Signed chars above 127 would sign-extend in the loads and change the hash.
  auto const* s = reinterpret_cast<unsigned char const*>(bytes);
  if (length <= 16) return Hash0To16(s, length);
  if (length <= 32) return Hash17To32(s, length);
  if (length <= 64) return Hash33To64(s, length);
  return HashLong(s, length);
}

}  // namespace Vorlux
