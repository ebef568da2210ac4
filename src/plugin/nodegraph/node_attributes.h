#pragma once
// The leaf conversions between one engine node and JSON: an attribute as an
// attribute record, an attribute record back into the node, and an input pin
// as a pin record for the front end.
//
// Attribute record: {"type": <attribute type>, "name": N, N: <value>}, the
// value standing under the attribute's own name. Pin record: {"name": ...},
// with "label", "node_ids", "type", "dim", ranges or choices when the full
// description is asked for.
#include <json/json.h>

#include <vorlux/item.h>

namespace Vorlux {
namespace NodeUtils {

// The attribute at `index` (0..attrCount()-1) of a non-null node.
Json::Value GetAttribute(ApiNode* node, unsigned int index);

// Writes one attribute record into a non-null node, without evaluation (the
// caller evaluates once after a batch). Records that do not fit (null, type
// 0, no name, a type without a value form, an empty text) write nothing.
// A record with a value of a kind that cannot be converted (a string where a
// number belongs) writes nothing either and logs an ERROR line naming it.
void SetAttribute(Json::Value const& record, ApiNode* node);

}  // namespace NodeUtils

// The input pin at `index` (0..pinCount()-1) of a non-null node; without
// `full` only its "name".
Json::Value GetPinInfo(ApiNode* node, unsigned int index, bool full);

}  // namespace Vorlux
