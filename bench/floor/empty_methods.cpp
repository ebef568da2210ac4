// The floor of the Ruby-call benchmarks: singleton methods that do nothing,
// one per arity, registered the plain C way. A plug-in method's cost is
// reported as a ratio to the empty method of its arity, measured in the same
// run, so a noisy machine still gives a stable figure.
#include <ruby.h>

namespace {

VALUE Empty1(VALUE, VALUE) { return Qtrue; }
VALUE Empty2(VALUE, VALUE, VALUE) { return Qtrue; }
VALUE Empty3(VALUE, VALUE, VALUE, VALUE) { return Qtrue; }
VALUE Empty4(VALUE, VALUE, VALUE, VALUE, VALUE) { return Qtrue; }
VALUE Empty6(VALUE, VALUE, VALUE, VALUE, VALUE, VALUE, VALUE) { return Qtrue; }

}  // namespace

extern "C" __attribute__((visibility("default"))) void Init_vorlux_bench_floor() {
  VALUE klass = rb_define_class("BenchFloor", rb_cObject);
  rb_define_singleton_method(klass, "empty1", RUBY_METHOD_FUNC(Empty1), 1);
  rb_define_singleton_method(klass, "empty2", RUBY_METHOD_FUNC(Empty2), 2);
  rb_define_singleton_method(klass, "empty3", RUBY_METHOD_FUNC(Empty3), 3);
  rb_define_singleton_method(klass, "empty4", RUBY_METHOD_FUNC(Empty4), 4);
  rb_define_singleton_method(klass, "empty6", RUBY_METHOD_FUNC(Empty6), 6);
}
