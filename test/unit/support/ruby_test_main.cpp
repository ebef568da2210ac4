// gtest entry for plug-in suites: the plug-in's code calls the Ruby C API,
// so each suite runs inside an embedded interpreter set up here once.
#include <gtest/gtest.h>
#include <ruby.h>
#include <ruby/version.h>

#if RUBY_API_VERSION_MAJOR == 2 && RUBY_API_VERSION_MINOR < 3
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>

// Ruby 2.2 gives its timer thread a 16 KB stack. glibc takes the static
// thread-local storage of every library loaded at start-up out of a new
// thread's stack and refuses the thread when that does not fit, and glog's
// alone is 30 KB: linked into this program (not loaded later, as in the
// host), it would stop the interpreter from starting. Every stack this
// process asks for is made at least 256 KB.
extern "C" int pthread_attr_setstacksize(pthread_attr_t* attr, size_t size) {
  using Set = int (*)(pthread_attr_t*, size_t);
  static Set const set = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "pthread_attr_setstacksize"));
  return set(attr, std::max<size_t>(size, 256 * 1024));
}
#endif

int main(int argc, char** argv) {
  ruby_sysinit(&argc, &argv);
  RUBY_INIT_STACK;
  ruby_init();
  ruby_init_loadpath();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  ruby_cleanup(0);
  return rc;
}
