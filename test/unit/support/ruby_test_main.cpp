// gtest entry for plug-in suites: the plug-in's code calls the Ruby C API,
// so each suite runs inside an embedded interpreter set up here once.
#include <gtest/gtest.h>
#include <ruby.h>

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
