#include "utils/message.h"

#include <glog/logging.h>

#include <exception>

namespace Vorlux {
namespace Message {

bool ParseJson(std::string const& text, Json::Value& root) {
  try {
    Json::Reader reader;
    if (reader.parse(text, root, true)) return true;
  } catch (std::exception const&) {
    // The reader throws instead of failing for documents nested past its
    // depth limit; that is a parse failure like any other.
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
