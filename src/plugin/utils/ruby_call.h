#pragma once
// Calls into Ruby that may raise: the protected call, and a class method
// named by a path such as "VorluxPlugin::Settings.update_environment".
#include <ruby.h>

#include <functional>
#include <string>

#include "utils/ruby_convert.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace Ruby {

// Runs `body` under the interpreter's protection. A standard error is
// swallowed: `on_error` (may be empty) receives the exception, one debug-log
// line names its class, and the result is false. Any other non-local exit
// (exit request, throw, Interrupt) is not swallowed when a Ruby-facing
// method is running: it is kept as pending and re-raised at that method's
// edge, after its C++ frames have unwound (Ruby::TakePendingJump). With no
// such method around (a callback straight out of the engine) there is no
// edge to re-raise at: it is logged like a standard error. The result is
// false in every case.
bool protect_call(std::function<void()> const& body, std::function<void(VALUE)> const& on_error = nullptr);

namespace detail {
// Resolves `path` and calls the method with `args`; `result` is the method's
// return value, or nil when anything raised. False for an empty path or a
// raise.
// `args` is a Ruby Array, so the arguments stay visible to the collector.
bool CallClassMethod(std::string const& path, VALUE args, VALUE& result);

template <typename R>
R DefaultOf() {
  return R();
}
template <>
inline bool DefaultOf<bool>() {
  return false;
}
}  // namespace detail

// Calls the class method named by `path` with `args` converted by their
// to_ruby; `result` receives the answer through Convert<R>::from_ruby. With
// an empty path, `result` is left as it is and nothing is called.
template <typename R, typename... Args>
bool call_class_method(std::string const& path, R& result, Args const&... args) {
  if (path.find_first_not_of(".:") == std::string::npos) return false;
  VALUE values = rb_ary_new();
  (rb_ary_push(values, Convert<Args>::to_ruby(args)), ...);
  VALUE answer = Qnil;
  bool ok = detail::CallClassMethod(path, values, answer);
  result = Convert<R>::from_ruby(answer, detail::DefaultOf<R>());
  RB_GC_GUARD(values);
  RB_GC_GUARD(answer);
  return ok;
}

}  // namespace Ruby
}  // namespace Vorlux
