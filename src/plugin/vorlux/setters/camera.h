#pragma once
// Keeps the engine's camera (render-target pin 19) in step with SketchUp's:
// lens settings from the scene settings, the eye/target/up placement and the
// view (vertical field of view, or the height of a parallel projection).
#include <string>

#include <json/json.h>

#include <vorlux/item.h>

namespace Vorlux {

class CameraSetter {
 public:
  static void Init();
  // Resets the stored view values and applies the default thin lens.
  static void SetDefaults();
  // Applies a camera document: "type" 0 thin lens, 1 panoramic.
  static void Set(std::string const& json);
  // The same for a document already parsed (a member of the scene settings).
  static void SetDocument(Json::Value const& document);
  // A null document does nothing; one with a member of the wrong kind is
  // skipped with an ERROR line.
  static void SetThinLens(Json::Value const& document);
  static void SetPanoramic(Json::Value const& document);
  static void SetNode(ApiNode* node);

  // Stores the placement (engine axes, metres) and writes it to the camera;
  // false when there is no camera node yet. A vector that is not finite is
  // refused with an ERROR line naming it: false, and nothing changes.
  static bool SetPosition(Vec3<float> const& pos, Vec3<float> const& target, Vec3<float> const& up);
  // SketchUp's view: a vertical field of view in degrees, or the height of
  // the orthographic view in metres. True when the projection flag changed
  // or a value was written. A value that is not finite is refused with an
  // ERROR line naming it: false, and nothing changes.
  static bool SetView(float value, bool orthographic);
  // Rewrites the thin lens's field of view or orthographic scale for the
  // current resolution.
  static void UpdateFov();
  // The horizontal field of view for the vertical `fov`, at the current
  // resolution's aspect ratio.
  static float FixFov(float fov);
  // The automatic ray epsilon for the camera of `renderTarget`, or -1
  // without a camera.
  static float GetRayEpsilon(ApiNode* renderTarget);
};

}  // namespace Vorlux
