/*
 * Holds the string helpers to exact outputs, one table per function, so their edge cases are fixed
 * down to the byte. The tests share no state and can run in any order. Each loop checks with
 * EXPECT, so one bad row doesn't hide the rows after it, and most loops print the row's input to
 * identify it. Overloads taking a C string get their own checks, null pointers included. The
 * Base64 functions are also run against each other, and the clock-based timestamp is compared by
 * shape because its value can't be known beforehand.
 */
#include "utils/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace Vorlux {
namespace Strings {
namespace {

using Tokens = std::vector<std::string>;

TEST(TrimRight, Table) {
  struct Case {
    std::string text, chars, expected;
  };
  const Case cases[] = {
      {"/a/b///", "/", "/a/b"},  {"///", "/", ""}, {"", "/", ""}, {"ab/", "", "ab/"},  // no chars: unchanged
      {"a b \t ", " \t", "a b"},                                                       // any mix of the chars
      {"/a/b", "/", "/a/b"},                                                           // leading ones stay
  };
  for (Case const& c : cases) EXPECT_EQ(TrimRight(c.text, c.chars), c.expected) << c.text;
}

// The delimiters form a set of single bytes, and empty pieces are dropped: ",a,,b;" gives just "a"
// and "b", and the doubled colon of a Ruby path acts as one separator. An empty set means white
// space.
TEST(Split, Table) {
  struct Case {
    std::string text, delimiters;
    Tokens expected;
  };
  const Case cases[] = {
      {",a,,b;", ",;", {"a", "b"}},
      {"", ",;", {}},
      {",;,", ",;", {}},
      {" x  y ", "", {"x", "y"}},
      {"\tx\ny\fz\rw", "", {"x", "y", "z", "w"}},
      {"a\vb", "", {"a\vb"}},  // vertical tab is not one of the five white space bytes
      {"png;jpg,tif", ",;", {"png", "jpg", "tif"}},
      {"VorluxPlugin::Settings", ":", {"VorluxPlugin", "Settings"}},
      {"abc", ",", {"abc"}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Split(c.text, c.delimiters), c.expected) << c.text;
    EXPECT_EQ(Split(c.text, c.delimiters.c_str()), c.expected) << c.text;
  }
  // The cast selects the pointer overload, where null splits at white space just as an empty set
  // does.
  EXPECT_EQ(Split(" x y", static_cast<char const*>(nullptr)), (Tokens{"x", "y"}));
}

TEST(ReplaceAll, Table) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
  // After a match the scan resumes behind it: "aaa" matches "aa" at 0, giving "b", and the single
  // "a" left is copied. An empty pattern leaves the text unchanged.
  const Case cases[] = {
      {"C:\\\\x", "\\", "\\\\", "C:\\\\\\\\x"},  // two backslashes become four
      {"aaa", "aa", "b", "ba"},                  // non-overlapping, left to right
      {"", "a", "b", ""},
      {"abc", "", "x", "abc"},
      {"abab", "ab", "", ""},
      {"xax", "a", "aa", "xaax"},  // the replacement is not searched again
      {"abc", "abcd", "x", "abc"},
  };
  for (Case const& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text;
}

// A letter is raised when the byte before it is no letter and lowered otherwise, so the digit in
// "a1b" starts a new word.
TEST(TitleCase, Table) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"MAT_DIFFUSE", "Mat_Diffuse"},
      {"glossy material", "Glossy Material"},
      {"a1b", "A1B"},
      {"", ""},
      // Bytes of UTF-8 sequences are no letters and keep their values.
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9"},
  };
  for (Case const& c : cases) EXPECT_EQ(TitleCase(c.text), c.expected) << c.text;
}

TEST(Base64Encode, Table) {
  struct Case {
    std::string data, expected;
  };
  const Case cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"\xfb\xff", "+/8="},
  };
  for (Case const& c : cases) {
    // Starting with old content proves that the result replaces the output string rather than
    // being appended, even for empty input.
    std::string out = "stale";
    Base64Encode(c.data, out);
    EXPECT_EQ(out, c.expected) << c.data;
  }
}

TEST(Base64Decode, IsLenient) {
  struct Case {
    std::string text, expected;
  };
  // Bits short of a whole byte are dropped: "YWI" carries 18 bits, giving two bytes and two spare
  // bits. Padding must also discard them, or the second group of "YQ==YQ==" would decode shifted.
  const Case cases[] = {
      {"YWI", "ab"},  // unpadded like padded
      {"YWI=", "ab"},
      {"YW I=\n", "ab"},               // white space inside
      {"Y\x01W\x7fI\xc3\xa9=", "ab"},  // control, DEL and bytes above 127 skipped
      {"YW*I=", "ab"},                 // foreign printable bytes skipped
      {"-_8=", "\xfb\xff"},            // URL-safe alphabet
      {"+/8=", "\xfb\xff"},
      {"YQ", "a"},
      {"Y", ""},  // one character carries no whole byte
      {"====", ""},
      {"YQ==YQ==", "aa"},  // padded groups back to back
      {"YWJjZA", "abcd"},
      {"", ""},
  };
  for (Case const& c : cases) {
    std::string out = "stale";
    Base64Decode(c.text, out);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(Base64, RoundTripsEveryByteAtEveryLength) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  for (size_t n = 0; n <= all.size(); n += 37) {
    // Three consecutive lengths cover each remainder modulo 3, hence each padding: 37 bytes end in
    // two signs, 38 in one, 39 in none.
    for (size_t extra = 0; extra < 3; ++extra) {
      std::string data = all.substr(0, std::min(all.size(), n + extra));
      std::string encoded, decoded;
      Base64Encode(data, encoded);
      EXPECT_EQ(encoded.size() % 4, 0u);
      Base64Decode(encoded, decoded);
      EXPECT_EQ(decoded, data) << data.size();
    }
  }
}

TEST(Uquote, Table) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"\x01", "\"\\x01\""},
      {"\x1f", "\"\x1f\""},  // 31 is copied
      {"\x1e", "\"\\x1e\""},
      {"\x0b", "\"\\x0b\""},
      {"\x7f", "\"\\x7f\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\t\n\f\r", "\"\\t\\n\\f\\r\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // UTF-8 copied
  };
  // Prints the expected text, since the input may hold raw control bytes.
  for (Case const& c : cases) EXPECT_EQ(Uquote(c.text), c.expected) << c.expected;
  EXPECT_EQ(Uquote("\x01"), "\"\\x01\"");
  // Null comes back without quotes, which keeps it distinct from the quoted text of a real string.
  EXPECT_EQ(Uquote(static_cast<char const*>(nullptr)), "<null>");
}

TEST(Hex, Table) {
  EXPECT_EQ(Hex(255, 8), "000000ff");
  EXPECT_EQ(Hex(static_cast<unsigned char>(0x1f), 2), "1f");
  EXPECT_EQ(Hex(static_cast<unsigned char>(0), 2), "00");
  EXPECT_EQ(Hex(0, 0), "0");
  EXPECT_EQ(Hex(0xabc, -4), "abc");
  // A negative int keeps its own 32-bit width; sign-extended to 64 bits it would print sixteen
  // digits.
  EXPECT_EQ(Hex(-1, 8), "ffffffff");
  // More digits than the width: all of them.
  EXPECT_EQ(Hex(0x123456789UL, 8), "123456789");
  EXPECT_EQ(Hex(ULONG_MAX, 16), std::string(sizeof(unsigned long) * 2, 'f'));
  EXPECT_EQ(Hex(0x7fUL, 16), "000000000000007f");
  EXPECT_EQ(Hex(0xdeadu, 8), "0000dead");
  EXPECT_EQ(Hex(0x1ULL << 40, 0), "10000000000");
}

TEST(Timestamp, FormatsUtcWithMilliseconds) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  struct Case {
    system_clock::time_point when;
    std::string expected;
  };
  // The last row needs rounding down: one millisecond before the epoch is second -1 plus 999 ms,
  // whereas truncation toward zero would leave second 0 and a negative fraction.
  const Case cases[] = {
      {epoch + seconds(1520139967) + milliseconds(89), "2018-03-04 05:06:07.089"},
      {epoch, "1970-01-01 00:00:00.000"},
      {epoch + milliseconds(999), "1970-01-01 00:00:00.999"},
      {epoch - milliseconds(1), "1969-12-31 23:59:59.999"},
  };
  for (Case const& c : cases) EXPECT_EQ(Timestamp(c.when), c.expected);

  const std::string now = Timestamp();
  // Stops the test on a wrong length, because the loop below indexes the text by the shape's 23
  // positions.
  ASSERT_EQ(now.size(), 23u) << now;
  const std::string shape = "dddd-dd-dd dd:dd:dd.ddd";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') {
      EXPECT_TRUE(now[i] >= '0' && now[i] <= '9') << now;
    } else {
      EXPECT_EQ(now[i], shape[i]) << now;
    }
  }
}

}  // namespace
}  // namespace Strings
}  // namespace Vorlux
