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

// The same, and on failure `where` says where the reader stopped and why,
// as "line L, column C: reason" (1-based), for a support engineer to find
// the fault in a document that may be thousands of lines long.
bool ParseJson(std::string const& text, Json::Value& root, std::string& where);

// Parses `text` (comments allowed). Never throws: a parse failure, including
// a document nested deeper than the reader allows, logs an ERROR line and
// gives the null value.
Json::Value StringToJson(std::string const& text);

// The styled writer's layout, ending in a line feed.
std::string JsonToString(Json::Value const& value);

}  // namespace Message
}  // namespace Vorlux
