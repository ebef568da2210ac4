#pragma once
// The render resolution (film node on render-target pin 311) and the maximum
// samples (kernel pin 108), from the settings document or, with "sizeType"
// 2, from the SketchUp viewport. Every resolution is limited to 1000 x 600.
#include <string>

#include <json/json.h>

namespace Vorlux {

class QualitySetter {
 public:
  // Resets every quality value and applies the default document.
  static void Init();
  static void Set(std::string const& json);
  // The same for a document already parsed (a member of the scene settings).
  static void SetDocument(Json::Value const& document);
  // Records the viewport size and applies it when following the viewport.
  // True when the engine's resolution changed.
  static bool SetSketchupExtents(int width, int height);
};

}  // namespace Vorlux
