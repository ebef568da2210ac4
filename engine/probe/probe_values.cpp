#include "probe_values.h"

#include <ruby/encoding.h>

#include <cstring>

#include <unordered_set>

#include <vorlux/testing.h>
#include "probe_guard.h"

#pragma GCC visibility push(hidden)

namespace VorluxProbe {
namespace {

using Vorlux::Scene::Attribute;
using Vorlux::Scene::Document;
using Vorlux::Scene::Item;
using Vorlux::Scene::Pin;

// Ids of the items the probe handed out. Handles are engine item ids, not
// pointers: an item's memory is freed some time after it is destroyed, and
// its id then still names it (as gone) where a pointer would dangle or meet
// a new item at the same address.
std::unordered_set<uint64_t>& Handles() {
  static std::unordered_set<uint64_t> handles;
  return handles;
}

// What a handle of a freed item stands for: an item without state, on which
// every call is inert, as on a destroyed one.
struct GoneItem final : Vorlux::ApiNode {};

VALUE Str(char const* s) { return Key(s); }

void Set(VALUE hash, char const* key, VALUE value) { rb_hash_aset(hash, Str(key), value); }

VALUE Element(Attribute const& a, size_t i) {
  int n = Attribute::Components(a.type);
  switch (a.type) {
    case Vorlux::AT_BOOL: return a.ints[i] ? Qtrue : Qfalse;
    case Vorlux::AT_INT:
    case Vorlux::AT_INT2:
    case Vorlux::AT_INT3:
    case Vorlux::AT_INT4: {
      if (n == 1) return INT2NUM(a.ints[i]);
      VALUE v = rb_ary_new_capa(n);
      for (int k = 0; k < n; ++k) rb_ary_push(v, INT2NUM(a.ints[i * n + k]));
      return v;
    }
    case Vorlux::AT_FLOAT:
    case Vorlux::AT_FLOAT2:
    case Vorlux::AT_FLOAT3:
    case Vorlux::AT_FLOAT4:
    case Vorlux::AT_MATRIX: {
      if (n == 1) return DBL2NUM(a.floats[i]);
      VALUE v = rb_ary_new_capa(n);
      for (int k = 0; k < n; ++k) rb_ary_push(v, DBL2NUM(a.floats[i * n + k]));
      return v;
    }
    case Vorlux::AT_FILENAME:
    case Vorlux::AT_STRING: return Utf8(a.strings[i].data(), a.strings[i].size());
    case Vorlux::AT_BYTE: return INT2FIX(a.bytes[i]);
    default: return Qnil;
  }
}

VALUE ItemValue(Item const& item);

VALUE PinValue(Pin const& pin) {
  VALUE h = rb_hash_new();
  Set(h, "index", UINT2NUM(pin.index));
  Set(h, "id", INT2NUM(pin.id));
  Set(h, "name", Utf8(pin.name.data(), pin.name.size()));
  Set(h, "link", pin.kind == Pin::kLink ? UINT2NUM(pin.link) : Qnil);
  Set(h, "node", pin.kind == Pin::kInternal && pin.internal ? ItemValue(*pin.internal) : Qnil);
  return h;
}

VALUE ItemValue(Item const& item) {
  VALUE h = rb_hash_new();
  Set(h, "kind", Str(item.graph ? "graph" : "node"));
  Set(h, "id", item.id ? UINT2NUM(item.id) : Qnil);
  Set(h, "type", INT2NUM(item.type));
  Set(h, "name", Utf8(item.name.data(), item.name.size()));
  VALUE position = rb_ary_new_capa(2);
  rb_ary_push(position, DBL2NUM(item.position.x));
  rb_ary_push(position, DBL2NUM(item.position.y));
  Set(h, "position", position);
  Set(h, "flags", UINT2NUM(item.flags));
  VALUE attributes = rb_hash_new();
  VALUE ids = rb_hash_new();
  for (size_t i = 0; i < item.attributes.size(); ++i) {
    Attribute const& a = item.attributes[i];
    VALUE key = Utf8(a.name.data(), a.name.size());
    rb_hash_aset(attributes, key, AttributeValue(a));
    rb_hash_aset(ids, key, INT2NUM(a.id));
  }
  Set(h, "attributes", attributes);
  Set(h, "attribute_ids", ids);
  if (item.graph) {
    VALUE items = rb_ary_new_capa(static_cast<long>(item.items.size()));
    for (size_t i = 0; i < item.items.size(); ++i) rb_ary_push(items, ItemValue(*item.items[i]));
    Set(h, "items", items);
  } else {
    VALUE pins = rb_ary_new_capa(static_cast<long>(item.pins.size()));
    for (size_t i = 0; i < item.pins.size(); ++i) rb_ary_push(pins, PinValue(item.pins[i]));
    Set(h, "pins", pins);
  }
  return h;
}

}  // namespace

// rb_enc_str_new rather than the rb_utf8_str_new family: the host's Ruby
// (2.2) is older than some of those.
VALUE Utf8(char const* text, size_t size) { return rb_enc_str_new(text, static_cast<long>(size), rb_utf8_encoding()); }

VALUE Key(char const* text) { return Utf8(text, std::strlen(text)); }

VALUE HandleOf(Vorlux::ApiItem const* item) {
  if (!item) return Qnil;
  uint64_t id = Vorlux::testing::itemId(item);
  Handles().insert(id);  // may throw bad_alloc: before any Ruby call
  return ULL2NUM(static_cast<unsigned long long>(id));
}

Vorlux::ApiItem* ItemOf(VALUE handle) {
  if (!Arg::IsInteger(handle)) throw BadArgument("expected an engine handle (Integer)");
  unsigned long long raw = 0;
  Protect([&] { raw = NUM2ULL(handle); });
  uint64_t id = static_cast<uint64_t>(raw);
  if (!Handles().count(id)) throw BadArgument("not a handle the probe handed out");
  if (Vorlux::ApiItem* item = Vorlux::testing::itemById(id)) return item;
  static GoneItem gone;
  return &gone;
}

bool IsGone(Vorlux::ApiItem const* item) { return item && Vorlux::testing::itemId(item) == 0; }

Vorlux::ApiNode* NodeOf(VALUE handle) {
  Vorlux::ApiItem* item = ItemOf(handle);
  // A destroyed item is no longer a node; its handle stays known but unusable.
  Vorlux::ApiNode* node = item->toNode();
  if (!node) throw BadArgument("the handle is not a live node");
  return node;
}

VALUE AttributeValue(Attribute const& a) {
  size_t count = a.Count();
  if (!a.array) return count ? Element(a, 0) : Qnil;
  if (a.type == Vorlux::AT_BYTE)
    return rb_str_new(reinterpret_cast<char const*>(a.bytes.data()), static_cast<long>(a.bytes.size()));
  VALUE v = rb_ary_new_capa(static_cast<long>(count));
  for (size_t i = 0; i < count; ++i) rb_ary_push(v, Element(a, i));
  return v;
}

VALUE DocumentValue(Document const& doc) {
  VALUE h = rb_hash_new();
  Set(h, "version", UINT2NUM(doc.version));
  VALUE items = rb_ary_new_capa(static_cast<long>(doc.items.size()));
  for (size_t i = 0; i < doc.items.size(); ++i) rb_ary_push(items, ItemValue(*doc.items[i]));
  Set(h, "items", items);
  return h;
}

}  // namespace VorluxProbe

#pragma GCC visibility pop
