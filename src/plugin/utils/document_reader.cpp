#include "utils/document_reader.h"

#include <glog/logging.h>

#include "utils/message.h"

namespace Vorlux {

bool ParseSetterDocument(const std::string& text, Json::Value& document) {
  if (Message::ParseJson(text, document)) return true;
  LOG(ERROR) << "Failed to parse string " << text;
  return false;
}

DocumentReader::DocumentReader(const Json::Value& document) : document_(document) {
  if (!document.isNull() && !document.isObject()) error_ = "the document is not an object";
}

const Json::Value* DocumentReader::Member(const Json::Value& object, const char* key) const {
  if (!object.isObject()) return nullptr;
  return object.find(key, key + std::char_traits<char>::length(key));
}

bool DocumentReader::Has(const char* key) const {
  const Json::Value* member = Member(document_, key);
  return member && !member->isNull();
}

void DocumentReader::Fail(const std::string& key, const char* what) {
  if (error_.empty()) error_ = "\"" + key + "\" " + what;
}

int DocumentReader::Int(const char* key, int fallback) {
  const Json::Value* member = Member(document_, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::intValue)) {
    Fail(key, "is not an integer");
    return fallback;
  }
  return member->asInt();
}

float DocumentReader::Float(const char* key, float fallback) {
  const Json::Value* member = Member(document_, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::realValue)) {
    Fail(key, "is not a number");
    return fallback;
  }
  return member->asFloat();
}

bool DocumentReader::Bool(const char* key, bool fallback) {
  const Json::Value* member = Member(document_, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::booleanValue)) {
    Fail(key, "is not a flag");
    return fallback;
  }
  return member->asBool();
}

std::string DocumentReader::Text(const char* key, const std::string& fallback) {
  const Json::Value* member = Member(document_, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::stringValue)) {
    Fail(key, "is not a text");
    return fallback;
  }
  return member->asString();
}

float DocumentReader::Component(const Json::Value& object, const std::string& owner, const char* key,
                                float fallback) {
  const Json::Value* member = Member(object, key);
  if (!member) return fallback;
  if (!member->isConvertibleTo(Json::realValue)) {
    Fail(owner + "." + key, "is not a number");
    return fallback;
  }
  return member->asFloat();
}

Vec3<float> DocumentReader::Vector(const char* key, Vec3<float> const& fallback) {
  const Json::Value* member = Member(document_, key);
  if (!member || member->isNull()) return fallback;
  if (!member->isObject()) {
    Fail(key, "is not an object with \"x\", \"y\" and \"z\"");
    return fallback;
  }
  return {Component(*member, key, "x", fallback.x), Component(*member, key, "y", fallback.y),
          Component(*member, key, "z", fallback.z)};
}

}  // namespace Vorlux
