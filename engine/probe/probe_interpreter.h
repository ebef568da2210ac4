#pragma once
// The probe, like the plug-in's bundle, takes its Ruby symbols from the
// interpreter that loads it and must be loaded by the one it was built for
// (the value layout differs between minor versions of Ruby). The plug-in's
// own check is not reachable from here; this is the same check.
#include <ruby.h>
#include <ruby/version.h>

#pragma GCC visibility push(hidden)

namespace VorluxProbe {

// Raises LoadError naming both versions when the running interpreter is not
// the one of the headers. First thing in the entry, no C++ object alive.
inline void RequireBuiltForInterpreter() {
  if (ruby_api_version[0] == RUBY_API_VERSION_MAJOR && ruby_api_version[1] == RUBY_API_VERSION_MINOR) return;
  rb_raise(rb_eLoadError, "vorlux_probe was built for Ruby %s and cannot run in Ruby %s; build it against this Ruby",
           VORLUX_RUBY_VERSION, ruby_version);
}

}  // namespace VorluxProbe

#pragma GCC visibility pop
