/*
 * Works on strings as plain bytes, with no locale, so UTF-8 sequences pass through the case and
 * quoting code unchanged. Results are built in a fresh local string and then returned or swapped
 * into the output argument. The hexadecimal overloads funnel into one template, which quoting also
 * uses for control bytes. Both Base64 directions pack three bytes into a 24-bit group of four
 * 6-bit values, and the decoder also handles a group cut short.
 */
#include "utils/strings.h"

#include <cstdint>
#include <ctime>

namespace Vorlux {
namespace Strings {

namespace {

char const kWhiteSpace[] = "\t\n\f\r ";

// ASCII-only classification: the host's locale must not change how bytes of
// UTF-8 sequences (128 and above) are treated.
bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c); }
char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); }

// Needs an unsigned type: the right shift then brings in zeros and the loop ends. Digits are
// collected lowest first and read back in reverse. The do-while gives zero one digit, and `width`
// only pads, never truncates: value 10 with width 2 gives "0a", value 256 gives "100".
template <typename Unsigned>
std::string HexDigits(Unsigned value, int width) {
  static char const kDigits[] = "0123456789abcdef";
  char buffer[sizeof(Unsigned) * 2];
  int n = 0;
  do {
    buffer[n++] = kDigits[value & 0xf];
    value = Unsigned(value >> 4);
  } while (value != 0);
  std::string out;
  if (width > n) out.assign(size_t(width - n), '0');
  while (n > 0) out.push_back(buffer[--n]);
  return out;
}

// 6-bit value of a Base64 character of either alphabet, 64 for padding,
// -1 for a byte that carries nothing.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  if (c == '=') return 64;
  return -1;
}

// Appends the bytes of one group of four 6-bit values, `padding` of which
// were "=": three bytes less one per padding character, none past two.
void EmitBase64Group(uint32_t bits, int padding, std::string& out) {
  // A group with three or more padding places holds at most 6 real bits, too few for a byte, so it
  // yields nothing.
  if (padding > 2) return;
  for (int i = 0; i < 3 - padding; ++i) out.push_back(char((bits >> (16 - 8 * i)) & 0xff));
}

}  // namespace

std::string TrimRight(std::string const& text, std::string const& chars) {
  if (chars.empty()) return text;
  size_t end = text.find_last_not_of(chars);
  if (end == std::string::npos) return std::string();
  return text.substr(0, end + 1);
}

std::vector<std::string> Split(std::string const& text, std::string const& delimiters) {
  // Both arms of the conditional produce a temporary string, whose life the const reference
  // extends to the end of the function.
  std::string const& delims = delimiters.empty() ? std::string(kWhiteSpace) : delimiters;
  std::vector<std::string> tokens;
  size_t pos = text.find_first_not_of(delims);
  while (pos != std::string::npos) {
    size_t end = text.find_first_of(delims, pos);
    if (end == std::string::npos) {
      tokens.push_back(text.substr(pos));
      break;
    }
    tokens.push_back(text.substr(pos, end - pos));
    // Skipping the whole run of delimiters is what keeps empty tokens out: ",a,,b" split at ","
    // gives "a" and "b".
    pos = text.find_first_not_of(delims, end);
  }
  return tokens;
}

std::vector<std::string> Split(std::string const& text, char const* delimiters) {
  return Split(text, std::string(delimiters ? delimiters : ""));
}

std::string ReplaceAll(std::string const& text, std::string const& pattern, std::string const& replacement) {
  if (text.empty()) return std::string();
  // An empty pattern would match at `from` without moving it forward, and the loop below would
  // never end.
  if (pattern.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t hit = text.find(pattern); hit != std::string::npos; hit = text.find(pattern, from)) {
    out.append(text, from, hit - from);
    out.append(replacement);
    // The search resumes behind the match in the source text, so a replacement is never searched
    // itself: "aaa" with "aa" replaced by "a" gives "aa".
    from = hit + pattern.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string TitleCase(std::string const& text) {
  std::string out(text);
  bool after_letter = false;
  for (char& c : out) {
    unsigned char byte = static_cast<unsigned char>(c);
    bool letter = IsAsciiLetter(byte);
    // Any byte that is not an ASCII letter starts a new word, including digits, apostrophes and
    // UTF-8 bytes: "don't" becomes "Don'T".
    c = (letter && after_letter) ? AsciiLower(byte) : AsciiUpper(byte);
    after_letter = letter;
  }
  return out;
}

void Base64Encode(std::string const& data, std::string& out) {
  static char const kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  encoded.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  const size_t n = data.size();
  for (; i + 3 <= n; i += 3) {
    // The uint8_t casts stop a negative char from spreading its sign bits over the neighbouring
    // bytes.
    uint32_t bits =
        uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 | uint32_t(uint8_t(data[i + 2]));
    encoded.push_back(kAlphabet[(bits >> 18) & 63]);
    encoded.push_back(kAlphabet[(bits >> 12) & 63]);
    encoded.push_back(kAlphabet[(bits >> 6) & 63]);
    encoded.push_back(kAlphabet[bits & 63]);
  }
  // One byte left over fills 8 of the 12 bits of two characters, the rest being zero: "M" (77)
  // splits into 19 and 16 and gives "TQ==".
  if (n - i == 1) {
    uint32_t bits = uint32_t(uint8_t(data[i])) << 16;
    encoded.push_back(kAlphabet[(bits >> 18) & 63]);
    encoded.push_back(kAlphabet[(bits >> 12) & 63]);
    encoded.append("==");
  } else if (n - i == 2) {
    uint32_t bits = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8;
    encoded.push_back(kAlphabet[(bits >> 18) & 63]);
    encoded.push_back(kAlphabet[(bits >> 12) & 63]);
    encoded.push_back(kAlphabet[(bits >> 6) & 63]);
    encoded.push_back('=');
  }
  // `out` is untouched until here, so it may be the same string as `data`.
  out.swap(encoded);
}

void Base64Decode(std::string const& text, std::string& out) {
  std::string decoded;
  decoded.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;
  int padding = 0;
  for (unsigned char c : text) {
    if (c < 33 || c >= 127) continue;
    int value = Base64Value(c);
    if (value < 0) continue;
    // Padding still takes a place in its group, with zero bits, so that the real bits stay
    // aligned. It does not end the input: a later group is decoded as usual.
    if (value == 64) {
      ++padding;
      value = 0;
    }
    bits = bits << 6 | uint32_t(value);
    if (++count == 4) {
      EmitBase64Group(bits, padding, decoded);
      bits = 0;
      count = 0;
      padding = 0;
    }
  }
  // "TQ" leaves two values, 1232 in `bits`; the shift by 12 aligns them and padding 2 yields the
  // one byte "M". A single leftover character counts as padding 3 and is dropped.
  if (count > 0) {
    // A partial group decodes as if the missing characters were "=".
    EmitBase64Group(bits << (6 * (4 - count)), padding + 4 - count, decoded);
  }
  out.swap(decoded);
}

std::string Uquote(std::string const& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      // Reached only from the std::string overload, since a C string ends at its first zero byte.
      case 0: out.append("\\0"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      default:
        // 31 is copied as it is: only 1 to 30 and DEL are escaped.
        if ((c >= 1 && c <= 30) || c == 127) {
          out.append("\\x");
          out.append(Hex(c, 2));
        } else {
          out.push_back(char(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string Uquote(char const* text) {
  if (text == nullptr) return "<null>";
  return Uquote(std::string(text));
}

std::string Hex(unsigned char value, int width) { return HexDigits(value, width); }
// Converted before shifting, because a negative int shifted right usually stays negative and would
// never reach zero.
std::string Hex(int value, int width) { return HexDigits(static_cast<unsigned int>(value), width); }
std::string Hex(unsigned int value, int width) { return HexDigits(value, width); }
std::string Hex(unsigned long value, int width) { return HexDigits(value, width); }
std::string Hex(unsigned long long value, int width) { return HexDigits(value, width); }

std::string Timestamp() { return Timestamp(std::chrono::system_clock::now()); }

std::string Timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor, not duration_cast: times before 1970 must not get negative milliseconds.
  auto const seconds = floor<std::chrono::seconds>(when);
  // The floor keeps this between 0 and 999, which the digit arithmetic below relies on. One
  // millisecond before 1970 floors to second -1 and leaves 999, printed as 23:59:59.999.
  long const millis = long(duration_cast<milliseconds>(when - seconds).count());
  const std::time_t t = system_clock::to_time_t(seconds);
  std::tm utc{};
  char date[64] = "";
  // When the conversion or the formatting fails, the buffer contents cannot be relied on, so the
  // date is emptied and the result is only the milliseconds, such as ".042".
  if (gmtime_r(&t, &utc) == nullptr || std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &utc) == 0) {
    date[0] = '\0';
  }
  char millis_text[8];
  millis_text[0] = '.';
  millis_text[1] = char('0' + millis / 100 % 10);
  millis_text[2] = char('0' + millis / 10 % 10);
  millis_text[3] = char('0' + millis % 10);
  millis_text[4] = '\0';
  return std::string(date) + millis_text;
}

}  // namespace Strings
}  // namespace Vorlux
