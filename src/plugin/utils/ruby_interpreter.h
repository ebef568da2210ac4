#pragma once
// The interpreter that loads the bundle must be the one it was built for:
// the value layout, the inline tests of ruby.h and the C API all change
// between minor versions of Ruby, so a bundle built for 3.1 and loaded into
// SketchUp's 2.2 (or the other way round) would misread every value. The
// bundle takes its Ruby symbols from the loading interpreter, so its entry
// function runs there and can refuse before anything else happens.
#include <ruby.h>
#include <ruby/version.h>

#ifndef VORLUX_RUBY_VERSION
#error "VORLUX_RUBY_VERSION (the built-for interpreter's version) comes from cmake/FindRubyConfig.cmake"
#endif

namespace Vorlux {
namespace Ruby {

// Raises LoadError naming both versions when the running interpreter's
// major and minor version (its extension API) differ from the headers'.
// Call it first in an entry function, where no C++ object is alive: the
// raise long-jumps out of the entry into the interpreter's require.
inline void RequireBuiltForInterpreter(char const* feature) {
  if (ruby_api_version[0] == RUBY_API_VERSION_MAJOR && ruby_api_version[1] == RUBY_API_VERSION_MINOR) return;
  rb_raise(rb_eLoadError, "%s was built for Ruby %s and cannot run in Ruby %s; build it against this Ruby", feature,
           VORLUX_RUBY_VERSION, ruby_version);
}

}  // namespace Ruby
}  // namespace Vorlux
