/*
 * Escapes text in one pass, byte by byte, each becoming one, two or four characters.
 */
#include "utils/log_text.h"

#include <cstdio>

namespace Vorlux {

std::string Quoted(std::string const& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char const c : text) {
    unsigned char const byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Compared unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative and
        // count as control characters.
        if (byte < 0x20 || byte == 0x7f) {
          // Four characters and the closing NUL: byte 0x1b gives \x1b.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02x", byte);
          out += escape;
        } else {
          out += c;  // UTF-8 bytes of names pass as they are
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace Vorlux
