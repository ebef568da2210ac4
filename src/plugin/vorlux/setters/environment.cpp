#include "vorlux/setters/environment.h"

#include <glog/logging.h>

#include <cmath>

#include "utils/document_reader.h"
#include "utils/engine_ids.h"
#include "utils/files.h"
#include "vorlux/environment_watcher.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

constexpr Vec3<float> kSkyColor{0.25f, 0.58f, 1.0f};
constexpr Vec3<float> kSunsetColor{0.79f, 0.38f, 0.17f};

ApiNode* environment_ = nullptr;
bool use_sun_ = false;
std::string texture_path_;
Vec3<float> sky_color_ = kSkyColor;
Vec3<float> sunset_color_ = kSunsetColor;

// Every value of the daylight part of a document, read before anything is
// written so that a member of the wrong kind changes nothing.
struct Daylight {
  int type;
  float latitude, longitude;
  int month, day;
  float hour;
  int gmt_offset;
  float turbidity, power, north_offset, sun_size;
  Vec3<float> sky_color, sunset_color;
};

struct Texture {
  std::string path;
  bool use_sun;
  float power, rot_x, rot_y, gamma, scale;
};

struct Color {
  bool use_sun;
  Vec3<float> color;
  float gamma;
};

void ReadDaylight(DocumentReader& r, Daylight& day) {
  day.type = r.Int("type", 0);
  day.latitude = r.Float("latitude", 40);
  day.longitude = r.Float("longitude", -105);
  day.month = r.Int("month", 11);
  day.day = r.Int("day", 8);
  day.hour = r.Float("hour", 13.5f);
  day.gmt_offset = r.Int("gmtoffset", -7);
  day.turbidity = r.Float("turbidity", 2.4f);
  day.power = r.Float("power", 0.96f);
  day.north_offset = r.Float("northoffset", 0);
  day.sun_size = r.Float("sun_size", 0);
  // Components the document leaves out keep the stored colour.
  day.sky_color = r.Vector("sky_color", sky_color_);
  day.sunset_color = r.Vector("sunset_color", sunset_color_);
}

bool Rejected(DocumentReader const& r) {
  if (r.ok()) return false;
  LOG(ERROR) << "Skipped environment document: " << r.error();
  return true;
}

bool IsType(ApiNode* node, NodeType type) { return node && node->type() == type; }

// The environment node of `type` on the render target, made when the pin
// holds none or one of another kind.
ApiNode* EnvironmentOfType(ApiNode* found, NodeType type) {
  if (IsType(found, type)) return found;
  ApiNode* target = VorluxManager::RenderTarget();
  return target ? target->createInternal(Ids::Pin::kEnvironment, type, true, true) : nullptr;
}

bool ApplyDaylight(Daylight const& day) {
  // These writes are the document's, not an edit in the engine window.
  EnvironmentWatchPause pause;
  ApiNode* target = VorluxManager::RenderTarget();
  if (!target) return false;
  environment_ = EnvironmentOfType(target->inputNode(Ids::Pin::kEnvironment), Ids::Node::kDaylightEnvironment);
  if (!environment_) return false;
  environment_->setPinValue(Ids::Pin::kImportanceSampling, true, true);
  sky_color_ = day.sky_color;
  sunset_color_ = day.sunset_color;

  // The sun direction node carries the place, the date and the time.
  if (ApiNode* sun = environment_->inputNode(Ids::Pin::kSunDirection)) {
    sun->setPinValue(Ids::Pin::kLatitude, day.latitude, true);
    sun->setPinValue(Ids::Pin::kLongitude, day.longitude, true);
    sun->setPinValue(Ids::Pin::kMonth, static_cast<int32_t>(day.month), true);
    sun->setPinValue(Ids::Pin::kDay, static_cast<int32_t>(day.day), true);
    sun->setPinValue(Ids::Pin::kHour, day.hour, true);
    sun->setPinValue(Ids::Pin::kGmtOffset, static_cast<int32_t>(day.gmt_offset), true);
  }
  environment_->setPinValue(Ids::Pin::kModel, static_cast<int32_t>(1), true);
  environment_->setPinValue(Ids::Pin::kTurbidity, day.turbidity, true);
  environment_->setPinValue(Ids::Pin::kPower, day.power, true);
  environment_->setPinValue(Ids::Pin::kNorthOffset, day.north_offset, true);
  environment_->setPinValue(Ids::Pin::kSkyColor, sky_color_, true);
  environment_->setPinValue(Ids::Pin::kSunsetColor, sunset_color_, true);
  if (day.sun_size > 0) environment_->setPinValue(Ids::Pin::kSunSize, day.sun_size, true);

  // A plain daylight has no texture; a texture or colour lit by the sun
  // puts its own input there next.
  if (day.type == 0) environment_->connectTo(Ids::Pin::kTexture, nullptr, true, false);
  return true;
}

// The environment for a texture or colour document: the daylight when the
// document asks for the sun (and has one), else a texture environment.
// `plain` is the node the render target's pin 43 is looked up with.
ApiNode* LitEnvironment(bool use_sun, bool has_daylight, Daylight const& day, ApiNode* plain) {
  if (use_sun) {
    if (has_daylight) ApplyDaylight(day);
    return environment_;
  }
  environment_ = EnvironmentOfType(plain, Ids::Node::kTextureEnvironment);
  if (environment_) environment_->setPinValue(Ids::Pin::kImportanceSampling, true, true);
  return environment_;
}

// Scale then offset, as the front end's texture controls mean them. A scale
// of 0 (also what a missing "texScale" reads as) would make the matrix
// infinite; the image then keeps its natural size. So it does for any scale
// whose matrix would not be finite (1e-39, 1e39).
Matrix<float> TextureTransform(Texture const& tex) {
  float s = static_cast<float>(1.0 / static_cast<double>(tex.scale));
  float dx = tex.rot_x / s, dy = tex.rot_y / s;
  if (tex.scale == 0 || !std::isfinite(s) || !std::isfinite(dx) || !std::isfinite(dy)) {
    s = 1.0f;
    dx = tex.rot_x;
    dy = tex.rot_y;
  }
  Matrix<float> scale{{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, 1, 0}}};
  Matrix<float> m = gIdentityMatrixF * scale;
  m[0][3] += dx;
  m[1][3] += dy;
  return m;
}

}  // namespace

void EnvironmentSetter::Init() { SetDefaults(); }

bool EnvironmentSetter::SetDefaults() {
  sky_color_ = kSkyColor;
  sunset_color_ = kSunsetColor;

  Json::Value day(Json::objectValue);
  day["type"] = 0;
  day["latitude"] = 50.7667;
  day["longitude"] = 4.4667;
  day["day"] = 1;
  day["month"] = 3;
  day["gmtoffset"] = 0;
  day["hour"] = 14;
  day["turbidity"] = 2.4;
  day["power"] = 1;
  day["northoffset"] = 0;
  day["sun_size"] = 1;
  day["sundir"]["x"] = 0;
  day["sundir"]["y"] = 1;
  day["sundir"]["z"] = 0;
  day["sky_color"]["x"] = 0.25;
  day["sky_color"]["y"] = 0.58;
  day["sky_color"]["z"] = 1;
  day["sunset_color"]["x"] = 0.79;
  day["sunset_color"]["y"] = 0.38;
  day["sunset_color"]["z"] = 0.17;
  return SetDayLight(day);
}

bool EnvironmentSetter::Set(std::string const& json) {
  Json::Value document;
  return ParseSetterDocument(json, document) && SetDocument(document);
}

bool EnvironmentSetter::SetDocument(Json::Value const& document) {
  DocumentReader r(document);
  int type = r.Int("type", 0);
  if (Rejected(r)) return false;
  switch (type) {
    case 0: return SetDayLight(document);
    case 1: return SetTexture(document);
    case 2: return SetColor(document);
    default: LOG(ERROR) << "Error: Undefined Environment Type " << type; return false;
  }
}

bool EnvironmentSetter::SetDayLight(Json::Value const& document) {
  DocumentReader r(document);
  if (Rejected(r) || !r.Has("sundir")) return false;
  Daylight day;
  ReadDaylight(r, day);
  if (Rejected(r)) return false;
  return ApplyDaylight(day);
}

bool EnvironmentSetter::SetTexture(Json::Value const& document) {
  DocumentReader r(document);
  Texture tex;
  tex.path = r.Text("texPath", "");
  tex.use_sun = r.Bool("useSun", false);
  tex.power = r.Float("texPower", 0);
  tex.rot_x = r.Float("texRotX", 0);
  tex.rot_y = r.Float("texRotY", 0);
  tex.gamma = r.Float("texGamma", 0);
  tex.scale = r.Float("texScale", 0);
  bool has_daylight = tex.use_sun && r.Has("sundir");
  Daylight day{};
  if (has_daylight) ReadDaylight(r, day);
  if (Rejected(r) || tex.path.empty()) return false;

  use_sun_ = tex.use_sun;
  ApiNode* target = VorluxManager::RenderTarget();
  if (!target) return false;
  ApiNode* environment = LitEnvironment(use_sun_, has_daylight, day, target->connectedNode(Ids::Pin::kEnvironment));
  if (!environment) return false;

  std::string path = tex.path;
  if (!Strings::FileExists(path)) path = Strings::TryToFindResource(path);

  // The same file on an image node that is still there is not reloaded.
  ApiNode* image = environment->connectedNode(Ids::Pin::kTexture);
  if (path != texture_path_ || !IsType(image, Ids::Node::kImageTexture)) {
    image = environment->createInternal(Ids::Pin::kTexture, Ids::Node::kImageTexture, true, true);
    if (!image) return false;
    image->set(Ids::Attr::kFileName, path.c_str(), false);
    image->set(Ids::Attr::kReload, false, true);
    texture_path_ = path;
  }

  image->setPinValue(Ids::Pin::kPower, tex.power, true);
  image->setPinValue(Ids::Pin::kGamma, tex.gamma, true);
  image->setPinValue(Ids::Pin::kInvert, false, true);
  image->setPinValue(Ids::Pin::kTransform, TextureTransform(tex), true);
  return true;
}

bool EnvironmentSetter::SetColor(Json::Value const& document) {
  DocumentReader r(document);
  Color color;
  color.use_sun = r.Bool("useSun", false);
  color.color = r.Vector("color", {1, 1, 1});
  color.gamma = r.Float("colorGamma", 1);
  bool has_daylight = color.use_sun && r.Has("sundir");
  Daylight day{};
  if (has_daylight) ReadDaylight(r, day);
  if (Rejected(r)) return false;

  use_sun_ = color.use_sun;
  ApiNode* target = VorluxManager::RenderTarget();
  if (!target) return false;
  ApiNode* environment = LitEnvironment(use_sun_, has_daylight, day, target->inputNode(Ids::Pin::kEnvironment));
  if (!environment) return false;

  ApiNode* gamma = environment->connectedNode(Ids::Pin::kTexture);
  if (!IsType(gamma, Ids::Node::kColorCorrection))
    gamma = environment->createInternal(Ids::Pin::kTexture, Ids::Node::kColorCorrection, true, true);
  if (!gamma) return false;
  gamma->setPinValue(Ids::Pin::kGamma, color.gamma, true);

  ApiNode* value = gamma->connectedNode(Ids::Pin::kTexture);
  if (!IsType(value, Ids::Node::kRgbColor))
    value = gamma->createInternal(Ids::Pin::kTexture, Ids::Node::kRgbColor, true, true);
  if (!value) return false;
  value->set(Ids::Attr::kValue, color.color, true);
  return true;
}

void EnvironmentSetter::SetNode(ApiNode* node) { environment_ = node; }

}  // namespace Vorlux
