#include "utils/message.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

namespace Vorlux {
namespace Message {

namespace {

// "line L, column C" of a byte offset into `text`, both counted from 1.
std::string Position(std::string const& text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] != '\n') continue;
    ++line;
    line_start = i + 1;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

}  // namespace

bool ParseJson(std::string const& text, Json::Value& root) {
  std::string where;
  return ParseJson(text, root, where);
}

bool ParseJson(std::string const& text, Json::Value& root, std::string& where) {
  try {
    Json::Reader reader;
    if (reader.parse(text, root, true)) return true;
    std::vector<Json::Reader::StructuredError> const errors = reader.getStructuredErrors();
    if (errors.empty()) {
      where = "not JSON";
    } else {
      where = Position(text, static_cast<size_t>(std::max<ptrdiff_t>(errors[0].offset_start, 0))) + ": " +
              errors[0].message;
    }
  } catch (std::exception const& e) {
    // The reader throws instead of failing for documents nested past its
    // depth limit; that is a parse failure like any other.
    where = e.what();
  }
  root = Json::Value();
  return false;
}

Json::Value StringToJson(std::string const& text) {
  Json::Value root;
  if (!ParseJson(text, root)) LOG(ERROR) << "Failed to parse string: " << text;
  return root;
}

std::string JsonToString(Json::Value const& value) {
  Json::StyledWriter writer;
  return writer.write(value);
}

}  // namespace Message
}  // namespace Vorlux
