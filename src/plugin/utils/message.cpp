#include "utils/message.h"

#include <glog/logging.h>

#include <exception>

namespace Vorlux {
namespace Message {

bool ParseJson(const std::string& text, Json::Value& root) {
  try {
    Json::Reader reader;
    if (reader.parse(text, root, true)) return true;
  } catch (const std::exception&) {
    // The reader throws instead of failing for documents nested past its
    // depth limit; that is a parse failure like any other.
  }
  root = Json::Value();
  return false;
}

Json::Value StringToJson(const std::string& text) {
  Json::Value root;
  if (!ParseJson(text, root)) LOG(ERROR) << "Failed to parse string: " << text;
  return root;
}

std::string JsonToString(const Json::Value& value) {
  Json::StyledWriter writer;
  return writer.write(value);
}

}  // namespace Message
}  // namespace Vorlux
