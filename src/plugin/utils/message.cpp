#include "utils/message.h"

#include <glog/logging.h>

#include <exception>

namespace Vorlux {
namespace Message {

Json::Value StringToJson(const std::string& text) {
  Json::Value root;
  bool parsed = false;
  try {
    Json::Reader reader;
    parsed = reader.parse(text, root, true);
  } catch (const std::exception&) {
    // The reader throws instead of failing for documents nested past its
    // depth limit; that is a parse failure like any other.
    parsed = false;
  }
  if (!parsed) {
    LOG(ERROR) << "Failed to parse string: " << text;
    return Json::Value();
  }
  return root;
}

std::string JsonToString(const Json::Value& value) {
  Json::StyledWriter writer;
  return writer.write(value);
}

}  // namespace Message
}  // namespace Vorlux
