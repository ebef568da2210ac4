#pragma once
// Turns the environment part of the scene settings into the engine's
// environment on render-target pin 43: daylight (0), an image (1) or a plain
// colour (2), the latter two optionally lit by the daylight sun.
#include <string>

#include <json/json.h>

#include <vorlux/item.h>

namespace Vorlux {

class EnvironmentSetter {
 public:
  static void Init();
  // Resets the stored sky and sunset colours and applies the default daylight.
  static bool SetDefaults();
  // Applies an environment document; true when a kind was applied.
  static bool Set(std::string const& json);
  // The same for a document already parsed (a member of the scene settings).
  static bool SetDocument(Json::Value const& document);
  // Each returns false and changes nothing for a document it cannot use:
  // no "sundir", an empty "texPath", or a member of the wrong kind (logged).
  static bool SetDayLight(Json::Value const& document);
  static bool SetTexture(Json::Value const& document);
  static bool SetColor(Json::Value const& document);
  static void SetNode(ApiNode* node);
};

}  // namespace Vorlux
