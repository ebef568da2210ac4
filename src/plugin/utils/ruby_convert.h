#pragma once
// Ruby::Convert<T>: value converters with caller-chosen defaults. from_ruby
// never raises into its caller: a wrong kind gives the default, and a failed
// numeric conversion also leaves one debug-log line naming the exception.
#include "utils/ruby_compat.h"

#include <functional>
#include <map>
#include <string>

namespace Vorlux {
namespace Ruby {

template <typename T>
struct Convert;

template <>
struct Convert<bool> {
  static bool from_ruby(VALUE value, bool def);
};

template <>
struct Convert<long> {
  static long from_ruby(VALUE value, long def);
};
template <>
struct Convert<unsigned long> {
  static unsigned long from_ruby(VALUE value, unsigned long def);
};
template <>
struct Convert<long long> {
  static long long from_ruby(VALUE value, long long def);
};
template <>
struct Convert<unsigned long long> {
  static unsigned long long from_ruby(VALUE value, unsigned long long def);
};
template <>
struct Convert<double> {
  static double from_ruby(VALUE value, double def);
};
template <>
struct Convert<float> {
  static float from_ruby(VALUE value, float def);
};
template <>
struct Convert<int> {
  static int from_ruby(VALUE value, int def);
};
template <>
struct Convert<short> {
  static short from_ruby(VALUE value, short def);
};
template <>
struct Convert<char> {
  static char from_ruby(VALUE value, char def);
};
template <>
struct Convert<signed char> {
  static signed char from_ruby(VALUE value, signed char def);
};
template <>
struct Convert<unsigned int> {
  static unsigned int from_ruby(VALUE value, unsigned int def);
};
template <>
struct Convert<unsigned short> {
  static unsigned short from_ruby(VALUE value, unsigned short def);
};
template <>
struct Convert<unsigned char> {
  static unsigned char from_ruby(VALUE value, unsigned char def);
};

template <>
struct Convert<std::string> {
  static std::string from_ruby(VALUE value, std::string const& def);
  // A new String with UTF-8 encoding and exactly the string's bytes.
  static VALUE to_ruby(std::string const& text);
};

using StringMap = std::map<std::string, std::string>;

// Calls `visit` with each key and value of the Hash `hash`, in the Hash's
// order. An exception thrown by `visit` stops the walk and is rethrown here
// after the interpreter's iteration has returned (it never unwinds through
// the interpreter's frames); a raise of the walk itself arrives as a
// Ruby::Jump.
void ForEachEntry(VALUE hash, std::function<void(VALUE key, VALUE value)> const& visit);

template <>
struct Convert<StringMap> {
  static StringMap from_ruby(VALUE value, StringMap const& def);
  static VALUE to_ruby(StringMap const& map);
};

}  // namespace Ruby
}  // namespace Vorlux
