#pragma once
// JSON text in and out: every settings document and record passes here.
#include <json/json.h>

#include <string>

namespace Vorlux {
namespace Message {

// Parses `text` (comments allowed) into `root`; false on a parse failure,
// including a document nested deeper than the reader allows. Never throws
// and logs nothing: callers name their own failure.
bool ParseJson(std::string const& text, Json::Value& root);

// Parses `text` (comments allowed). Never throws: a parse failure, including
// a document nested deeper than the reader allows, logs an ERROR line and
// gives the null value.
Json::Value StringToJson(std::string const& text);

// The styled writer's layout, ending in a line feed.
std::string JsonToString(Json::Value const& value);

}  // namespace Message
}  // namespace Vorlux
