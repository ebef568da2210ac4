#pragma once
// The host's interpreter is Ruby 2.2; the tests run on a newer one. Newer
// headers spell the value tests with an RB_ prefix that 2.2 lacks: map them
// onto the 2.2 names, so the code uses one spelling and builds on both.
#include <ruby.h>
#include <ruby/version.h>

#ifndef RB_FIXNUM_P
#define RB_FIXNUM_P(v) FIXNUM_P(v)
#endif
#ifndef RB_FLONUM_P
#define RB_FLONUM_P(v) FLONUM_P(v)
#endif
#ifndef RB_STATIC_SYM_P
#define RB_STATIC_SYM_P(v) STATIC_SYM_P(v)
#endif
#ifndef RB_SYMBOL_P
#define RB_SYMBOL_P(v) SYMBOL_P(v)
#endif
#ifndef RB_SPECIAL_CONST_P
#define RB_SPECIAL_CONST_P(v) SPECIAL_CONST_P(v)
#endif
#ifndef RB_BUILTIN_TYPE
#define RB_BUILTIN_TYPE(v) BUILTIN_TYPE(v)
#endif
