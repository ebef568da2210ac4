#pragma once
// Helpers for suites that run inside the embedded interpreter.
#include <ruby.h>

#include <string>

namespace VorluxTest {

// Evaluates Ruby source; raises nothing into the test. `raised` receives
// the class name of an exception that escaped, or "" when none did.
inline VALUE Eval(std::string const& source, std::string* raised = nullptr) {
  int state = 0;
  VALUE result = rb_eval_string_protect(source.c_str(), &state);
  if (raised) raised->clear();
  if (state != 0) {
    VALUE error = rb_errinfo();
    rb_set_errinfo(Qnil);
    if (raised && rb_obj_is_kind_of(error, rb_eException)) *raised = rb_obj_classname(error);
    return Qnil;
  }
  return result;
}

}  // namespace VorluxTest
