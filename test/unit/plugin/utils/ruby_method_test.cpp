// The Ruby boundary: whatever a method body throws or raises, the Ruby caller
// gets an exception of the expected class, the process lives on, and every
// C++ object of the body was destroyed.
#include "utils/ruby_method.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ruby_eval.h"
#include "utils/debug_log.h"
#include "utils/ruby_call.h"

using VorluxTest::Eval;

namespace {

int sentinels_destroyed = 0;

// Counts its destruction: proves a body's frames were unwound.
struct Sentinel {
  ~Sentinel() { ++sentinels_destroyed; }
};

VALUE ThrowKind(VALUE, VALUE kind_value) {
  Sentinel sentinel;
  std::string kind = Vorlux::Ruby::Arg::Text(kind_value);
  if (kind == "bad_alloc") throw std::bad_alloc();
  if (kind == "json_logic") {
    Json::Value text("not a number");
    return INT2NUM(text.asInt());  // jsoncpp throws Json::LogicError
  }
  if (kind == "json_runtime") throw Json::RuntimeError("broken document");
  if (kind == "out_of_range") throw std::out_of_range("index");
  if (kind == "invalid_argument") throw std::invalid_argument("bad");
  if (kind == "runtime") throw std::runtime_error("native failure");
  if (kind == "int") throw 42;
  return Qtrue;
}

// Reads an Integer while a C++ object is alive: a raising conversion must
// unwind it rather than jump over it.
VALUE ConvertWhileAlive(VALUE, VALUE a, VALUE b) {
  Sentinel sentinel;
  std::string keep(100, 'x');
  int first = Vorlux::Ruby::Arg::Int(a);
  int second = Vorlux::Ruby::Arg::Int(b);
  return INT2NUM(first + second + static_cast<int>(keep.size()) - 100);
}

// Calls a block through protect_call while a C++ object is alive: standard
// errors are swallowed, other exits re-raised at the edge.
VALUE ProtectedYield(VALUE, VALUE callable) {
  Sentinel sentinel;
  bool ok = Vorlux::Ruby::protect_call([&] { rb_funcall(callable, rb_intern("call"), 0); });
  return ok ? Qtrue : Qfalse;
}

VALUE ReadArray(VALUE, VALUE list) {
  VALUE array = Vorlux::Ruby::Arg::Array(list);
  return LONG2NUM(Vorlux::Ruby::Arg::Length(array));
}

VALUE ReadFlag(VALUE, VALUE flag) { return Vorlux::Ruby::Arg::Flag(flag) ? Qtrue : Qfalse; }

// Bodies of an extension entry function (no receiver, no result).
int entries_run = 0;
void QuietEntry() { ++entries_run; }
void ThrowingEntry() {
  Sentinel sentinel;
  ++entries_run;
  throw std::runtime_error("entry failed");
}
template <void (*F)()>
VALUE CallEntry(VALUE) {
  Vorlux::Ruby::RunEntry<F>();
  return Qtrue;
}

class RubyMethodTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::filesystem::create_directories(std::filesystem::path(Vorlux::Debug::LogFilePath()).parent_path());
    VALUE klass = Vorlux::Ruby::DefineClass("BoundaryProbe");
    Vorlux::Ruby::DefineSingleton<&ThrowKind>(klass, "throw_kind");
    Vorlux::Ruby::DefineSingleton<&ConvertWhileAlive>(klass, "add");
    Vorlux::Ruby::DefineSingleton<&ProtectedYield>(klass, "protected_yield");
    Vorlux::Ruby::DefineSingleton<&ReadArray>(klass, "length");
    Vorlux::Ruby::DefineSingleton<&ReadFlag>(klass, "flag");
  }
  void SetUp() override { sentinels_destroyed = 0; }
};

TEST_F(RubyMethodTest, NativeExceptionsBecomeRubyExceptions) {
  struct Case {
    char const* kind;
    char const* ruby_class;
  } cases[] = {
      {"bad_alloc", "NoMemoryError"}, {"json_logic", "TypeError"},           {"json_runtime", "ArgumentError"},
      {"out_of_range", "IndexError"}, {"invalid_argument", "ArgumentError"}, {"runtime", "RuntimeError"},
      {"int", "RuntimeError"},
  };
  for (auto const& c : cases) {
    sentinels_destroyed = 0;
    std::string raised;
    Eval(std::string("BoundaryProbe.throw_kind('") + c.kind + "')", &raised);
    EXPECT_EQ(raised, c.ruby_class) << c.kind;
    EXPECT_EQ(sentinels_destroyed, 1) << c.kind;
  }
  std::string raised;
  EXPECT_EQ(Eval("BoundaryProbe.throw_kind('none')", &raised), Qtrue);
  EXPECT_EQ(raised, "");
}

// The loader's entry runs under the same guard as every method: what its
// body throws arrives in the interpreter as a Ruby exception, after the
// body's objects were destroyed.
TEST_F(RubyMethodTest, EntryFunctionsRaiseWhatTheirBodyThrows) {
  struct Case {
    VALUE (*call)(VALUE);
    char const* ruby_class;  // "" : returns normally
    int sentinels;
  } cases[] = {
      {&CallEntry<&QuietEntry>, "", 0},
      {&CallEntry<&ThrowingEntry>, "RuntimeError", 1},
  };
  for (auto const& c : cases) {
    sentinels_destroyed = 0;
    entries_run = 0;
    int state = 0;
    VALUE result = rb_protect(c.call, Qnil, &state);
    std::string raised;
    if (state != 0) {
      VALUE error = rb_errinfo();
      rb_set_errinfo(Qnil);
      raised = rb_obj_classname(error);
    }
    EXPECT_EQ(raised, c.ruby_class);
    EXPECT_EQ(entries_run, 1);
    EXPECT_EQ(sentinels_destroyed, c.sentinels);
    if (state == 0) {
      EXPECT_EQ(result, Qtrue);
    }
  }
}

TEST_F(RubyMethodTest, RaisingConversionsUnwindLiveObjects) {
  struct Case {
    char const* call;
    char const* ruby_class;
    int sentinels;
  } cases[] = {
      {"BoundaryProbe.add(1, nil)", "TypeError", 1},
      {"BoundaryProbe.add(1, 'two')", "TypeError", 1},
      {"BoundaryProbe.add(2**40, 1)", "RangeError", 1},
      {"BoundaryProbe.throw_kind(42)", "TypeError", 1},
      {"BoundaryProbe.throw_kind(\"a\\0b\")", "ArgumentError", 1},
      {"BoundaryProbe.length({})", "TypeError", 0},
  };
  for (auto const& c : cases) {
    sentinels_destroyed = 0;
    std::string raised;
    Eval(c.call, &raised);
    EXPECT_EQ(raised, c.ruby_class) << c.call;
    EXPECT_EQ(sentinels_destroyed, c.sentinels) << c.call;
  }
  EXPECT_EQ(NUM2INT(Eval("BoundaryProbe.add(2, 3.9)")), 5);
  EXPECT_EQ(NUM2INT(Eval("BoundaryProbe.length([1, 2])")), 2);
}

// Many raising calls while C++ objects are alive: the sanitizer build's leak
// checker (and valgrind) see every one of those objects freed.
TEST_F(RubyMethodTest, ManyRaisingCallsLeakNothing) {
  std::string raised;
  Eval(
      "20000.times { |i| begin; BoundaryProbe.add(i, nil); rescue TypeError; end; "
      "begin; BoundaryProbe.throw_kind('runtime'); rescue RuntimeError; end }",
      &raised);
  EXPECT_EQ(raised, "");
  EXPECT_EQ(sentinels_destroyed, 40000);
}

// Immediate Floats are decoded in line: every double, immediate or on the
// heap, must come back bit for bit.
TEST_F(RubyMethodTest, DoublesComeBackExactly) {
  std::vector<double> values = {0.0,    -0.0,      1.0,     -1.5, 0.1,    1e-300, -1e300, 3.4028234663852886e38,
                                5e-324, 1.0 / 3.0, 39.3701, 1e16, -2.5e-7};
  for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(1.0 + i * 0.000731, (i % 600) - 300) * (i % 2 ? -1 : 1));
  for (double d : values) {
    VALUE boxed = rb_float_new(d);
    double back = Vorlux::Ruby::Arg::Double(boxed);
    EXPECT_EQ(std::memcmp(&back, &d, sizeof(d)), 0) << d;
  }
  EXPECT_TRUE(std::isnan(Vorlux::Ruby::Arg::Double(rb_float_new(NAN))));
  EXPECT_EQ(Vorlux::Ruby::Arg::Double(INT2FIX(-7)), -7.0);
}

// Float narrows exactly as static_cast<float> of the double would, for
// immediate Floats (0.0 among them, whose encoding decodes to 2^-255 before
// narrowing), heap Floats and Integers; AllFlonum is true exactly when every
// argument is an immediate Float.
TEST_F(RubyMethodTest, FloatsNarrowLikeTheirDoubles) {
  std::vector<double> values = {0.0,    -0.0,      1.0,           -1.5,   0.1,     1e-300,  -1e300,
                                5e-324, 1.0 / 3.0, 39.3701,       1e16,   -2.5e-7, 1e-45,   -1e-45,
                                7e-46,  -7e-46,    1.1754943e-38, 3.4e38, 3.5e38,  -3.5e38, 0x1p-255};
  for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(1.0 + i * 0.000731, (i % 600) - 300) * (i % 2 ? -1 : 1));
  for (double d : values) {
    VALUE boxed = rb_float_new(d);
    float const want = static_cast<float>(d);
    float const got = Vorlux::Ruby::Arg::Float(boxed);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(want)), 0) << d;
    if (RB_FLONUM_P(boxed)) {
      float const direct = Vorlux::Ruby::Arg::FlonumFloat(boxed);
      EXPECT_EQ(std::memcmp(&direct, &want, sizeof(want)), 0) << d;
    }
  }
  EXPECT_TRUE(std::isnan(Vorlux::Ruby::Arg::Float(rb_float_new(NAN))));
  EXPECT_EQ(Vorlux::Ruby::Arg::Float(INT2FIX(-7)), -7.0f);

  const VALUE flonum = rb_float_new(1.5), zero = rb_float_new(0.0), heap = rb_float_new(1e300);
  struct Case {
    VALUE a, b, c;
    bool all;
  } cases[] = {
      {flonum, zero, flonum, RB_FLONUM_P(flonum) && RB_FLONUM_P(zero)},
      {heap, flonum, flonum, false},
      {flonum, heap, flonum, false},
      {flonum, flonum, heap, false},
      {INT2FIX(1), flonum, flonum, false},
      {flonum, Qnil, flonum, false},
      {flonum, flonum, Qtrue, false},
      {flonum, flonum, Qfalse, false},
  };
  for (auto const& c : cases) EXPECT_EQ(Vorlux::Ruby::Arg::AllFlonum(c.a, c.b, c.c), c.all);
}

// The hand decoding of immediate Floats against the interpreter's own
// (RFLOAT_VALUE) of the interpreter the suite is built for, 2.2 or newer:
// random words that carry the immediate Float tag, the ones rb_float_new
// makes at the edges of the range it makes them for, and 0.0.
TEST_F(RubyMethodTest, ImmediateFloatsDecodeAsTheInterpreterDecodesThem) {
#if USE_FLONUM
  std::mt19937_64 random(2202);
  std::vector<VALUE> words = {rb_float_new(0.0)};
  for (int i = 0; i < 100000; ++i) words.push_back(static_cast<VALUE>((random() & ~uint64_t{3}) | 2));
  for (int exponent : {-256, -255, -254, -253, 0, 253, 254, 255, 256}) {
    for (double mantissa : {1.0, 1.25, 1.9999999999999998, -1.0, -1.9999999999999998}) {
      VALUE const boxed = rb_float_new(std::ldexp(mantissa, exponent));
      if (RB_FLONUM_P(boxed)) words.push_back(boxed);
    }
  }
  ASSERT_GT(words.size(), 100030u);
  for (VALUE v : words) {
    ASSERT_TRUE(RB_FLONUM_P(v));
    double const want = RFLOAT_VALUE(v);
    double const value = Vorlux::Ruby::Arg::FlonumValue(v);
    double const via_double = Vorlux::Ruby::Arg::Double(v);
    ASSERT_EQ(std::memcmp(&value, &want, sizeof(want)), 0) << std::hex << v;
    ASSERT_EQ(std::memcmp(&via_double, &want, sizeof(want)), 0) << std::hex << v;
    float const narrow = static_cast<float>(want);
    float const direct = Vorlux::Ruby::Arg::FlonumFloat(v);
    float const via_float = Vorlux::Ruby::Arg::Float(v);
    ASSERT_EQ(std::memcmp(&direct, &narrow, sizeof(narrow)), 0) << std::hex << v;
    ASSERT_EQ(std::memcmp(&via_float, &narrow, sizeof(narrow)), 0) << std::hex << v;
  }
#else
  GTEST_SKIP() << "this interpreter has no immediate Floats";
#endif
}

TEST_F(RubyMethodTest, FlagsAreTrueOnlyForTrue) {
  EXPECT_EQ(Eval("BoundaryProbe.flag(true)"), Qtrue);
  for (char const* value : {"1", "'true'", "nil", "false", ":true"}) {
    EXPECT_EQ(Eval(std::string("BoundaryProbe.flag(") + value + ")"), Qfalse) << value;
  }
}

TEST_F(RubyMethodTest, ProtectedCallbacksSwallowOnlyStandardErrors) {
  struct Case {
    char const* block;
    char const* result;  // the method's answer, or the class that escaped
  } cases[] = {
      {"-> { 1 }", "true"},
      {"-> { raise ArgumentError }", "false"},
      {"-> { Missing::Constant }", "false"},
      {"-> { raise Interrupt }", "Interrupt"},
      {"-> { exit 3 }", "SystemExit"},
      {"-> { throw :done }", "caught"},
  };
  for (auto const& c : cases) {
    sentinels_destroyed = 0;
    std::string raised;
    VALUE answer =
        Eval(std::string("catch(:done) { r = BoundaryProbe.protected_yield(") + c.block + "); r.to_s } || 'caught'",
             &raised);
    std::string got = raised.empty() ? Vorlux::Ruby::Convert<std::string>::from_ruby(answer, "") : raised;
    EXPECT_EQ(got, c.result) << c.block;
    EXPECT_EQ(sentinels_destroyed, 1) << c.block;
  }
}

// Straight out of the engine, with no Ruby-facing method running, there is
// no edge to re-raise a non-standard exit at: it is a logged failure, and it
// does not surface later in an unrelated call.
TEST_F(RubyMethodTest, ExitsOutsideAnyMethodAreLoggedNotKept) {
  struct Case {
    char const* source;
    char const* logged;
  } cases[] = {{"raise Interrupt", "Interrupt"}, {"exit 3", "SystemExit"}, {"throw :nowhere", "UncaughtThrowError"}};
  for (auto const& c : cases) {
    std::ifstream before_file(Vorlux::Debug::LogFilePath(), std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(before_file)), std::istreambuf_iterator<char>());
    bool ok = Vorlux::Ruby::protect_call([&] { rb_eval_string(c.source); });
    EXPECT_FALSE(ok) << c.source;
    std::ifstream after_file(Vorlux::Debug::LogFilePath(), std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(after_file)), std::istreambuf_iterator<char>());
    EXPECT_NE(after.substr(before.size()).find(std::string("Ruby exception [protect_call]:  ") + c.logged),
              std::string::npos)
        << c.source;
    std::string raised;
    EXPECT_EQ(Eval("BoundaryProbe.throw_kind('none')", &raised), Qtrue) << c.source;
    EXPECT_EQ(raised, "") << c.source;
  }
}

TEST_F(RubyMethodTest, CallClassMethodResolvesPaths) {
  // The front end's own shape: a module, a class, a class method.
  Eval(
      "module VorluxPlugin; class Settings; def self.update_environment(h); "
      "h.merge('seen' => 'yes'); end; end; module Observers; class SceneObserver; "
      "def self.embed_model_in_skp; true; end; end; end; end");
  bool flag = true;
  EXPECT_FALSE(Vorlux::Ruby::call_class_method(std::string(""), flag));
  EXPECT_FALSE(Vorlux::Ruby::call_class_method(std::string(".::."), flag));
  EXPECT_TRUE(flag);  // left unchanged: nothing was called

  std::ifstream before_file(Vorlux::Debug::LogFilePath(), std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(before_file)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(Vorlux::Ruby::call_class_method(std::string("NoSuch::Module.method"), flag));
  EXPECT_FALSE(flag);
  std::ifstream after_file(Vorlux::Debug::LogFilePath(), std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(after_file)), std::istreambuf_iterator<char>());
  ASSERT_GE(after.size(), before.size());
  EXPECT_NE(after.substr(before.size()).find("Ruby exception [protect_call]:  NameError"), std::string::npos);

  EXPECT_TRUE(
      Vorlux::Ruby::call_class_method(std::string("VorluxPlugin::Observers::SceneObserver.embed_model_in_skp"), flag));
  EXPECT_TRUE(flag);
  Vorlux::Ruby::StringMap result;
  Vorlux::Ruby::StringMap args{{"sun", "1"}};
  EXPECT_TRUE(Vorlux::Ruby::call_class_method(std::string("VorluxPlugin.Settings:update_environment"), result, args));
  EXPECT_EQ(result, (Vorlux::Ruby::StringMap{{"seen", "yes"}, {"sun", "1"}}));
  // A method that raises: false and the map's default (empty).
  Eval("class VorluxPlugin::Settings; def self.broken(h); raise 'no'; end; end");
  result = {{"stale", "x"}};
  EXPECT_FALSE(Vorlux::Ruby::call_class_method(std::string("VorluxPlugin::Settings.broken"), result, args));
  EXPECT_TRUE(result.empty());
}

}  // namespace
