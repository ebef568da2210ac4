#include "utils/ruby_convert.h"

#include <exception>
#include <functional>
#include <limits>

#include "utils/ruby_call.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace Ruby {
namespace {

// A Symbol's name as a String (rb_sym2str arrived with 2.2's dynamic symbols).
VALUE SymbolName(VALUE symbol) {
#if RUBY_API_VERSION_CODE >= 20200
  return rb_sym2str(symbol);
#else
  return rb_id2str(SYM2ID(symbol));
#endif
}

// Runs the interpreter's conversion under protect_call; on a raise the
// protected call has logged the exception and the default stays.
template <typename T, typename Conversion>
T Protected(VALUE value, T def, Conversion conversion) {
  T result = def;
  protect_call([&] { result = conversion(value); });
  return result;
}

template <typename Narrow, typename Wide>
Narrow NarrowOr(Wide wide, Narrow def) {
  if (wide < static_cast<Wide>(std::numeric_limits<Narrow>::min()) ||
      wide > static_cast<Wide>(std::numeric_limits<Narrow>::max())) {
    return def;
  }
  return static_cast<Narrow>(wide);
}

// Whether a conversion through long (default 0) failed in the interpreter:
// such a failure yields 0 rather than the caller's default.
template <typename Narrow>
Narrow ThroughLong(VALUE value, Narrow def) {
  long wide = Convert<long>::from_ruby(value, 0);
  return NarrowOr<Narrow>(wide, def);
}

template <typename Narrow>
Narrow ThroughUnsignedLong(VALUE value, Narrow def) {
  unsigned long wide = Convert<unsigned long>::from_ruby(value, 0);
  if (wide > static_cast<unsigned long>(std::numeric_limits<Narrow>::max())) return def;
  return static_cast<Narrow>(wide);
}

}  // namespace

bool Convert<bool>::from_ruby(VALUE value, bool def) {
  if (RB_FLONUM_P(value)) return Convert<double>::from_ruby(value, 1.0) != 0.0;
  if (value == Qtrue) return true;
  if (RB_STATIC_SYM_P(value)) return RSTRING_LEN(SymbolName(value)) != 0;
  if (value == Qundef) return false;
  if (RB_FIXNUM_P(value)) return Convert<long>::from_ruby(value, 0) != 0;
  if (value == Qfalse || value == Qnil) return false;
  if (RB_SPECIAL_CONST_P(value)) return def;
  switch (RB_BUILTIN_TYPE(value)) {
    case T_NONE:
    case T_NIL:
    case T_FALSE:
    case T_UNDEF: return false;
    case T_FLOAT: return Convert<double>::from_ruby(value, 1.0) != 0.0;
    case T_STRING:
    case T_SYMBOL: return !Convert<std::string>::from_ruby(value, std::string()).empty();
    case T_ARRAY: return RARRAY_LEN(value) != 0;
    case T_HASH: return RHASH_SIZE(value) != 0;
    case T_BIGNUM: return Convert<long>::from_ruby(value, 0) != 0;
    case T_TRUE: return true;
    default: return def;
  }
}

long Convert<long>::from_ruby(VALUE value, long def) {
  if (RB_FIXNUM_P(value)) return FIX2LONG(value);
  return Protected<long>(value, def, [](VALUE v) { return NUM2LONG(v); });
}

unsigned long Convert<unsigned long>::from_ruby(VALUE value, unsigned long def) {
  if (RB_FIXNUM_P(value)) return static_cast<unsigned long>(FIX2LONG(value));
  return Protected<unsigned long>(value, def, [](VALUE v) { return NUM2ULONG(v); });
}

long long Convert<long long>::from_ruby(VALUE value, long long def) {
  if (RB_FIXNUM_P(value)) return FIX2LONG(value);
  return Protected<long long>(value, def, [](VALUE v) { return NUM2LL(v); });
}

unsigned long long Convert<unsigned long long>::from_ruby(VALUE value, unsigned long long def) {
  if (RB_FIXNUM_P(value)) return static_cast<unsigned long long>(FIX2LONG(value));
  return Protected<unsigned long long>(value, def, [](VALUE v) { return NUM2ULL(v); });
}

double Convert<double>::from_ruby(VALUE value, double def) {
  if (RB_FLOAT_TYPE_P(value)) return RFLOAT_VALUE(value);
  return Protected<double>(value, def, [](VALUE v) { return NUM2DBL(v); });
}

float Convert<float>::from_ruby(VALUE value, float def) {
  return static_cast<float>(Convert<double>::from_ruby(value, def));
}

int Convert<int>::from_ruby(VALUE value, int def) { return ThroughLong<int>(value, def); }
short Convert<short>::from_ruby(VALUE value, short def) { return ThroughLong<short>(value, def); }
char Convert<char>::from_ruby(VALUE value, char def) {
  long wide = Convert<long>::from_ruby(value, 0);
  if (wide < -128 || wide > 127) return def;
  return static_cast<char>(wide);
}
signed char Convert<signed char>::from_ruby(VALUE value, signed char def) {
  return ThroughLong<signed char>(value, def);
}
unsigned int Convert<unsigned int>::from_ruby(VALUE value, unsigned int def) {
  return ThroughUnsignedLong<unsigned int>(value, def);
}
unsigned short Convert<unsigned short>::from_ruby(VALUE value, unsigned short def) {
  return ThroughUnsignedLong<unsigned short>(value, def);
}
unsigned char Convert<unsigned char>::from_ruby(VALUE value, unsigned char def) {
  return ThroughUnsignedLong<unsigned char>(value, def);
}

std::string Convert<std::string>::from_ruby(VALUE value, std::string const& def) {
  if (RB_TYPE_P(value, T_STRING)) {
    return std::string(RSTRING_PTR(value), static_cast<size_t>(RSTRING_LEN(value)));
  }
  if (RB_SYMBOL_P(value)) {
    VALUE name = SymbolName(value);
    return std::string(RSTRING_PTR(name), static_cast<size_t>(RSTRING_LEN(name)));
  }
  return def;
}

VALUE Convert<std::string>::to_ruby(std::string const& text) { return Result::Utf8(text); }

namespace {
struct EachEntry {
  std::function<void(VALUE, VALUE)> const* visit;
  std::exception_ptr failure;
};

// Runs inside rb_hash_foreach, between the interpreter's C frames: a C++
// exception must not unwind through them (the hash would stay marked as
// being iterated, and the frames have no unwind information). It is caught
// here, the walk stops, and ForEachEntry rethrows it once the interpreter
// has returned, as the boundary carries a failure to its edge.
int VisitEntry(VALUE key, VALUE value, VALUE data) {
  auto* each = reinterpret_cast<EachEntry*>(data);
  try {
    (*each->visit)(key, value);
  } catch (...) {
    each->failure = std::current_exception();
    return ST_STOP;
  }
  return ST_CONTINUE;
}
}  // namespace

void ForEachEntry(VALUE hash, std::function<void(VALUE key, VALUE value)> const& visit) {
  EachEntry each{&visit, nullptr};
  // The walk itself raises when `visit` makes the hash grow: under Protect
  // that raise arrives here as a Ruby::Jump, not as a long jump over the
  // caller's objects.
  Protect([&] {
#if RUBY_API_VERSION_CODE >= 20700
    rb_hash_foreach(hash, &VisitEntry, reinterpret_cast<VALUE>(&each));
#else
    // Older headers declare the callback with ANYARGS.
    rb_hash_foreach(hash, reinterpret_cast<int (*)(ANYARGS)>(&VisitEntry), reinterpret_cast<VALUE>(&each));
#endif
  });
  if (each.failure) std::rethrow_exception(each.failure);
}

StringMap Convert<StringMap>::from_ruby(VALUE value, StringMap const& def) {
  if (!RB_TYPE_P(value, T_HASH)) return def;
  StringMap map;
  ForEachEntry(value, [&map](VALUE key, VALUE entry) {
    // emplace keeps the first entry when two keys convert to the same text.
    map.emplace(Convert<std::string>::from_ruby(key, std::string()),
                Convert<std::string>::from_ruby(entry, std::string()));
  });
  return map;
}

VALUE Convert<StringMap>::to_ruby(StringMap const& map) {
  VALUE hash = rb_hash_new();
  for (auto const& entry : map) {
    rb_hash_aset(hash, Convert<std::string>::to_ruby(entry.first), Convert<std::string>::to_ruby(entry.second));
  }
  return hash;
}

}  // namespace Ruby
}  // namespace Vorlux
