# Locates the system Ruby's headers and library from RbConfig, the way
# mkmf does for an extension, and offers the imported target Ruby::Ruby.
find_program(RUBY_EXECUTABLE NAMES ruby REQUIRED)
function(_vorlux_rbconfig key out)
  execute_process(COMMAND ${RUBY_EXECUTABLE} -e "print RbConfig::CONFIG['${key}']"
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
_vorlux_rbconfig(rubyhdrdir RUBY_HDR_DIR)
_vorlux_rbconfig(rubyarchhdrdir RUBY_ARCH_HDR_DIR)
_vorlux_rbconfig(libdir RUBY_LIB_DIR)
_vorlux_rbconfig(LIBRUBY_SO RUBY_LIBRUBY_SO)
find_library(RUBY_LIBRARY NAMES ${RUBY_LIBRUBY_SO} ruby-3.1 ruby
             HINTS ${RUBY_LIB_DIR} ${RUBY_LIB_DIR}/x86_64-linux-gnu REQUIRED)
add_library(Ruby::Ruby INTERFACE IMPORTED)
set_target_properties(Ruby::Ruby PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${RUBY_HDR_DIR};${RUBY_ARCH_HDR_DIR}"
  INTERFACE_LINK_LIBRARIES "${RUBY_LIBRARY}")
message(STATUS "Ruby: ${RUBY_EXECUTABLE}, headers ${RUBY_HDR_DIR}, library ${RUBY_LIBRARY}")
