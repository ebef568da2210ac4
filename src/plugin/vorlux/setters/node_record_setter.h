#pragma once
// What the imager and post-processing setters share: a node record from the
// front end applied in place to the node on one render-target pin.
#include <string>

#include <json/json.h>

#include <vorlux/item.h>

namespace Vorlux {

struct NodeRecordTarget {
  PinId pin;             // the render-target pin that holds the node
  NodeType type;         // the type made when the pin is empty
  char const* missing;   // the ERROR line when no node can be had
  char const* document;  // the scene-settings member, named when skipped
};

// Parses `json`, finds or makes the node on the current render target's pin
// (kept in `node`) and updates it from the record. Records whose top "type"
// differs from the node's change nothing; a top record with a member of the
// wrong kind is skipped whole, with an ERROR line naming the document.
void ApplyNodeRecord(std::string const& json, NodeRecordTarget const& target, ApiNode*& node);
// The same for a record already parsed.
void ApplyNodeRecord(Json::Value const& document, NodeRecordTarget const& target, ApiNode*& node);

}  // namespace Vorlux
