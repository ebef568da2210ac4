#pragma once
// The probe's own Ruby boundary. The probe links only libvorlux, so it
// cannot use the plug-in's helpers; this is the same discipline in small:
//  * a registered function's body runs in try/catch; the catch only records
//    what to raise, and the raise happens after the catch block, in a frame
//    that holds no C++ object;
//  * Ruby calls that can raise run under rb_protect (Protect), so a Ruby
//    exception becomes a C++ Jump and never long-jumps over C++ objects.
// Everything here is internal to the probe (hidden symbols, its own
// namespace), so it cannot clash with the plug-in loaded in the same process.
#include <ruby.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#pragma GCC visibility push(hidden)

namespace VorluxProbe {

// A Ruby non-local exit caught by rb_protect, carried as a C++ exception.
struct Jump {
  int state;
  VALUE error;
};

// A probe-level failure the caller should see as ArgumentError.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace detail {
template <typename F>
VALUE ProtectTrampoline(VALUE data) {
  (*reinterpret_cast<F*>(data))();
  return Qnil;
}
}  // namespace detail

// Runs `body` under rb_protect; a raise inside becomes a thrown Jump once
// rb_protect has returned. `body` must hold no C++ object with a destructor
// across a Ruby call that can raise.
template <typename F>
void Protect(F&& body) {
  using Body = std::remove_reference_t<F>;
  int state = 0;
  rb_protect(&detail::ProtectTrampoline<Body>, reinterpret_cast<VALUE>(&body), &state);
  if (state != 0) {
    VALUE error = rb_errinfo();
    if (rb_obj_is_kind_of(error, rb_eException)) rb_set_errinfo(Qnil);
    throw Jump{state, error};
  }
}

// Argument readers: the interpreter's own conversions under Protect, so a
// wrong type raises the usual TypeError/RangeError at the edge.
namespace Arg {
inline int Int(VALUE v) {
  if (FIXNUM_P(v)) {
    long l = FIX2LONG(v);
    if (l >= INT32_MIN && l <= INT32_MAX) return static_cast<int>(l);
  }
  int out = 0;
  Protect([&] { out = NUM2INT(v); });
  return out;
}
inline double Double(VALUE v) {
  if (RB_FLOAT_TYPE_P(v)) return RFLOAT_VALUE(v);
  if (FIXNUM_P(v)) return static_cast<double>(FIX2LONG(v));
  double out = 0;
  Protect([&] { out = NUM2DBL(v); });
  return out;
}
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
inline bool Flag(VALUE v) { return RTEST(v); }
inline bool IsInteger(VALUE v) { return FIXNUM_P(v) || RB_TYPE_P(v, T_BIGNUM); }
}  // namespace Arg

namespace detail {

struct Failure {
  enum Kind { kNone, kJump, kRaise } kind = kNone;
  int state = 0;
  VALUE error = Qnil;
  VALUE klass = Qnil;
  char message[512] = {0};

  void Set(VALUE k, char const* what) {
    kind = kRaise;
    klass = k;
    std::strncpy(message, what ? what : "", sizeof(message) - 1);
  }
};

inline void Classify(Failure& f, std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (Jump const& jump) {
    f.kind = Failure::kJump;
    f.state = jump.state;
    f.error = jump.error;
  } catch (BadArgument const& e) {
    f.Set(rb_eArgError, e.what());
  } catch (std::bad_alloc const&) {
    f.Set(rb_eNoMemError, "out of memory in the engine probe");
  } catch (std::exception const& e) {
    f.Set(rb_eRuntimeError, e.what());
  } catch (...) {
    f.Set(rb_eRuntimeError, "unknown C++ exception in the engine probe");
  }
}

[[noreturn]] inline void Raise(Failure const& f) {
  if (f.kind == Failure::kJump) {
    if (f.error != Qnil && rb_obj_is_kind_of(f.error, rb_eException)) rb_exc_raise(f.error);
    rb_jump_tag(f.state);
  }
  rb_raise(f.klass, "%s", f.message);
}

template <auto F, typename Sig = decltype(F)>
struct Entry;

template <auto F, typename... A>
struct Entry<F, VALUE (*)(VALUE, A...)> {
  static constexpr int kArity = sizeof...(A);
  static VALUE Call(VALUE self, A... args) {
    Failure failure;
    VALUE result = Qnil;
    try {
      result = F(self, args...);
    } catch (...) {
      Classify(failure, std::current_exception());
    }
    if (failure.kind != Failure::kNone) Raise(failure);
    return result;
  }
};

}  // namespace detail

// Registers `F` (VALUE f(VALUE self, VALUE...)) as singleton method `name`.
template <auto F>
void Define(VALUE klass, char const* name) {
  using E = detail::Entry<F>;
  rb_define_singleton_method(klass, name, RUBY_METHOD_FUNC(&E::Call), E::kArity);
}

}  // namespace VorluxProbe

#pragma GCC visibility pop
