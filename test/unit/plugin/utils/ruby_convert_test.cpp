// Value converters: the truth table, numeric defaults and their debug-log
// lines, text and map conversion.
#include "utils/ruby_convert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>

#include "ruby_eval.h"
#include "utils/debug_log.h"
#include "utils/ruby_method.h"

using Vorlux::Ruby::Convert;
using VorluxTest::Eval;

namespace {

std::string DebugLogText() {
  std::ifstream in(Vorlux::Debug::LogFilePath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts debug-log lines that name `class_name` as a caught exception,
// written since `before` (the log's text at the start of the check).
int NewExceptionLines(std::string const& before, std::string const& class_name) {
  std::string added = DebugLogText().substr(before.size());
  std::string needle = "Ruby exception [protect_call]:  " + class_name;
  int count = 0;
  for (size_t at = added.find(needle); at != std::string::npos; at = added.find(needle, at + 1)) ++count;
  return count;
}

class ConvertTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The debug log lives under HOME; ctest gives each suite its own.
    std::string home = getenv("HOME") ? getenv("HOME") : "/tmp";
    Eval("require 'fileutils'; FileUtils.mkdir_p(File.join(ENV['HOME'], 'Documents/Vorlux/SketchUp/logs'))");
  }
};

TEST_F(ConvertTest, BoolTruthTable) {
  struct Case {
    char const* source;
    bool expected;
  } cases[] = {
      {"nil", false},  {"false", false}, {"true", true},       {"0", false},
      {"0.0", false},  {"1.5", true},    {"''", false},        {"'false'", true},
      {"'0'", true},   {":a", true},     {"''.to_sym", false}, {"'dyn_#{rand}'.to_sym", true},
      {"[]", false},   {"[nil]", true},  {"{}", false},        {"{1=>2}", true},
      {"2**40", true}, {"2**70", false}, {"-(2**40)", true},   {"1e300*1e300", true},
  };
  for (auto const& c : cases) {
    VALUE v = Eval(c.source);
    EXPECT_EQ(Convert<bool>::from_ruby(v, !c.expected), c.expected) << c.source;
  }
  // Any other kind gives the caller's default.
  VALUE object = Eval("Object.new");
  EXPECT_TRUE(Convert<bool>::from_ruby(object, true));
  EXPECT_FALSE(Convert<bool>::from_ruby(object, false));
}

TEST_F(ConvertTest, IntegersKeepDefaultsAndLogFailures) {
  std::string before = DebugLogText();
  EXPECT_EQ(Convert<int>::from_ruby(Eval("2**40"), 7), 7);
  EXPECT_EQ(NewExceptionLines(before, "RangeError"), 0);
  EXPECT_EQ(Convert<int>::from_ruby(Eval("3.9"), 7), 3);
  EXPECT_EQ(Convert<int>::from_ruby(Eval("-2147483648"), 7), INT32_MIN);

  before = DebugLogText();
  EXPECT_EQ(Convert<int>::from_ruby(Eval("'12'"), 7), 0);
  EXPECT_EQ(NewExceptionLines(before, "TypeError"), 1);

  before = DebugLogText();
  EXPECT_EQ(Convert<long>::from_ruby(Eval("'12'"), 7), 7);
  EXPECT_EQ(NewExceptionLines(before, "TypeError"), 1);

  before = DebugLogText();
  EXPECT_EQ(Convert<long>::from_ruby(Eval("2**70"), 7), 7);
  EXPECT_EQ(NewExceptionLines(before, "RangeError"), 1);
}

TEST_F(ConvertTest, NarrowTypesRangeCheck) {
  EXPECT_EQ(Convert<short>::from_ruby(Eval("32767"), 5), 32767);
  EXPECT_EQ(Convert<short>::from_ruby(Eval("32768"), 5), 5);
  EXPECT_EQ(Convert<signed char>::from_ruby(Eval("-129"), 5), 5);
  EXPECT_EQ(Convert<char>::from_ruby(Eval("-128"), 5), -128);
  EXPECT_EQ(Convert<unsigned char>::from_ruby(Eval("256"), 5), 5);
  EXPECT_EQ(Convert<unsigned short>::from_ruby(Eval("65535"), 5), 65535);
  EXPECT_EQ(Convert<unsigned int>::from_ruby(Eval("4294967296"), 5u), 5u);
  // An immediate negative integer wraps to its two's-complement value.
  EXPECT_EQ(Convert<unsigned long>::from_ruby(Eval("-1"), 5ul), ~0ul);
  EXPECT_DOUBLE_EQ(Convert<double>::from_ruby(Eval("3"), 1.0), 3.0);
  EXPECT_FLOAT_EQ(Convert<float>::from_ruby(Eval("0.25"), 1.0f), 0.25f);
  EXPECT_DOUBLE_EQ(Convert<double>::from_ruby(Eval("nil"), 1.5), 1.5);
  EXPECT_EQ(Convert<long long>::from_ruby(Eval("2**62"), 0), 1LL << 62);
  EXPECT_EQ(Convert<unsigned long long>::from_ruby(Eval("2**63"), 0), 1ULL << 63);
}

TEST_F(ConvertTest, TextKeepsBytesAndNamesSymbols) {
  EXPECT_EQ(Convert<std::string>::from_ruby(Eval(":abc"), "d"), "abc");
  EXPECT_EQ(Convert<std::string>::from_ruby(Eval("42"), "d"), "d");
  EXPECT_EQ(Convert<std::string>::from_ruby(Eval("\"a\\0b\""), "d"), std::string("a\0b", 3));
  VALUE utf8 = Convert<std::string>::to_ruby(std::string("x\0\xC3\xA9", 4));
  EXPECT_EQ(RSTRING_LEN(utf8), 4);
  VALUE encoding = rb_funcall(rb_funcall(utf8, rb_intern("encoding"), 0), rb_intern("to_s"), 0);
  EXPECT_EQ(Convert<std::string>::from_ruby(encoding, ""), "UTF-8");
}

TEST_F(ConvertTest, MapConvertsKeysAndValuesToText) {
  using Map = Vorlux::Ruby::StringMap;
  Map fallback{{"x", "y"}};
  Map map = Convert<Map>::from_ruby(Eval("{'a' => 1, :b => 'c'}"), fallback);
  EXPECT_EQ(map, (Map{{"a", ""}, {"b", "c"}}));
  EXPECT_EQ(Convert<Map>::from_ruby(Qnil, fallback), fallback);
  // Two keys with one text: the first entry wins.
  EXPECT_EQ(Convert<Map>::from_ruby(Eval("{'k' => 'first', :k => 'second'}"), fallback), (Map{{"k", "first"}}));
  VALUE hash = Convert<Map>::to_ruby(Map{{"sun", "1"}});
  EXPECT_EQ(Convert<std::string>::from_ruby(rb_hash_aref(hash, rb_str_new_cstr("sun")), ""), "1");
}

// A failure inside the Hash walk (an allocation failure, or any exception of
// the element conversion) stops the walk and reaches the caller as the same
// C++ exception once the interpreter's iteration has returned: the Hash is
// no longer marked as being iterated, so it accepts a new key afterwards.
TEST_F(ConvertTest, HashWalkCarriesAFailureOutOfTheInterpreter) {
  struct Case {
    char const* what;
    std::function<void()> fail;
  };
  const Case cases[] = {
      {"allocation failure", [] { throw std::bad_alloc(); }},
      {"conversion error", [] { throw std::invalid_argument("bad element"); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    VALUE hash = Eval("$walked = {'a' => '1', 'b' => '2', 'c' => '3'}");
    int visited = 0;
    bool caught = false;
    try {
      Vorlux::Ruby::ForEachEntry(hash, [&](VALUE, VALUE) {
        if (++visited == 2) c.fail();
      });
    } catch (std::bad_alloc const&) {
      caught = std::string(c.what) == "allocation failure";
    } catch (std::invalid_argument const& e) {
      caught = std::string(e.what()) == "bad element";
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(visited, 2);  // the walk stopped at the failing entry
    std::string raised;
    EXPECT_EQ(Convert<std::string>::from_ruby(Eval("$walked['d'] = '4'; $walked.size.to_s", &raised), ""), "4");
    EXPECT_EQ(raised, "");
  }
}

// A visitor that grows the Hash makes the interpreter's walk raise: that
// arrives as a Ruby::Jump carrying the interpreter's error, not as a long
// jump over the caller's frames.
TEST_F(ConvertTest, HashWalkRaiseArrivesAsJump) {
  VALUE hash = Eval("$grown = {'a' => '1'}");
  bool jumped = false;
  try {
    Vorlux::Ruby::ForEachEntry(hash, [&](VALUE, VALUE) { rb_hash_aset(hash, rb_str_new_cstr("new"), Qnil); });
  } catch (Vorlux::Ruby::Jump const& jump) {
    jumped = Vorlux::Ruby::IsException(jump.error);
  }
  EXPECT_TRUE(jumped);
}

}  // namespace
