# Locates a Ruby's headers and library from its RbConfig, the way mkmf does
# for an extension. RUBY_EXECUTABLE picks the interpreter (default: the
# first ruby on PATH); -DRUBY_EXECUTABLE=/path/bin/ruby builds for another
# one, such as the Ruby 2.2 that SketchUp embeds (scripts/ruby22).
#
# Two imported targets:
#   Ruby::Headers  the headers only, for what the interpreter loads (the
#                  bundle, the probe): the symbols come from the interpreter
#                  that loads them, so a bundle built for another Ruby gets
#                  as far as its entry function, which names both versions.
#   Ruby::Ruby     headers and library, for programs that embed the
#                  interpreter (the plug-in's unit tests, benchmarks).
# VORLUX_RUBY_VERSION (a compile definition of both) is the full version of
# the interpreter the build is for.
find_program(RUBY_EXECUTABLE NAMES ruby REQUIRED)
function(_vorlux_rbconfig key out)
  execute_process(COMMAND ${RUBY_EXECUTABLE} -e "print RbConfig::CONFIG['${key}']"
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${RUBY_EXECUTABLE} does not run (RbConfig ${key})")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
_vorlux_rbconfig(rubyhdrdir RUBY_HDR_DIR)
_vorlux_rbconfig(rubyarchhdrdir RUBY_ARCH_HDR_DIR)
_vorlux_rbconfig(libdir RUBY_LIB_DIR)
_vorlux_rbconfig(LIBRUBY_SO RUBY_LIBRUBY_SO)
_vorlux_rbconfig(RUBY_PROGRAM_VERSION RUBY_PROGRAM_VERSION)
# The library of exactly this interpreter: no fallback names, so that a
# cached library of another Ruby is never picked up.
find_library(RUBY_LIBRARY_${RUBY_PROGRAM_VERSION} NAMES ${RUBY_LIBRUBY_SO}
             HINTS ${RUBY_LIB_DIR} ${RUBY_LIB_DIR}/x86_64-linux-gnu NO_DEFAULT_PATH REQUIRED)
set(RUBY_LIBRARY ${RUBY_LIBRARY_${RUBY_PROGRAM_VERSION}})
add_library(Ruby::Headers INTERFACE IMPORTED)
set_target_properties(Ruby::Headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${RUBY_HDR_DIR};${RUBY_ARCH_HDR_DIR}"
  INTERFACE_COMPILE_DEFINITIONS "VORLUX_RUBY_VERSION=\"${RUBY_PROGRAM_VERSION}\"")
add_library(Ruby::Ruby INTERFACE IMPORTED)
set_target_properties(Ruby::Ruby PROPERTIES
  INTERFACE_LINK_LIBRARIES "Ruby::Headers;${RUBY_LIBRARY}")
message(STATUS "Ruby ${RUBY_PROGRAM_VERSION}: ${RUBY_EXECUTABLE}, headers ${RUBY_HDR_DIR}, library ${RUBY_LIBRARY}")
