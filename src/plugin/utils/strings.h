#pragma once
// Small byte-string helpers shared by the whole plug-in: trimming, splitting,
// replacement, title case, Base64, quoting for diagnostics, hexadecimal
// numbers and the debug log's time stamp. None keeps state, none throws
// anything but std::bad_alloc.
#include <chrono>
#include <string>
#include <vector>

namespace Vorlux {
namespace Strings {

// `text` without its trailing run of bytes found in `chars`.
std::string TrimRight(std::string const& text, std::string const& chars);

// The maximal runs of bytes not in `delimiters`; no empty tokens. Empty (or
// null) delimiters mean the white space bytes tab, LF, FF, CR and space.
std::vector<std::string> Split(std::string const& text, std::string const& delimiters);
std::vector<std::string> Split(std::string const& text, char const* delimiters);

// Every non-overlapping occurrence of `pattern`, left to right, replaced.
std::string ReplaceAll(std::string const& text, std::string const& pattern, std::string const& replacement);

// A letter after a letter goes lower case, every other byte upper case
// (ASCII only: bytes of UTF-8 sequences stay as they are).
std::string TitleCase(std::string const& text);

// RFC 4648 Base64 with padding and no line breaks.
void Base64Encode(std::string const& data, std::string& out);
// Lenient: skips white space, control bytes and foreign bytes, accepts the
// URL-safe alphabet too, and decodes unpadded input like padded input.
void Base64Decode(std::string const& text, std::string& out);

// `text` in double quotes with C-like escapes, for diagnostic dumps.
// A null pointer gives <null> without quotes.
std::string Uquote(std::string const& text);
std::string Uquote(char const* text);

// Lower-case hexadecimal digits, left-padded with 0 to at least `width`.
// A negative int prints its two's complement bits, as printf's %x does.
std::string Hex(unsigned char value, int width);
std::string Hex(int value, int width);
std::string Hex(unsigned int value, int width);
std::string Hex(unsigned long value, int width);
std::string Hex(unsigned long long value, int width);

// UTC "YYYY-mm-dd HH:MM:SS.mmm" of now, or of `when`.
std::string Timestamp();
std::string Timestamp(std::chrono::system_clock::time_point when);

}  // namespace Strings
}  // namespace Vorlux
