#include "utils/ruby_call.h"

#include "utils/front_end.h"

#include "utils/debug_log.h"
#include "utils/strings.h"

namespace Vorlux {
namespace Ruby {
namespace {

// The protected-call record: the body and handler of one protect_call.
struct CallContext {
  std::function<void()> const* body;
};

VALUE RunBody(VALUE data) {
  auto* context = reinterpret_cast<CallContext*>(data);
  (*context->body)();
  return Qnil;
}

// A non-standard exit caught by protect_call, waiting to be re-raised at the
// edge of the running Ruby method. Marked for the collector once.
struct PendingJump {
  int state = 0;
  VALUE error = Qnil;
  bool registered = false;
} pending;

void KeepPending(int state, VALUE error) {
  if (!pending.registered) {
    rb_gc_register_address(&pending.error);
    pending.registered = true;
  }
  if (pending.state != 0) return;  // the first exit wins, as it would have
  pending.state = state;
  detail::jump_pending = true;
  pending.error = error;
}

}  // namespace

bool protect_call(std::function<void()> const& body, std::function<void(VALUE)> const& on_error) {
  CallContext context{&body};
  int state = 0;
  rb_protect(&RunBody, reinterpret_cast<VALUE>(&context), &state);
  if (state == 0) return true;
  detail::ForgetSkippedFrames();

  VALUE error = rb_errinfo();
  if (!IsException(error) || !RTEST(rb_obj_is_kind_of(error, rb_eStandardError))) {
    if (detail::method_depth > 0) {
      // Exit requests, throw/catch and Interrupt are the interpreter's to
      // handle: keep them for the edge of the running Ruby-facing method
      // instead of long-jumping through here.
      if (IsException(error)) rb_set_errinfo(Qnil);
      KeepPending(state, error);
      return false;
    }
    // A callback out of the engine with no Ruby-facing method around it:
    // there is no edge to re-raise at, so the exit is a logged failure.
    std::string what = IsException(error) ? rb_obj_classname(error) : "non-local exit";
    rb_set_errinfo(Qnil);
    DebugLog("Ruby exception [protect_call]: ", what);
    return false;
  }
  rb_set_errinfo(Qnil);
  if (on_error) on_error(error);
  std::string class_name = rb_obj_classname(error);
  DebugLog("Ruby exception [protect_call]: ", class_name);
  RB_GC_GUARD(error);
  return false;
}

bool TakePendingJump(int& state, VALUE& error) {
  if (pending.state == 0) return false;
  state = pending.state;
  error = pending.error;
  pending.state = 0;
  pending.error = Qnil;
  detail::jump_pending = false;
  return true;
}

namespace detail {
bool jump_pending = false;
int method_depth = 0;
}  // namespace detail

namespace detail {

namespace {
struct ClassCall {
  std::vector<std::string> const* pieces;
  VALUE args;
  VALUE result;
};
}  // namespace

bool CallClassMethod(std::string const& path, VALUE args, VALUE& result) {
  std::vector<std::string> pieces = Strings::Split(path, ".:");
  result = Qnil;
  if (pieces.empty()) return false;
  ClassCall call{&pieces, args, Qnil};
  bool ok = protect_call([&call] {
    VALUE target = rb_cObject;
    const auto& names = *call.pieces;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
      target = rb_const_get(target, rb_intern(names[i].c_str()));
    }
    ID method = rb_intern(names.back().c_str());
    call.result = rb_funcallv(target, method, static_cast<int>(RARRAY_LEN(call.args)), RARRAY_CONST_PTR(call.args));
  });
  result = ok ? call.result : Qnil;
  RB_GC_GUARD(args);
  return ok;
}

}  // namespace detail
}  // namespace Ruby
namespace FrontEnd {
namespace {
// The outer protection takes what making the arguments or converting the
// answer could raise; call_class_method protects the call itself. No C++
// exception leaves the protected body, and nothing with a destructor is
// made inside it.
template <typename R, typename... Args>
bool CallProtected(std::string const& path, R& answer, Args const&... args) {
  bool failed = false;
  Ruby::protect_call([&] {
    try {
      Ruby::call_class_method(path, answer, args...);
    } catch (...) {
      failed = true;
    }
  });
  return !failed;
}
}  // namespace

bool Ask(std::string const& path, bool& answer) { return CallProtected(path, answer); }

bool Send(std::string const& path, std::map<std::string, std::string> const& table,
          std::map<std::string, std::string>& answer) {
  return CallProtected(path, answer, table);
}
}  // namespace FrontEnd
}  // namespace Vorlux
