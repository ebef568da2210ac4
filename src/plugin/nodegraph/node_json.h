#pragma once
// The one JSON form of an engine node tree (the node record), out of the
// engine and back: material graphs, library materials, scene-editor slots
// and the imager and post-processing settings all travel in it.
//
// Node record: {"name", "type", "pin_owned", "params": [attribute records],
// "nodes": [pin entries]}. A pin entry is the record of the node on the pin
// plus "info" (the pin record, whose "name" finds the pin again), or, for an
// empty pin, {"name": <owner's name>, "type": 0, "info": ...}.
#include <string>

#include <json/json.h>

#include <vorlux/item.h>

namespace Vorlux {
namespace NodeUtils {

// The record of `node` and everything linked to its pins; null for a node
// with neither attributes nor pins. `full` asks for full pin descriptions.
// A node of type 30001 or more on a pin is looked through, once, to the node
// on its first pin.
Json::Value NodeToStr(ApiNode* node, bool full);

// Builds a new tree from a record. Callers pass depth 0, no parent and pin 0:
// the top node is then a free node of the root graph. Null for a null record
// and when the engine makes no node of the record's type. A record with a
// value of the wrong kind is skipped with an ERROR line naming it.
ApiNode* StrToNode(Json::Value const& record, int depth, ApiNode* parent, PinId pin);

// Applies a record to the tree in place. -1: not applied; 0: updated without
// structural change; 1: at least one node was created, replaced or unlinked.
// Callers pass the top node, pin 0, no parent and false; the top node itself
// is never replaced.
int UpdateNode(Json::Value record, ApiNode* node, PinId pin, ApiNode* parent, bool inside_pin_owned);

// Why the record's own members ("type", "pin_owned", "params", "nodes")
// cannot be applied, e.g. "\"type\" is not an integer"; empty when they
// can (a null record included). Pin entries and attribute records below it
// are checked, and skipped one by one, where they are applied.
std::string RecordProblem(Json::Value const& record);

// When a texture node is put into a material, copies the placement matrix
// of an image texture the material already has. True when it copied one.
bool TryToCorrectNewNodeScale(ApiNode* new_node, ApiNode* material);

// An image texture (type 34, 35 or 36) with a node on its transform pin 243.
bool IsImage(ApiNode* node);

}  // namespace NodeUtils
}  // namespace Vorlux
