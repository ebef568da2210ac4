#pragma once
// The Ruby boundary: how every Ruby-facing function of the plug-in is
// registered, and how it reads its arguments.
//
// Two rules keep the host alive:
//  * No C++ exception leaves a registered function. The trampoline below
//    catches everything, remembers in plain locals what to raise, and raises
//    only after the catch block has ended and every C++ frame has unwound.
//  * No Ruby exception long-jumps over a live C++ object. Conversions that can
//    raise go through Ruby::Protect, which runs them under rb_protect and turns
//    a raise into a C++ Ruby::Jump; the trampoline re-raises it at the edge.
//
// A Ruby-facing function is a plain function `VALUE f(VALUE self, VALUE...)`
// registered with DefineSingleton<&f>(klass, "name"). Inside it, C++ objects
// may be used freely as long as every argument is read through Ruby::Arg.
#include "utils/ruby_compat.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include <json/json.h>

namespace Vorlux {
namespace Ruby {

// A Ruby non-local exit (raise, throw, exit, break) caught by rb_protect and
// carried through the C++ frames as an exception. `error` is the pending
// exception object for a raise; `state` is the interpreter's jump tag.
struct Jump {
  int state;
  VALUE error;
};

// Whether `value` is an exception object. errinfo may hold the interpreter's
// internal throw record instead, which must not be asked for its class.
inline bool IsException(VALUE value) {
  return !RB_SPECIAL_CONST_P(value) && RB_BUILTIN_TYPE(value) == T_OBJECT &&
         RTEST(rb_obj_is_kind_of(value, rb_eException));
}

namespace detail {
// After rb_protect caught a non-local exit. The interpreter's own setjmp and
// longjmp are invisible to AddressSanitizer, so the instrumented frames the
// jump skipped leave their poisoned redzones on the stack below; this clears
// them in sanitizer builds (a no-op otherwise).
void ForgetSkippedFrames();

template <typename F>
struct ProtectContext {
  F* body;
};
template <typename F>
VALUE ProtectTrampoline(VALUE data) {
  auto* ctx = reinterpret_cast<ProtectContext<F>*>(data);
  (*ctx->body)();
  return Qnil;
}
}  // namespace detail

// Runs `body` (which calls the Ruby API and may raise) under rb_protect.
// A raise becomes a thrown Ruby::Jump after rb_protect has returned, so the
// Ruby unwinding never crosses C++ frames. `body` must not itself hold C++
// objects with destructors across the Ruby call that can raise.
template <typename F>
void Protect(F&& body) {
  using Body = std::remove_reference_t<F>;
  detail::ProtectContext<Body> ctx{&body};
  int state = 0;
  rb_protect(&detail::ProtectTrampoline<Body>, reinterpret_cast<VALUE>(&ctx), &state);
  if (state != 0) {
    detail::ForgetSkippedFrames();
    VALUE error = rb_errinfo();
    // A pending exception is carried in the Jump; a throw/break keeps its
    // tag object in errinfo, which the re-raise by jump tag needs.
    if (IsException(error)) rb_set_errinfo(Qnil);
    throw Jump{state, error};
  }
}

// Argument readers of the common convention. Immediate values take a fast
// path without rb_protect; anything else goes through the interpreter's own
// conversion under Protect, so the Ruby caller sees the interpreter's
// TypeError/RangeError/ArgumentError unchanged.
namespace Arg {

// 32-bit signed integer: Float truncated; nil, String, objects -> TypeError;
// outside 32 bits -> RangeError.
// The interpreter's conversions, out of line: in line, the protected
// call's setup was made before the test for a small Integer, on the path
// of every index call.
[[gnu::noinline, gnu::cold]] inline int SlowInt(VALUE v) {
  int result = 0;
  Protect([&] { result = NUM2INT(v); });
  return result;
}
[[gnu::noinline, gnu::cold]] inline unsigned int SlowUInt(VALUE v) {
  unsigned int result = 0;
  Protect([&] { result = NUM2UINT(v); });
  return result;
}

inline int Int(VALUE v) {
  if (__builtin_expect(RB_FIXNUM_P(v), 1)) {
    long l = FIX2LONG(v);
    if (__builtin_expect(l >= INT32_MIN && l <= INT32_MAX, 1)) return static_cast<int>(l);
  }
  return SlowInt(v);
}

// 32-bit unsigned integer (counts and one-based indices).
inline unsigned int UInt(VALUE v) {
  if (__builtin_expect(RB_FIXNUM_P(v), 1)) {
    long l = FIX2LONG(v);
    if (__builtin_expect(l >= 0 && l <= static_cast<long>(UINT32_MAX), 1)) return static_cast<unsigned int>(l);
  }
  return SlowUInt(v);
}

// An immediate Float's bits: the encoding keeps a double's bits rotated left
// by three, with the two exponent bits it drops (which follow from the
// one it keeps, now the top bit) replaced by 0b10. One exclusive or puts
// them back (0b10 stays for a clear top bit, 0b01 for a set one), the
// rotation undoes the rest. The interpreter's own decoder does the same in
// more steps; RFLOAT_VALUE is an out-of-line call, and this is the hot path
// of every streamed coordinate.
//
// 0.0 has an encoding of its own, which this turns into the bits of 2^-255
// (the one double the encoding never takes): FlonumValue maps it to zero,
// FlonumFloat need not, as 2^-255 narrows to +0.0f exactly like 0.0.
inline uint64_t FlonumBits(VALUE v) {
  const uint64_t u = static_cast<uint64_t>(v);
  const uint64_t t = u ^ (static_cast<uint64_t>(static_cast<int64_t>(u) >> 63) & 3u);
  return (t >> 3) | (t << 61);
}

inline double FlonumValue(VALUE v) {
#if USE_FLONUM
  // The zero encoding is masked, not branched on: streamed normals are
  // full of zeros in no order a branch predictor can follow.
  const uint64_t bits = FlonumBits(v) & -static_cast<uint64_t>(v != static_cast<VALUE>(0x8000000000000002ULL));
  double d;
  __builtin_memcpy(&d, &bits, sizeof(d));  // ruby.h redefines memcpy
  return d;
#else
  return RFLOAT_VALUE(v);
#endif
}

// An immediate Float narrowed to float: the same result as
// static_cast<float>(FlonumValue(v)), three instructions shorter.
inline float FlonumFloat(VALUE v) {
#if USE_FLONUM
  const uint64_t bits = FlonumBits(v);
  double d;
  __builtin_memcpy(&d, &bits, sizeof(d));
  return static_cast<float>(d);
#else
  return static_cast<float>(RFLOAT_VALUE(v));
#endif
}

// Whether all of `v...` are immediate Floats: one test and branch for a
// call's coordinates instead of one each.
template <typename... V>
inline bool AllFlonum(V... v) {
#if USE_FLONUM
  return (((static_cast<uint64_t>(v) ^ 2u) | ...) & 3u) == 0;
#else
  return false;
#endif
}

// Number stored as double: Integer or Float, anything else -> TypeError.
// Immediate Floats and Integers are read in line; everything else goes
// out of line (a heap Float, or the interpreter's conversion).
double SlowDouble(VALUE v);
inline double Double(VALUE v) {
  if (__builtin_expect(RB_FLONUM_P(v), 1)) return FlonumValue(v);
  if (RB_FIXNUM_P(v)) return static_cast<double>(FIX2LONG(v));
  return SlowDouble(v);
}

// The same number narrowed to float.
inline float Float(VALUE v) {
  if (__builtin_expect(RB_FLONUM_P(v), 1)) return FlonumFloat(v);
  return static_cast<float>(Double(v));
}

// Text: a NUL-terminated byte string. Non-String -> TypeError (implicit
// to_str honoured); embedded NUL -> ArgumentError.
inline std::string Text(VALUE v) {
  char const* ptr = nullptr;
  long len = 0;
  Protect([&] {
    ptr = StringValueCStr(v);
    len = RSTRING_LEN(v);
  });
  std::string out(ptr, static_cast<size_t>(len));
  RB_GC_GUARD(v);
  return out;
}

// Boolean flag: only the object `true` counts as true.
inline bool Flag(VALUE v) { return v == Qtrue; }

// Array argument: checked before any element is read; anything else raises
// TypeError with the interpreter's wrong-argument-type message.
inline VALUE Array(VALUE v) {
  if (!RB_TYPE_P(v, T_ARRAY)) Protect([&] { Check_Type(v, T_ARRAY); });
  return v;
}

// Element i of a checked Array; past the end reads nil.
inline VALUE At(VALUE array, long i) { return rb_ary_entry(array, i); }
inline long Length(VALUE array) { return RARRAY_LEN(array); }

}  // namespace Arg

// Results of the common convention.
namespace Result {
inline VALUE Bool(bool b) { return b ? Qtrue : Qfalse; }
inline VALUE Int(long i) { return LONG2NUM(i); }
// Text as a String of raw bytes (no encoding).
inline VALUE Bytes(std::string const& s) { return rb_str_new(s.data(), static_cast<long>(s.size())); }
// Text as a UTF-8 String.
VALUE Utf8(std::string const& s);
}  // namespace Result

// A non-standard exit (exit request, throw, Interrupt) that protect_call
// caught inside a Ruby-facing method, engine callbacks included; the
// trampoline re-raises it once the method's C++ frames are gone. Clears it;
// false when none is pending.
bool TakePendingJump(int& state, VALUE& error);

namespace detail {
// Whether TakePendingJump has anything to take: read in line by every
// trampoline, so the common call pays no function call for it.
extern bool jump_pending;

// How many Ruby-facing methods (and entry points) are running: a
// non-standard exit caught with none running has no edge to be re-raised at.
extern int method_depth;

// What the trampoline must raise once the C++ frames are gone. Plain data
// only: it lives in the trampoline's frame across the final raise.
struct Failure {
  enum Kind { kNone, kJump, kRaise } kind = kNone;
  int state = 0;
  VALUE error = Qnil;
  VALUE exception_class = Qnil;
  // Written only by Set: left uninitialised, it costs nothing on the
  // trampoline's path that does not fail.
  char message[512];

  void Set(VALUE klass, char const* what) {
    kind = kRaise;
    exception_class = klass;
    std::strncpy(message, what ? what : "", sizeof(message) - 1);
    message[sizeof(message) - 1] = '\0';
  }
};

// Raises what `failure` describes. Called after the catch block has ended.
[[noreturn]] void RaiseFailure(Failure const& failure);

// Fills `failure` from a caught exception: a Ruby::Jump is re-raised as it
// was; C++ exception families map to Ruby classes (see ruby_method.cpp).
void Classify(Failure& failure, std::exception_ptr error) noexcept;

// The one edge between the interpreter and C++: runs `body` (which returns
// a VALUE), catches everything, and raises what it caught only after the
// catch block has ended. Inlined into each trampoline, so the failure record
// lives in the frame that raises, and the common call pays no extra call.
template <typename Body>
__attribute__((always_inline)) inline VALUE Guard(Body&& body) {
  Failure failure;
  VALUE result = Qnil;
  ++method_depth;  // plain counting: nothing with a destructor may live here
  try {
    result = body();
  } catch (...) {
    Classify(failure, std::current_exception());
  }
  --method_depth;
  if (failure.kind == Failure::kNone && jump_pending && TakePendingJump(failure.state, failure.error)) {
    failure.kind = Failure::kJump;
  }
  if (failure.kind != Failure::kNone) RaiseFailure(failure);
  return result;
}

template <auto F, typename Sig = decltype(F)>
struct Entry;

template <auto F, typename... A>
struct Entry<F, VALUE (*)(VALUE, A...)> {
  static constexpr int kArity = sizeof...(A);
  static VALUE Call(VALUE self, A... args) {
    return Guard([&] { return F(self, args...); });
  }
};

// An extension's entry function: no receiver, no arguments, no result.
template <auto F>
struct Entry<F, void (*)()> {
  static void Call() {
    Guard([] {
      F();
      return Qnil;
    });
  }
};

}  // namespace detail

// Runs `F` (a `void F()`) as the extension loader's entry: outside any
// registered method, under the same guard, so nothing native escapes into
// the interpreter that is loading the bundle.
template <auto F>
void RunEntry() {
  detail::Entry<F>::Call();
}

// Defines (or reopens) the class `name` with Object as superclass.
VALUE DefineClass(char const* name);

// Registers `F` as singleton method `name` of `klass`; the arity is the
// number of VALUE parameters after the receiver.
template <auto F>
void DefineSingleton(VALUE klass, char const* name) {
  using E = detail::Entry<F>;
  rb_define_singleton_method(klass, name, RUBY_METHOD_FUNC(&E::Call), E::kArity);
}

}  // namespace Ruby
}  // namespace Vorlux
