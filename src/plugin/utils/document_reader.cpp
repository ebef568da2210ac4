/*
 * Reads typed members from one parsed JSON object. Each read looks the member up, asks jsoncpp
 * whether it converts, and either converts it or records an error and returns the fallback.
 * Reading goes on after an error, so a caller can make every read first and test ok() once before
 * applying the results.
 */
#include "utils/document_reader.h"

#include <glog/logging.h>

#include "utils/message.h"

namespace Vorlux {

bool ParseSetterDocument(std::string const& text, Json::Value& document) {
  if (Message::ParseJson(text, document)) return true;
  LOG(ERROR) << "Failed to parse string " << text;
  return false;
}

DocumentReader::DocumentReader(Json::Value const& document) : document_(document) {
  if (!document.isNull() && !document.isObject()) error_ = "the document is not an object";
}

Json::Value const* DocumentReader::Member(Json::Value const& object, char const* key) const {
  // jsoncpp's find accepts only an object or null, so other kinds are answered here as having no
  // members.
  if (!object.isObject()) return nullptr;
  return object.find(key, key + std::char_traits<char>::length(key));
}

bool DocumentReader::Has(char const* key) const {
  Json::Value const* member = Member(document_, key);
  return member && !member->isNull();
}

void DocumentReader::Fail(std::string const& key, char const* what) {
  // Later failures are dropped, so the message names the first bad member in reading order.
  if (error_.empty()) error_ = "\"" + key + "\" " + what;
}

int DocumentReader::Int(char const* key, int fallback) {
  Json::Value const* member = Member(document_, key);
  if (!member) return fallback;
  // A null member passes this test and reads as 0, not as the fallback; 2.7 passes and truncates
  // to 2.
  if (!member->isConvertibleTo(Json::intValue)) {
    Fail(key, "is not an integer");
    return fallback;
  }
  return member->asInt();
}

float DocumentReader::Float(char const* key, float fallback) {
  Json::Value const* member = Member(document_, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::realValue)) {
    Fail(key, "is not a number");
    return fallback;
  }
  return member->asFloat();
}

bool DocumentReader::Bool(char const* key, bool fallback) {
  Json::Value const* member = Member(document_, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::booleanValue)) {
    Fail(key, "is not a flag");
    return fallback;
  }
  return member->asBool();
}

std::string DocumentReader::Text(char const* key, std::string const& fallback) {
  Json::Value const* member = Member(document_, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::stringValue)) {
    Fail(key, "is not a text");
    return fallback;
  }
  return member->asString();
}

float DocumentReader::Component(Json::Value const& object, std::string const& owner, char const* key, float fallback) {
  Json::Value const* member = Member(object, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::realValue)) {
    // With owner "up" and key "x" the error reads: "up.x" is not a number.
    Fail(owner + "." + key, "is not a number");
    return fallback;
  }
  return member->asFloat();
}

Vec3<float> DocumentReader::Vector(char const* key, Vec3<float> const& fallback) {
  Json::Value const* member = Member(document_, key);
  // Null is tested apart because it is not an object and would otherwise be recorded as an error.
  if (!member || member->isNull()) return fallback;
  if (!member->isObject()) {
    Fail(key, "is not an object with \"x\", \"y\" and \"z\"");
    return fallback;
  }
  return {Component(*member, key, "x", fallback.x), Component(*member, key, "y", fallback.y),
          Component(*member, key, "z", fallback.z)};
}

}  // namespace Vorlux
