#pragma once
// JSON text in and out: every settings document and record passes here.
#include <json/json.h>

#include <string>

namespace Vorlux {
namespace Message {

// Parses `text` (comments allowed) into `root`; false on a parse failure,
// including a document nested deeper than the reader allows. Never throws
// and logs nothing: callers name their own failure.
bool ParseJson(const std::string& text, Json::Value& root);

// Parses `text` (comments allowed). Never throws: a parse failure, including
// a document nested deeper than the reader allows, logs an ERROR line and
// gives the null value.
Json::Value StringToJson(const std::string& text);

// The styled writer's layout, ending in a line feed.
std::string JsonToString(const Json::Value& value);

}  // namespace Message
}  // namespace Vorlux
