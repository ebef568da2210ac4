#pragma once
// Turns the kernel part of the scene settings into the engine's render
// kernel on render-target pin 89: direct light ("kernelType" 0), path
// tracing (1), pmc (2) or info channel (3). Each kernel's ray epsilon can be
// left to the system, which then derives it from the camera distance.
#include <string>

#include <json/json.h>

#include <vorlux/item.h>

namespace Vorlux {

class KernelSetter {
 public:
  // Applies the direct-light defaults.
  static void Init();
  static Json::Value GetDirectLightDefaults();
  // Applies a kernel document. An unparsable one, an unknown "kernelType"
  // and one with a member of the wrong kind are logged and change nothing.
  static void Set(std::string const& json);
  // The same for a document already parsed (a member of the scene settings).
  static void SetDocument(Json::Value const& document);
  static void SetDirectLight(Json::Value const& document);
  static void SetPathTracing(Json::Value const& document);
  static void SetPmc(Json::Value const& document);
  static void SetInfoChannel(Json::Value const& document);
  // Re-points the kernel in use (after a page switch).
  static void SetNode(ApiNode* node);
  // True when the kernel in use is one of the four and its type's ray
  // epsilon is automatic.
  static bool AutoRayEpsilon();
};

}  // namespace Vorlux
