#pragma once
// One-line text forms of engine items, change events and value arrays, for
// the debug log and for inspection (DebugLog("Destroying", item) prints the
// item through these). Names of types and ids are the engine's ApiInfo names;
// item names are quoted.
#include <ostream>
#include <string>

#include <vorlux/change_manager.h>
#include <vorlux/graph.h>
#include <vorlux/item.h>
#include <vorlux/values.h>

namespace Vorlux {

// "<pointer> VORLUX_MESH "name" in <free inputs>/<pins> out <links>", or
// "<pointer> [null ApiNode*]".
std::ostream& operator<<(std::ostream& out, ApiNode const* node);
// "<pointer> GT_STANDARD "name"", or "<pointer> [null ApiNodeGraph*]".
std::ostream& operator<<(std::ostream& out, ApiNodeGraph const* graph);
// A node or graph as above, even after its deletion; "<pointer> [unknown
// ApiItem*]" for anything else and "<pointer> [null ApiItem*]" for null.
std::ostream& operator<<(std::ostream& out, ApiItem const* item);

// "ITEM_DELETE" and the other names; the number for any other value.
std::ostream& operator<<(std::ostream& out, ApiChangeManager::ChangeEvent::Type type);
// Type, ": ", the item, and for additions, deletions, connection and linker
// order changes where it happened.
std::ostream& operator<<(std::ostream& out, ApiChangeManager::ChangeEvent const& event);

// "[1,2,3,4]"
std::ostream& operator<<(std::ostream& out, Vec4<int32_t> const& value);
std::ostream& operator<<(std::ostream& out, Vec4<float> const& value);
// The three rows and the implicit fourth: "[[..],[..],[..],[0,0,0,1]]".
std::ostream& operator<<(std::ostream& out, Matrix<float> const& value);

// "[<count>] [<at most 20 elements>,...]"; vectors as "[x,y,z]".
std::ostream& operator<<(std::ostream& out, ApiArray<bool> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<int32_t> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<float> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<Vec2<int32_t>> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<Vec3<int32_t>> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<Vec4<int32_t>> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<Vec2<float>> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<Vec3<float>> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<Vec4<float>> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<std::string> const& values);
std::ostream& operator<<(std::ostream& out, ApiArray<Matrix<float>> const& values);
// Bytes: "<count> [<at most 20 numbers>,...]".
std::ostream& operator<<(std::ostream& out, ApiArray<unsigned char> const& values);

}  // namespace Vorlux
