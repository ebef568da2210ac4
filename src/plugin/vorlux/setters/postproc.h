#pragma once
// Applies the post-processing settings, a node record from the front end, to
// the render target's post-processing node (pin 136), making a type-61 node
// when the pin is empty.
#include <string>

#include <json/json.h>

#include <vorlux/item.h>

namespace Vorlux {

class PostprocSetter {
 public:
  static void Init();
  static void Set(std::string const& json);
  // The same for a document already parsed (a member of the scene settings).
  static void SetDocument(Json::Value const& document);
  // Re-points the post-processing node in use (after a page switch).
  static void SetNode(ApiNode* node);
};

}  // namespace Vorlux
