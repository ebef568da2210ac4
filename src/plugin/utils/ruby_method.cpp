#include "utils/ruby_method.h"

#include <ruby/encoding.h>

#include <stdexcept>

namespace Vorlux {
namespace Ruby {
namespace detail {

void Classify(Failure& failure, std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const Jump& jump) {
    failure.kind = Failure::kJump;
    failure.state = jump.state;
    failure.error = jump.error;
  } catch (const std::bad_alloc&) {
    failure.Set(rb_eNoMemError, "failed to allocate memory");
  } catch (const Json::LogicError& e) {
    // A JSON value of the wrong kind reached a conversion: bad input.
    failure.Set(rb_eTypeError, e.what());
  } catch (const Json::RuntimeError& e) {
    failure.Set(rb_eArgError, e.what());
  } catch (const std::out_of_range& e) {
    failure.Set(rb_eIndexError, e.what());
  } catch (const std::invalid_argument& e) {
    failure.Set(rb_eArgError, e.what());
  } catch (const std::exception& e) {
    failure.Set(rb_eRuntimeError, e.what());
  } catch (...) {
    failure.Set(rb_eRuntimeError, "unknown native exception");
  }
}

void RaiseFailure(const Failure& failure) {
  if (failure.kind == Failure::kJump) {
    if (IsException(failure.error)) {
      rb_exc_raise(failure.error);
    }
    rb_jump_tag(failure.state);
  }
  rb_raise(failure.exception_class, "%s", failure.message);
}

}  // namespace detail

namespace Result {
VALUE Utf8(const std::string& s) {
  return rb_enc_str_new(s.data(), static_cast<long>(s.size()), rb_utf8_encoding());
}
}  // namespace Result

VALUE DefineClass(const char* name) { return rb_define_class(name, rb_cObject); }

}  // namespace Ruby
}  // namespace Vorlux
