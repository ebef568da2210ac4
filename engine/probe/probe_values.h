#pragma once
// Engine state as plain Ruby data, and Ruby values as probe handles.
// Functions that build Ruby objects call the Ruby API, which can raise:
// call them only inside Protect, from code that holds no C++ object with a
// destructor across the call.
#include <ruby.h>

#include <cstdint>

#include <vorlux/item.h>
#include "../src/scene_document.h"

#pragma GCC visibility push(hidden)

namespace VorluxProbe {

// --- handles: Integers standing for engine items the probe handed out.
// Only those are accepted back, so a stray Integer never becomes a pointer.
VALUE HandleOf(Vorlux::ApiItem const* item);  // nil for null; registers it
// The item; for an item destroyed and since freed, an inert stand-in for
// which IsGone is true. Throws BadArgument for a handle never handed out.
Vorlux::ApiItem* ItemOf(VALUE handle);
bool IsGone(Vorlux::ApiItem const* item);
Vorlux::ApiNode* NodeOf(VALUE handle);  // throws BadArgument if not a node

// --- data (Protect only)
VALUE AttributeValue(Vorlux::Scene::Attribute const& a);
VALUE DocumentValue(Vorlux::Scene::Document const& doc);
VALUE Utf8(char const* text, size_t size);
VALUE Key(char const* text);  // a NUL-terminated UTF-8 text

}  // namespace VorluxProbe

#pragma GCC visibility pop
