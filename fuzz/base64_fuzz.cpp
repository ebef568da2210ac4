// Base64: encoding is exact and decodes back to the same bytes; the lenient
// decoder takes any text, and what it gives encodes and decodes back to
// itself.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "utils/strings.h"

using namespace Vorlux;
using VorluxFuzz::Check;

namespace {
bool InAlphabet(std::string const& text) {
  for (char c : text) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const input(reinterpret_cast<char const*>(data), size);
  std::string encoded, decoded;
  Strings::Base64Encode(input, encoded);
  Check(encoded.size() == (input.size() + 2) / 3 * 4, "four characters per three bytes, padded");
  Check(InAlphabet(encoded), "only the standard alphabet");
  Strings::Base64Decode(encoded, decoded);
  Check(decoded == input, "decoding the encoding gives the bytes back");

  std::string lenient, again, back;
  Strings::Base64Decode(input, lenient);
  Check(lenient.size() <= input.size(), "decoding never grows");
  Strings::Base64Encode(lenient, again);
  Strings::Base64Decode(again, back);
  Check(back == lenient, "what the lenient decoder gives round-trips");
  return 0;
}
