#pragma once
// The 64-bit hash the front end keys texture files by (a CityHash64
// variant). Its values are stored in models, so the function must never
// change: every bit of it is pinned by tests.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vorlux {

uint64_t PathHash(char const* bytes, size_t length);
inline uint64_t PathHash(std::string const& bytes) { return PathHash(bytes.data(), bytes.size()); }

}  // namespace Vorlux
