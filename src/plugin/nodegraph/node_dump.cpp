/*
 * Writes engine graphs and node trees as indented text. FormatItem starts a line and hands over to
 * FormatGraph or FormatNode, and both call FormatItem again one level deeper, so the text follows
 * the links from a node down to its inputs. That walk has no depth limit and keeps no list of
 * visited nodes: a node linked to two pins is written out under both. FormatOutputNodes goes the
 * other way, from a node to its users, and stops at a given level.
 */
#include "nodegraph/node_dump.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include <vorlux/info.h>

#include "nodegraph/item_print.h"
#include "nodegraph/node_queries.h"
#include "nodegraph/node_utils.h"

namespace Vorlux {
namespace NodeUtils {

namespace {

std::string Indent(size_t level) { return std::string(4 * level, ' '); }

// Streaming a null char pointer is undefined, so names and string values that may be null pass
// through here.
char const* Text(char const* text) { return text ? text : ""; }

// --- attributes

// Whether attribute `index` still holds its default. A single value is
// compared with the default of its attribute information (a matrix with all
// zeros, a byte with zero); an array or byte data is at its default when
// empty or holding exactly one default element.
bool HoldsDefault(ApiNode const* node, uint32_t index, ApiAttributeInfo const& info) {
  // An array of two or more elements counts as changed even if each equals the default. An array
  // of one goes on to the switch and is compared through the same getters as a single value.
  const size_t size = node->attrSizeIx(index);
  bool const list = info.mIsArray || info.mType == AT_BYTE;
  if (list && size == 0) return true;
  if (list && size != 1) return false;
  const AttributeId id = node->attrIdIx(index);
  // Defaults are stored four components wide; a shorter type is compared with the leading ones
  // only.
  Vec4<int32_t> const& ints = info.mDefault.mInt;
  Vec4<float> const& floats = info.mDefault.mFloat;
  switch (info.mType) {
    case AT_BOOL: return node->getBoolIx(index) == (ints.x != 0);
    case AT_INT: return node->getIntIx(index) == ints.x;
    case AT_INT2: return node->getInt2Ix(index) == Vec2<int32_t>{ints.x, ints.y};
    case AT_INT3: return node->getInt3Ix(index) == Vec3<int32_t>{ints.x, ints.y, ints.z};
    case AT_INT4: return node->getInt4Ix(index) == ints;
    // The comparison is exact, without tolerance, so a value off by the smallest rounding step is
    // shown.
    case AT_FLOAT: return node->getFloatIx(index) == floats.x;
    case AT_FLOAT2: return node->getFloat2Ix(index) == Vec2<float>{floats.x, floats.y};
    case AT_FLOAT3: return node->getFloat3Ix(index) == Vec3<float>{floats.x, floats.y, floats.z};
    case AT_FLOAT4: return node->getFloat4Ix(index) == floats;
    case AT_FILENAME:
    // Compares the characters, not the pointers, and treats null and "" as equal.
    case AT_STRING: return std::strcmp(Text(node->getStringIx(index)), Text(info.mDefault.mString)) == 0;
    case AT_BYTE: {
      ApiArray<unsigned char> bytes = node->getByteArray(id);
      return bytes.size() == 1 && bytes[0] == 0;
    }
    // The reference is the all-zero matrix, so an identity matrix counts as changed and is
    // printed.
    case AT_MATRIX: return node->getMatrixIx(index) == Matrix<float>{};
    default: return true;  // a kind without a value form: nothing to show
  }
}

// A single number stands bare, as in 3, while several are bracketed, as in [3,4]. The array must
// hold at least count values.
template <typename T>
void Components(std::ostream& out, T const* values, int count) {
  if (count == 1) {
    out << values[0];
    return;
  }
  out << '[';
  for (int i = 0; i < count; ++i) out << (i ? "," : "") << values[i];
  out << ']';
}

// Arrays and byte data are fetched whole by attribute id, other values by index. A type without a
// case writes nothing after the equals sign.
void AttributeValue(std::ostream& out, ApiNode const* node, uint32_t index, ApiAttributeInfo const& info) {
  const AttributeId id = node->attrIdIx(index);
  if (info.mIsArray) {
    switch (info.mType) {
      case AT_BOOL: out << node->getBoolArray(id); return;
      case AT_INT: out << node->getIntArray(id); return;
      case AT_INT2: out << node->getInt2Array(id); return;
      case AT_INT3: out << node->getInt3Array(id); return;
      case AT_INT4: out << node->getInt4Array(id); return;
      case AT_FLOAT: out << node->getFloatArray(id); return;
      case AT_FLOAT2: out << node->getFloat2Array(id); return;
      case AT_FLOAT3: out << node->getFloat3Array(id); return;
      case AT_FLOAT4: out << node->getFloat4Array(id); return;
      case AT_FILENAME:
      case AT_STRING: out << node->getStringArray(id); return;
      case AT_BYTE: out << node->getByteArray(id); return;
      case AT_MATRIX: out << node->getMatrixArray(id); return;
      default: return;
    }
  }
  switch (info.mType) {
    case AT_BOOL: out << (node->getBoolIx(index) ? "true" : "false"); return;
    case AT_INT:
    case AT_INT2:
    case AT_INT3:
    case AT_INT4: {
      Vec4<int32_t> const v = node->getInt4Ix(index);
      const int32_t values[4] = {v.x, v.y, v.z, v.w};
      // The distance between type numbers gives the component count: AT_INT3 - AT_INT + 1 is 3.
      // This holds only while the four int types are numbered consecutively.
      Components(out, values, info.mType - AT_INT + 1);
      return;
    }
    case AT_FLOAT:
    case AT_FLOAT2:
    case AT_FLOAT3:
    case AT_FLOAT4: {
      Vec4<float> const v = node->getFloat4Ix(index);
      float const values[4] = {v.x, v.y, v.z, v.w};
      // Relies on consecutive numbering in the same way as the int types: AT_FLOAT2 gives 2.
      Components(out, values, info.mType - AT_FLOAT + 1);
      return;
    }
    case AT_FILENAME:
    case AT_STRING: out << Text(node->getStringIx(index)); return;
    // Byte data is read as an array even when mIsArray is not set, matching the list test in
    // HoldsDefault.
    case AT_BYTE: out << node->getByteArray(id); return;
    case AT_MATRIX: out << node->getMatrixIx(index); return;
    default: return;
  }
}

// --- pins

// One number, or two or three in brackets when the later components are set;
// never more than the pin has (a scalar pin's value node may repeat its value
// in components the pin does not show).
template <typename T>
void PinNumbers(std::ostream& out, Vec3<T> const& v, uint32_t dimensions) {
  const T values[3] = {v.x, v.y, v.z};
  // The last component that is not zero decides: 5,0,0 prints as 5, but 1,0,2 prints as [1,0,2].
  int count = v.z != 0 ? 3 : v.y != 0 ? 2 : 1;
  // On a pin of one dimension, 0.5,0.5,0.5 is cut from three numbers to 0.5. A dimension of 0,
  // which PinValue passes when there is no pin information, means no limit.
  if (dimensions >= 1 && count > static_cast<int>(dimensions)) count = static_cast<int>(dimensions);
  Components(out, values, count);
}

// Pin types without a case give an empty string, which makes FormatNode leave out the " = " part.
std::string PinValue(ApiNode const* node, uint32_t pin) {
  std::ostringstream out;
  ApiPinInfo const* info = node->pinInfoIx(pin);
  switch (node->pinTypeIx(pin)) {
    case PT_BOOL: out << (node->getPinBoolIx(pin) ? "true" : "false"); break;
    case PT_FLOAT: PinNumbers(out, node->getPinFloat3Ix(pin), info ? info->mFloatInfo.mDimCount : 0); break;
    case PT_INT:
    case PT_ENUM: PinNumbers(out, node->getPinInt3Ix(pin), info ? info->mIntInfo.mDimCount : 0); break;
    case PT_TRANSFORM: out << node->getPinMatrixIx(pin); break;
    case PT_STRING: out << Text(node->getPinStringIx(pin)); break;
    default: break;
  }
  return out.str();
}

void OutputNodes(std::ostream& out, ApiNode const* node, size_t deepest, size_t level, std::string const& prefix) {
  out << Indent(level) << prefix << node << '\n';
  // The line is written before this test, so a null node still gets one. The limit is a level, not
  // a number of steps: starting at level 1 with deepest 3 prints levels 1, 2 and 3.
  if (!node || level >= deepest) return;
  ApiNodeArray users;
  ApiArray<std::string> pins;
  // Fills two parallel arrays: pins[i] names the pin through which users[i] is linked. The loop
  // still guards against a shorter pins array and then writes an empty name.
  node->destinationNodes(users, pins);
  for (size_t i = 0; i < users.size(); ++i)
    OutputNodes(out, users[i], deepest, level + 1, "=> " + (i < pins.size() ? pins[i] : std::string()) + ":");
}

}  // namespace

// The indentation and label come before the null test, so a missing item still shows where it
// belongs.
std::string FormatItem(ApiItem const* item, size_t level, std::string const& label, std::string const& value) {
  std::string text = Indent(level);
  if (!label.empty()) text += label + " <- ";
  if (!item) return text + "nullptr\n";
  text += Text(item->name());
  text += ": ";
  // The level is passed on unchanged because the type name continues the line begun here; the
  // callee indents only the lines below it. The kind test must precede each cast.
  if (item->isGraph()) return text + FormatGraph(static_cast<ApiNodeGraph const*>(item), level);
  if (item->isNode()) return text + FormatNode(static_cast<ApiNode const*>(item), level, value);
  return text + "unknown type\n";
}

std::string FormatGraph(ApiNodeGraph const* graph, size_t level) {
  if (!graph) return "nullptr\n";
  std::string text = ApiInfo::getGraphTypeName(graph->type());
  text += '\n';
  ApiItemArray owned;
  graph->getOwnedItems(owned);
  // Copies the pointers so that sorting leaves the engine's array alone.
  std::vector<ApiItem const*> items(owned.begin(), owned.end());
  std::sort(items.begin(), items.end(), CompareItems);
  for (ApiItem const* item : items) {
    // Only nodes are filtered, so nested graphs are always written. A null entry passes the test
    // and becomes a "nullptr" line.
    if (item && item->isNode() && CountOutputs(static_cast<ApiNode const*>(item)) > 0) continue;
    text += FormatItem(item, level + 1, "", "");
  }
  return text;
}

// The first line gets no indentation, since FormatItem has already written the start of it.
std::string FormatNode(ApiNode const* node, size_t level, std::string const& value) {
  if (!node) return "nullptr\n";
  std::ostringstream out;
  // The type and the value the node gives its user's pin.
  out << ApiInfo::getNodeTypeName(node->type());
  if (!value.empty()) out << " = " << value;
  out << '\n';
  // Attributes that differ from their defaults.
  for (uint32_t index = 0; index < node->attrCount(); ++index) {
    ApiAttributeInfo const* info = node->attrInfoIx(index);
    // Attributes without information are left out, as there is neither a type nor a default to go
    // by.
    if (!info || HoldsDefault(node, index, *info)) continue;
    out << Indent(level + 1) << ApiInfo::getAttributeIdName(node->attrIdIx(index)) << ": "
        << ApiInfo::getAttributeTypeName(info->mType) << " = ";
    AttributeValue(out, node, index, *info);
    out << '\n';
  }
  // The tree below each linked pin.
  for (uint32_t pin = 0; pin < node->pinCount(); ++pin) {
    ApiNode const* input = node->connectedNodeIx(pin);
    if (!input) continue;
    const std::string label =
        std::string(ApiInfo::getPinIdName(node->pinIdIx(pin))) + ": " + ApiInfo::getPinTypeName(node->pinTypeIx(pin));
    // The value is read from this node's pin, not from the input, yet it appears on the input's
    // line: pin name, pin type, arrow, input name, input type, then the value.
    out << FormatItem(input, level + 1, label, PinValue(node, pin));
  }
  return out.str();
}

std::string FormatOutputNodes(ApiNode const* node, size_t deepest, size_t level, std::string const& prefix) {
  std::ostringstream out;
  OutputNodes(out, node, deepest, level, prefix);
  return out.str();
}

}  // namespace NodeUtils
}  // namespace Vorlux
