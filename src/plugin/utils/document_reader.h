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
bool ParseSetterDocument(std::string const& text, Json::Value& document);

class DocumentReader {
 public:
  // `document` must outlive the reader. A document that is neither an
  // object nor null is itself the first error.
  explicit DocumentReader(Json::Value const& document);

  // Member `key` converted, or `fallback` when it is missing. A member of
  // the wrong kind records an error and gives `fallback`.
  int Int(char const* key, int fallback);
  float Float(char const* key, float fallback);
  bool Bool(char const* key, bool fallback);
  std::string Text(char const* key, std::string const& fallback);

  // Member `key` as an object with numeric "x", "y", "z"; each component
  // that is missing keeps the one of `fallback`, and so does the whole
  // vector when the member is missing or null.
  Vec3<float> Vector(char const* key, Vec3<float> const& fallback);

  // True when the member is present and not null.
  bool Has(char const* key) const;

  bool ok() const { return error_.empty(); }
  // The first problem found, naming the member: "\"aperture\" is not a number".
  std::string const& error() const { return error_; }

 private:
  Json::Value const* Member(Json::Value const& object, char const* key) const;
  void Fail(std::string const& key, char const* what);
  float Component(Json::Value const& object, std::string const& owner, char const* key, float fallback);

  Json::Value const& document_;
  std::string error_;
};

}  // namespace Vorlux
