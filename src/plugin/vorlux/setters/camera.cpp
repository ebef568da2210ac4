/*
 * Turns camera documents, eye placements and view changes into pin values on the render target's
 * camera node. SetDocument picks the thin lens or the panoramic path; both read the whole document
 * into a struct before a pin is written, then take the node from CameraOfType, which makes one if
 * the pin holds another kind. SetPosition and SetView store what they are given and write it to
 * the current node. The file-level variables link these calls: a placement stored before a camera
 * exists is written once a document creates one, and a stored thin lens document can be applied
 * again when the projection changes.
 */
#include "vorlux/setters/camera.h"

#include <glog/logging.h>

#include <cmath>

#include "utils/document_reader.h"
#include "utils/engine_ids.h"
#include "vorlux/setters/kernel.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// Engine numbers of the camera and the inputs it reads.

constexpr float kPi = 3.1415927f;

// The node that SetPosition and SetView write to, null until a document or SetNode supplies one.
// CameraOfType fetches it afresh from the render target; the other methods use it as it stands.
ApiNode* camera_ = nullptr;
// The last thin lens document that was applied, null before the first. SetView needs it to leave a
// panoramic camera for a parallel projection.
Json::Value thinlens_;
Json::Value panoramic_;
// The placement outlives the node, so that a camera created later starts at the last accepted eye,
// target and up vector.
Vec3<float> pos_{0, 0, -50};
Vec3<float> target_{0, 0, 0};
Vec3<float> up_{0, 1, 0};
bool orthographic_ = false;
// The vertical angle in degrees, as given. The pin takes the horizontal one, so the converted
// value is never stored back here.
float fov_ = 35;
// The height of the orthographic view before the aspect ratio is applied; kept apart from fov_ so
// that one projection does not overwrite the other's value.
float scale_ = 214;
// The panoramic angles, kept so that SetView can write them again.
float fovx_ = 35;
float fovy_ = 60;

struct ThinLens {
  float distortion, aperture, aperture_edge, pixel_aspect, aperture_aspect;
  bool perspective_correction;
  int stereo_mode, stereo_output;
  float stereo_dist;
  Vec3<float> left_filter, right_filter;
  Vec2<float> lens_shift;
  float focal_depth;
  int focus_type;
  float clip_depth;
  float fov;
};

struct Panoramic {
  float fovx, fovy;
  int mode;
  float clip_depth;
  int stereo_output;
  float eye_dist, eye_falloff, blackout_latitude;
  Vec3<float> left_filter, right_filter;
};

constexpr Vec3<float> kNoFilter{0, 0, 0};

// Members left out take the fallbacks below, not the values of the previous document, so a
// document is a full description and not a patch. The reader's state is tested once at the end; on
// false the struct must not be used.
bool ReadThinLens(Json::Value const& document, ThinLens& lens) {
  DocumentReader r(document);
  lens.distortion = r.Float("distortion", 0);
  lens.aperture = r.Float("aperture", 0);
  lens.aperture_edge = r.Float("apertureEdge", 1);
  lens.pixel_aspect = r.Float("pixelAspectRatio", 1);
  lens.aperture_aspect = r.Float("apertureAspectRatio", 1);
  lens.perspective_correction = r.Bool("perspectiveCorrection", false);
  lens.stereo_mode = r.Int("stereoMode", 1);
  lens.stereo_output = r.Int("stereoOutput", 0);
  lens.stereo_dist = r.Float("stereoDist", 0.02f);
  lens.left_filter = r.Vector("leftFilter", kNoFilter);
  lens.right_filter = r.Vector("rightFilter", kNoFilter);
  lens.lens_shift = {r.Float("lensShiftX", 0), r.Float("lensShiftY", 0)};
  lens.focal_depth = r.Float("focalDepth", 10);
  lens.focus_type = r.Int("focusType", 0);
  lens.clip_depth = r.Float("lensClipDepth", 0);
  lens.fov = r.Float("fov", 35);
  if (!r.ok()) LOG(ERROR) << "Skipped camera document: " << r.error();
  return r.ok();
}

// Works like ReadThinLens: fallbacks for missing members, one test at the end, and a result that
// counts only on true.
bool ReadPanoramic(Json::Value const& document, Panoramic& pano) {
  DocumentReader r(document);
  pano.fovx = r.Float("fovx", 35);
  pano.fovy = r.Float("fovy", 60);
  pano.mode = r.Int("mode", 0);
  pano.clip_depth = r.Float("panoClipDepth", 0.001f);
  pano.stereo_output = r.Int("panoStereoOutput", 0);
  pano.eye_dist = r.Float("panoEyeDist", 0.065f);
  pano.eye_falloff = r.Float("panoEyeFalloff", 0.3f);
  pano.blackout_latitude = r.Float("panoBlackoutLatitude", 90);
  pano.left_filter = r.Vector("panoLeftFilter", kNoFilter);
  pano.right_filter = r.Vector("panoRightFilter", kNoFilter);
  if (!r.ok()) LOG(ERROR) << "Skipped camera document: " << r.error();
  return r.ok();
}

float Distance(Vec3<float> const& a, Vec3<float> const& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The render resolution: pin 198 of the film node, or of the render target
// itself when no film node is connected. A degenerate resolution (the
// viewport can report 0 pixels) counts as square, so the engine never gets
// an infinite or NaN field of view or scale.
Vec2<int32_t> Resolution() {
  ApiNode* target = VorluxManager::RenderTarget();
  ApiNode* film = target ? target->connectedNode(Ids::Pin::kFilmSettings) : nullptr;
  // Without a render target the size is 0 by 0, which the next test turns into the square case.
  Vec2<int32_t> size = target ? (film ? film : target)->getPinInt2(Ids::Pin::kResolution) : Vec2<int32_t>{0, 0};
  if (size.x <= 0 || size.y <= 0) return {1, 1};
  return size;
}

// `value` x width / height, multiplied before it is divided.
float TimesAspect(float value) {
  // At 1920 x 1080 a value of 214 becomes 214 * 1920 / 1080, about 380.4; at a square resolution
  // it stays 214.
  Vec2<int32_t> size = Resolution();
  return value * static_cast<float>(size.x) / static_cast<float>(size.y);
}

// Does not test camera_, so callers must have a node first.
void WritePlacement() {
  camera_->setPinValue(Ids::Pin::kPosition, pos_, true);
  camera_->setPinValue(Ids::Pin::kTarget, target_, true);
  camera_->setPinValue(Ids::Pin::kUp, up_, true);
}

// False for a null node, so callers test presence and type in one step.
bool IsType(ApiNode* node, NodeType type) { return node && node->type() == type; }

// The engine can trace no camera from a vector that is not finite (a NaN,
// an infinity, or a host number beyond a float's range): such a value is
// logged, and the camera keeps its last good placement or view.
bool IsFinite(Vec3<float> const& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool CheckFinite(char const* what, Vec3<float> const& v) {
  if (IsFinite(v)) return true;
  LOG(ERROR) << "Camera placement ignored: the " << what << " (" << v.x << ", " << v.y << ", " << v.z
             << ") is not a finite vector; the camera keeps its last placement";
  return false;
}

// The camera node of `type` on the render target: the one there, or a new
// one placed at the stored eye.
ApiNode* CameraOfType(NodeType type) {
  ApiNode* target = VorluxManager::RenderTarget();
  if (!target) return nullptr;
  camera_ = target->inputNode(Ids::Pin::kCamera);
  if (!IsType(camera_, type)) {
    camera_ = target->createInternal(Ids::Pin::kCamera, type, true, true);
    // A new node knows nothing of the stored placement, and the next SetPosition may come much
    // later.
    if (camera_) WritePlacement();
  }
  return camera_;
}

}  // namespace

void CameraSetter::Init() { SetDefaults(); }

// Builds a document and sends it down the same path as a user's, so members left out here, such as
// "apertureEdge", take the fallbacks of ReadThinLens. The placement is not reset.
void CameraSetter::SetDefaults() {
  // Cleared before SetThinLens runs, which writes this flag to the node and lets it decide between
  // angle and scale.
  orthographic_ = false;
  fov_ = 35;
  scale_ = 214;
  fovx_ = 35;
  fovy_ = 60;

  Json::Value lens(Json::objectValue);
  lens["type"] = 0;
  lens["fov"] = 35;
  lens["distortion"] = 0;
  lens["aperture"] = 0;
  lens["stereoMode"] = 1;
  lens["stereoOutput"] = 0;
  lens["stereoDist"] = 0.02;
  lens["leftFilter"]["x"] = 1;
  lens["leftFilter"]["y"] = 0;
  lens["leftFilter"]["z"] = 0.812;
  lens["rightFilter"]["x"] = 0;
  lens["rightFilter"]["y"] = 1;
  lens["rightFilter"]["z"] = 0.188;
  lens["lensShiftX"] = 0;
  lens["lensShiftY"] = 0;
  lens["focalDepth"] = 10;
  lens["focusType"] = 2;
  SetThinLens(lens);
}

void CameraSetter::Set(std::string const& json) {
  Json::Value document;
  if (ParseSetterDocument(json, document)) SetDocument(document);
}

// A document without "type" counts as a thin lens; an unknown type is logged and changes nothing.
void CameraSetter::SetDocument(Json::Value const& document) {
  DocumentReader r(document);
  int type = r.Int("type", 0);
  if (!r.ok()) {
    LOG(ERROR) << "Skipped camera document: " << r.error();
    return;
  }
  switch (type) {
    case 0: SetThinLens(document); break;
    case 1: SetPanoramic(document); break;
    default: LOG(ERROR) << "Error: Undefined Camera Type " << type; break;
  }
}

void CameraSetter::SetThinLens(Json::Value const& document) {
  if (document.isNull()) return;
  ThinLens lens;
  if (!ReadThinLens(document, lens)) return;
  // A copy first: `document` may be thinlens_ itself.
  Json::Value kept = document;
  // The stored angle and document change only once a node is there to take them.
  if (!CameraOfType(Ids::Node::kThinLensCamera)) return;

  // Only stored here; UpdateFov at the end writes the pin, since it needs the aspect ratio and the
  // projection.
  fov_ = lens.fov;
  // Focus type 0 focuses on the target, 1 at the focal depth, 2 lets the
  // engine focus by itself and leaves the depth pin alone.
  float focus = lens.focus_type == 0 ? Distance(pos_, target_) : lens.focal_depth;

  camera_->setPinValue(Ids::Pin::kAperture, lens.aperture, true);
  camera_->setPinValue(Ids::Pin::kDistortion, lens.distortion, true);
  camera_->setPinValue(Ids::Pin::kApertureEdge, lens.aperture_edge, true);
  camera_->setPinValue(Ids::Pin::kNearClipDepth, lens.clip_depth, true);
  camera_->setPinValue(Ids::Pin::kPixelAspectRatio, lens.pixel_aspect, true);
  camera_->setPinValue(Ids::Pin::kApertureAspectRatio, lens.aperture_aspect, true);
  camera_->setPinValue(Ids::Pin::kPerspectiveCorrection, lens.perspective_correction, true);
  camera_->setPinValue(Ids::Pin::kStereoMode, static_cast<int32_t>(lens.stereo_mode), true);
  camera_->setPinValue(Ids::Pin::kStereoOutput, static_cast<int32_t>(lens.stereo_output), true);
  camera_->setPinValue(Ids::Pin::kStereoDist, lens.stereo_dist, true);
  camera_->setPinValue(Ids::Pin::kLeftFilter, lens.left_filter, true);
  camera_->setPinValue(Ids::Pin::kRightFilter, lens.right_filter, true);
  camera_->setPinValue(Ids::Pin::kLensShift, lens.lens_shift, true);
  camera_->setPinValue(Ids::Pin::kAutofocus, lens.focus_type == 2, true);
  // With the eye at (0, 0, -50) and the target at the origin, type 0 writes 50; type 1 with
  // "focalDepth" 10 writes 10.
  if (lens.focus_type != 2) camera_->setPinValue(Ids::Pin::kFocalDepth, focus, true);
  // The projection comes from SetView, not from the document, so a newly made node has to be told
  // of it.
  camera_->setPinValue(Ids::Pin::kOrthographic, orthographic_, true);

  thinlens_ = kept;
  UpdateFov();
}

void CameraSetter::SetPanoramic(Json::Value const& document) {
  if (document.isNull()) return;
  Panoramic pano;
  if (!ReadPanoramic(document, pano)) return;
  Json::Value kept = document;
  CameraOfType(Ids::Node::kPanoramicCamera);

  fovx_ = pano.fovx;
  fovy_ = pano.fovy;
  if (!camera_) return;

  panoramic_ = kept;
  camera_->setPinValue(Ids::Pin::kCameraMode, static_cast<int32_t>(pano.mode), true);
  camera_->setPinValue(Ids::Pin::kNearClipDepth, pano.clip_depth, true);
  // Both angles go in as given; unlike the thin lens, no aspect ratio is applied.
  camera_->setPinValue(Ids::Pin::kFovX, fovx_, true);
  camera_->setPinValue(Ids::Pin::kFovY, fovy_, true);
  camera_->setPinValue(Ids::Pin::kStereoOutput, static_cast<int32_t>(pano.stereo_output), true);
  camera_->setPinValue(Ids::Pin::kStereoDist, pano.eye_dist, true);
  camera_->setPinValue(Ids::Pin::kStereoDistFalloff, pano.eye_falloff, true);
  camera_->setPinValue(Ids::Pin::kBlackoutLatitude, pano.blackout_latitude, true);
  camera_->setPinValue(Ids::Pin::kLeftFilter, pano.left_filter, true);
  camera_->setPinValue(Ids::Pin::kRightFilter, pano.right_filter, true);
}

// Takes the node without checking its type or writing to it. With null, SetPosition only stores
// the placement and returns false.
void CameraSetter::SetNode(ApiNode* node) { camera_ = node; }

bool CameraSetter::SetPosition(Vec3<float> const& pos, Vec3<float> const& target, Vec3<float> const& up) {
  if (!CheckFinite("eye", pos) || !CheckFinite("target", target) || !CheckFinite("up vector", up)) return false;
  // Stored before the node is tested, so that CameraOfType can use the placement later.
  pos_ = pos;
  target_ = target;
  up_ = up;
  if (!camera_) return false;
  WritePlacement();

  // Must follow WritePlacement, because GetRayEpsilon reads the eye and target back from the
  // camera's pins.
  if (KernelSetter::AutoRayEpsilon()) {
    ApiNode* renderTarget = VorluxManager::RenderTarget();
    float eps = GetRayEpsilon(renderTarget);
    ApiNode* kernel = renderTarget && eps > 0 ? renderTarget->inputNode(Ids::Pin::kKernel) : nullptr;
    if (kernel) kernel->setPinValue(Ids::Pin::kRayEpsilon, eps, true);
  }
  if (IsType(camera_, Ids::Node::kThinLensCamera) && orthographic_) {
    camera_->setPinValue(Ids::Pin::kScaleOfView, TimesAspect(scale_), true);
  }
  return true;
}

bool CameraSetter::SetView(float value, bool orthographic) {
  if (!std::isfinite(value)) {
    LOG(ERROR) << "Camera view ignored: the " << (orthographic ? "view height " : "field of view ") << value
               << " is not a finite number; the camera keeps its last view";
    return false;
  }
  // Compared before the flag is overwritten; the result would otherwise always be false.
  bool changed = orthographic != orthographic_;
  orthographic_ = orthographic;
  if (IsType(camera_, Ids::Node::kPanoramicCamera)) {
    // A parallel projection needs a thin lens; the panoramic view keeps its
    // own angles whatever SketchUp's field of view is.
    if (orthographic) {
      if (thinlens_.isNull()) return changed;
      // Replaces the panoramic node by a thin lens. The flag set above is already true, so the new
      // node starts as orthographic.
      SetThinLens(thinlens_);
    } else {
      camera_->setPinValue(Ids::Pin::kFovX, fovx_, true);
      camera_->setPinValue(Ids::Pin::kFovY, fovy_, true);
    }
    return true;
  }
  if (IsType(camera_, Ids::Node::kThinLensCamera)) {
    if (changed) camera_->setPinValue(Ids::Pin::kOrthographic, orthographic_, true);
    if (orthographic) {
      scale_ = value;
    } else {
      fov_ = value;
    }
    UpdateFov();
    return true;
  }
  // No camera, or one of another kind: the flag is still kept for the next thin lens.
  return changed;
}

// Does nothing without a thin lens, so it can be called whatever the current camera is.
void CameraSetter::UpdateFov() {
  if (!IsType(camera_, Ids::Node::kThinLensCamera)) return;
  if (orthographic_) {
    camera_->setPinValue(Ids::Pin::kScaleOfView, TimesAspect(scale_), true);
  } else {
    camera_->setPinValue(Ids::Pin::kFov, FixFov(fov_), true);
  }
}

// The aspect ratio scales the tangent of the half angle, not the angle itself. For 35 degrees at
// 1920 x 1080, tan(17.5) is 0.315, times 1.778 gives 0.561, whose arctangent is 29.3 degrees, so
// the result is about 58.5. A square resolution gives back 35.
float CameraSetter::FixFov(float fov) {
  float half = TimesAspect(std::tan(fov * 0.5f * kPi / 180.0f));
  return 2.0f * (std::atan(half) * 180.0f / kPi);
}

float CameraSetter::GetRayEpsilon(ApiNode* renderTarget) {
  ApiNode* camera = renderTarget ? renderTarget->inputNode(Ids::Pin::kCamera) : nullptr;
  if (!camera) return -1.0f;
  float d = Distance(camera->getPinFloat3(Ids::Pin::kPosition), camera->getPinFloat3(Ids::Pin::kTarget));
  // Radians, about a right angle; used when the camera is neither of the two known kinds.
  float angle = 1.57f;
  if (camera->type() == Ids::Node::kThinLensCamera) angle = camera->getPinFloat(Ids::Pin::kFov) * kPi / 180.0f;
  if (camera->type() == Ids::Node::kPanoramicCamera) angle = camera->getPinFloat(Ids::Pin::kFovX) * kPi / 180.0f;
  // Grows with the distance and, more weakly, with the angle: 50 units at 58.5 degrees (1.02
  // radians) give about 5.05e-5. At 0.5 units the result would be 5.05e-7, which the lower bound
  // raises to 1e-6.
  float eps = d * std::sqrt(angle) * 1e-6f;
  // Written so that a NaN (a negative angle) ends at the lower bound.
  if (!(eps >= 1e-6f)) eps = 1e-6f;
  if (eps > 0.1f) eps = 0.1f;
  return eps;
}

}  // namespace Vorlux
