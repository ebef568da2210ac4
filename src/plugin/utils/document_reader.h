#pragma once
// Typed reads from one settings document, with the conversions jsoncpp's
// get(key, default).asX() would make, minus its exceptions: a member of a
// kind jsoncpp cannot convert (a string where a number belongs, 1e10 as an
// int, a number where an object belongs) is recorded instead of thrown, so a
// setter can read everything first and apply nothing when anything is wrong.
#include <string>

#include <json/json.h>

#include <vorlux/values.h>

namespace Vorlux {

// Parses a setter's document (comments allowed). On a syntax error logs
// ERROR "Failed to parse string " followed by the text and returns false.
bool ParseSetterDocument(const std::string& text, Json::Value& document);

class DocumentReader {
 public:
  // `document` must outlive the reader. A document that is neither an
  // object nor null is itself the first error.
  explicit DocumentReader(const Json::Value& document);

  // Member `key` converted, or `fallback` when it is missing. A member of
  // the wrong kind records an error and gives `fallback`.
  int Int(const char* key, int fallback);
  float Float(const char* key, float fallback);
  bool Bool(const char* key, bool fallback);
  std::string Text(const char* key, const std::string& fallback);

  // Member `key` as an object with numeric "x", "y", "z"; each component
  // that is missing keeps the one of `fallback`, and so does the whole
  // vector when the member is missing or null.
  Vec3<float> Vector(const char* key, Vec3<float> const& fallback);

  // True when the member is present and not null.
  bool Has(const char* key) const;

  bool ok() const { return error_.empty(); }
  // The first problem found, naming the member: "\"aperture\" is not a number".
  const std::string& error() const { return error_; }

 private:
  const Json::Value* Member(const Json::Value& object, const char* key) const;
  void Fail(const std::string& key, const char* what);
  float Component(const Json::Value& object, const std::string& owner, const char* key, float fallback);

  const Json::Value& document_;
  std::string error_;
};

}  // namespace Vorlux
