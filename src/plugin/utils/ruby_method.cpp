#include "utils/ruby_method.h"

#include <ruby/encoding.h>

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <pthread.h>
#include <sanitizer/asan_interface.h>
#endif

namespace Vorlux {
namespace Ruby {
namespace detail {

#if defined(__SANITIZE_ADDRESS__)
namespace {
// The lowest address of the calling thread's stack, looked up once per
// thread (the look-up reads the process's memory map).
char* StackBottom() {
  thread_local char* bottom = [] {
    pthread_attr_t attr;
    void* lowest = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &lowest, &size);
      pthread_attr_destroy(&attr);
    }
    return static_cast<char*>(lowest);
  }();
  return bottom;
}
}  // namespace
#endif

void ForgetSkippedFrames() {
#if defined(__SANITIZE_ADDRESS__)
  // Everything below this frame is dead stack: the skipped frames lay just
  // there. A bounded span keeps the clearing cheap on raise-heavy paths.
  constexpr size_t kSpan = 256 * 1024;
  char here;
  char* bottom = StackBottom();
  if (!bottom || &here <= bottom) return;
  size_t dead = static_cast<size_t>(&here - bottom);
  size_t span = dead < kSpan ? dead : kSpan;
  __asan_unpoison_memory_region(&here - span, span);
#endif
}

void Classify(Failure& failure, std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (Jump const& jump) {
    failure.kind = Failure::kJump;
    failure.state = jump.state;
    failure.error = jump.error;
  } catch (std::bad_alloc const&) {
    failure.Set(rb_eNoMemError, "failed to allocate memory");
  } catch (Json::LogicError const& e) {
    // A JSON value of the wrong kind reached a conversion: bad input.
    failure.Set(rb_eTypeError, e.what());
  } catch (Json::RuntimeError const& e) {
    failure.Set(rb_eArgError, e.what());
  } catch (std::out_of_range const& e) {
    failure.Set(rb_eIndexError, e.what());
  } catch (std::invalid_argument const& e) {
    failure.Set(rb_eArgError, e.what());
  } catch (std::exception const& e) {
    failure.Set(rb_eRuntimeError, e.what());
  } catch (...) {
    failure.Set(rb_eRuntimeError, "unknown native exception");
  }
}

void RaiseFailure(Failure const& failure) {
  if (failure.kind == Failure::kJump) {
    if (IsException(failure.error)) {
      rb_exc_raise(failure.error);
    }
    rb_jump_tag(failure.state);
  }
  rb_raise(failure.exception_class, "%s", failure.message);
}

}  // namespace detail

namespace Arg {
double SlowDouble(VALUE v) {
  if (RB_FLOAT_TYPE_P(v)) return RFLOAT_VALUE(v);
  double result = 0.0;
  Protect([&] { result = NUM2DBL(v); });
  return result;
}
}  // namespace Arg

namespace Result {
VALUE Utf8(std::string const& s) { return rb_enc_str_new(s.data(), static_cast<long>(s.size()), rb_utf8_encoding()); }
}  // namespace Result

VALUE DefineClass(char const* name) { return rb_define_class(name, rb_cObject); }

}  // namespace Ruby
}  // namespace Vorlux
