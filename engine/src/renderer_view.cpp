// What the camera and environment nodes of a render target say, in the
// terms the tracer uses: a camera with its kind and lens, and an
// environment's sky, ground and sun.
#include <vorlux/item.h>
#include "material_preview.h"
#include "renderer_readers.h"

namespace Vorlux {
namespace Render {
namespace {

constexpr NodeType kThinLens = 13, kPanoramic = 62;
constexpr NodeType kDaylight = 14, kTextureEnvironment = 37;
constexpr NodeType kColourCorrection = 51, kTextureLayer = 80;
constexpr PinId kTexturePin = 240, kPowerPin = 138, kSunDirectionPin = 231, kNorthOffsetPin = 120, kSkyColourPin = 217,
                kSunsetColourPin = 232, kGroundColourPin = 331, kStrengthPin = 411;
constexpr AttributeId kFilePath = 34, kValue = 185;

Vec3<float> Normalized(Vec3<float> v, Vec3<float> fallback) {
  float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(len > 0) || !std::isfinite(len)) return fallback;
  return {v.x / len, v.y / len, v.z / len};
}

// The colour a texture pin shows: a colour or value node's value, an
// image's stand-in colour, through colour corrections and layers.
Rgb TextureColour(ApiNode const* node, PinId pin, int depth = 0) {
  ApiNode const* in = node->inputNode(pin);
  if (!in || depth > 8) return FromVec(node->getPinFloat3(pin));
  if (in->hasAttr(kFilePath)) {
    float rgb[3];
    Preview::PathColour(in->getString(kFilePath), rgb);
    float power = in->hasPin(kPowerPin) ? in->getPinFloat(kPowerPin) : 1;
    return Scale({rgb[0], rgb[1], rgb[2]}, power);
  }
  if (in->type() == kColourCorrection) return TextureColour(in, kTexturePin, depth + 1);
  if (in->type() == kTextureLayer)
    return Scale(TextureColour(in, kTexturePin, depth + 1), in->getPinFloat(kStrengthPin));
  if (in->hasAttr(kValue)) return FromVec(in->getFloat3(kValue));
  return FromVec(node->getPinFloat3(pin));
}

// Light of the sun relative to the sky: a face square to the sun gets this
// many times the power of the daylight.
constexpr float kSunStrength = 1.2f;

}  // namespace

EnvironmentLook ReadEnvironment(ApiNode const* node) {
  EnvironmentLook e;
  if (!node) return e;
  float power = std::max(0.f, Finite(node->getPinFloat(kPowerPin), 1));
  if (node->type() == kDaylight) {
    Rgb sky = FromVec(node->getPinFloat3(kSkyColourPin));
    Rgb ground = FromVec(node->getPinFloat3(kGroundColourPin));
    // A texture or colour on the daylight replaces its sky; the sun stays.
    if (node->inputNode(kTexturePin)) sky = ground = TextureColour(node, kTexturePin);
    e.light.sky = Sanitize(Scale(sky, power));
    e.light.ground = Sanitize(Scale(ground, power));
    e.above = e.light.sky;
    e.below = e.light.ground;
    e.split = true;
    Vec3<float> d = Normalized(node->getPinFloat3(kSunDirectionPin), {0, 1, 0});
    // North offset: a fraction of a half turn about the vertical.
    float a = Finite(node->getPinFloat(kNorthOffsetPin), 0) * 3.14159265f;
    float ca = std::cos(a), sa = std::sin(a);
    d = {ca * d.x + sa * d.z, d.y, -sa * d.x + ca * d.z};
    if (d.y > 0) {
      // Warmer as the sun nears the horizon.
      Rgb sunset = Sanitize(FromVec(node->getPinFloat3(kSunsetColourPin)));
      float t = std::clamp(1 - d.y / 0.35f, 0.f, 1.f);
      Rgb tint{1 + t * (sunset.r - 1), 1 + t * (sunset.g - 1), 1 + t * (sunset.b - 1)};
      e.light.hasSun = true;
      e.light.sunDirection = d;
      e.light.sun = Sanitize(Scale(tint, kSunStrength * power));
    }
    return e;
  }
  if (node->type() == kTextureEnvironment) {
    Rgb c = Sanitize(Scale(TextureColour(node, kTexturePin), power));
    e.light.sky = e.light.ground = e.above = e.below = c;
    return e;
  }
  return e;  // black, or a kind without light
}

Camera ReadCamera(ApiNode const* node) {
  Camera c;
  if (!node || (node->type() != kThinLens && node->type() != kPanoramic)) return c;
  c.position = node->getPinFloat3(133);
  c.target = node->getPinFloat3(235);
  c.up = node->getPinFloat3(248);
  c.nearClip = std::max(0.f, Finite(node->getPinFloat(116), 0));
  if (node->type() == kPanoramic) {
    c.kind = Camera::Panoramic;
    c.panoFovX = std::clamp(Finite(node->getPinFloat(54), 360), 1.f, 360.f);
    c.panoFovY = std::clamp(Finite(node->getPinFloat(55), 180), 1.f, 180.f);
    return c;
  }
  c.kind = node->getPinBool(127) ? Camera::Orthographic : Camera::Perspective;
  c.fovDegrees = std::clamp(Finite(node->getPinFloat(53), 39.6f), 0.0001f, 179.9f);
  c.orthoWidth = std::max(1e-6f, Finite(node->getPinFloat(209), 17.6f));
  Vec2<float> shift = node->getPinFloat2(95);
  c.lensShift = {Finite(shift.x, 0), Finite(shift.y, 0)};
  // The aperture is the lens radius in centimetres.
  c.apertureRadius = std::max(0.f, Finite(node->getPinFloat(8), 0)) / 100.f;
  c.autofocus = node->getPinBool(12);
  c.focalDepth = std::max(1e-4f, Finite(node->getPinFloat(51), 1.118f));
  return c;
}

}  // namespace Render
}  // namespace Vorlux
