#pragma once
// Numbers as text for the scene format: locale-independent, and the
// shortest form that reads back to the same bits (std::to_chars), so floats
// survive a write and a read exactly.
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace Vorlux {
namespace SceneText {

template <typename T>
void AppendNumber(std::string& out, T value) {
  char buf[64];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// Reads whitespace-separated numbers from [p, end), at most `limit` of them
// (all when limit is SIZE_MAX). False on any text that is not a number of
// type T, or a value out of T's range.
template <typename T>
bool ReadNumbers(char const* p, char const* end, std::vector<T>& out, size_t limit = SIZE_MAX) {
  while (true) {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
    if (p == end || out.size() == limit) break;
    if (*p == '+') return false;  // from_chars rejects it too; be explicit
    T value{};
    std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec != std::errc() || r.ptr == p) return false;
    if (r.ptr < end && !(*r.ptr == ' ' || *r.ptr == '\n' || *r.ptr == '\t' || *r.ptr == '\r')) return false;
    out.push_back(value);
    p = r.ptr;
  }
  while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
  return p == end;
}

inline void AppendHex(std::string& out, unsigned char const* data, size_t size) {
  static char const digits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * size);
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
}

inline bool ReadHex(char const* p, char const* end, std::vector<unsigned char>& out) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
  while (end > p && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\t' || end[-1] == '\r')) --end;
  if ((end - p) % 2 != 0) return false;
  out.reserve(out.size() + static_cast<size_t>(end - p) / 2);
  for (; p < end; p += 2) {
    int hi = nibble(p[0]), lo = nibble(p[1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi << 4 | lo));
  }
  return true;
}

}  // namespace SceneText
}  // namespace Vorlux
