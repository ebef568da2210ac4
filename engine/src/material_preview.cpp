/*
 * Draws a small picture of a material on the CPU, as a lit sphere or a flat swatch over a
 * checkerboard, and answers simpler questions about its colour and image. A node is first resolved
 * through a link, then the first base colour pin it has decides the look. Material reduces that to
 * one flat colour and an opacity, while BaseTexture collects what is needed to sample the image
 * itself. RenderMaterial uses both, so the flat colour remains when there is no image to sample.
 * Shading and averaging work on linear floats, and only the final write converts to bytes.
 */
#include "material_preview.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <vorlux/item.h>
#include "image_files.h"
#include "item_impl.h"
#include "texture_image.h"

namespace Vorlux {
namespace Preview {
namespace {

constexpr PinId kColourPins[] = {30, 145, 245};  // base colour, in the order materials have them
constexpr PinId kOpacityPin = 125;
constexpr AttributeId kFilePath = 34;
constexpr int kSwatchType = 2;
constexpr NodeType kImageTexture = 34, kScaleTransform = 28;
constexpr PinId kPowerPin = 138, kGammaPin = 57, kUvTransformPin = 243, kScalePin = 410;
constexpr float kPi = 3.14159265358979f;

struct Rgb {
  float r, g, b;
};

// An image texture has no single colour: its file's bytes pick a stable
// one, so two materials with different images look different and the same
// image looks the same wherever it lies (a package unpacks it elsewhere).
// A name that is no readable file picks one by its text.
Rgb ColourOfPath(std::string const& path) {
  uint32_t h = ImageFiles::ContentHash(path);
  // Maps one byte of the hash to 0.2 to 0.9, so no channel is black or fully bright: 0 gives 0.2
  // and 255 gives 0.9.
  auto channel = [](uint32_t bits) { return 0.2f + 0.7f * static_cast<float>(bits & 0xff) / 255.0f; };
  return {channel(h), channel(h >> 8), channel(h >> 16)};
}

// Infinities become 0 just as NaN does, so positive infinity does not end up as 1.
float Clamp01(float v) { return std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.0f; }

// A link node stands for the material on its first pin.
ApiNode const* Linked(ApiNode const* node) {
  // With nothing on its first pin the link node itself is returned, so callers get a usable node
  // whenever they pass one.
  if (node->info() && node->info()->mIsLinker && node->pinCount() > 0) {
    if (ApiNode const* target = node->inputNodeIx(0)) return target;
  }
  return node;
}

// Both outputs get defaults first, mid grey and opaque, and keep them where the node lacks the
// pins. An image on the opacity pin also leaves the opacity at 1.
void Material(ApiNode const* node, Rgb& colour, float& opacity) {
  colour = {0.7f, 0.7f, 0.7f};
  opacity = 1.0f;
  node = Linked(node);
  for (PinId pin : kColourPins) {
    if (!node->hasPin(pin)) continue;
    ApiNode const* input = node->inputNode(pin);
    if (input && input->hasAttr(kFilePath)) {
      colour = ColourOfPath(input->getString(kFilePath));
    } else {
      Vec3<float> c = node->getPinFloat3(pin);
      colour = {Clamp01(c.x), Clamp01(c.y), Clamp01(c.z)};
    }
    break;
  }
  if (node->hasPin(kOpacityPin)) {
    ApiNode const* input = node->inputNode(kOpacityPin);
    if (!(input && input->hasAttr(kFilePath))) opacity = Clamp01(node->getPinFloat(kOpacityPin));
  }
}

// Clamping first keeps the result within a byte; linear 0.5 becomes about 0.73 and is stored as
// 186.
unsigned char Encode(float linear) {
  float v = std::pow(Clamp01(linear), 1.0f / 2.2f);
  return static_cast<unsigned char>(std::lround(v * 255.0f));
}

}  // namespace

// True only when the first colour pin present is fed by an image texture with a path. On false,
// `out` may be partly written and should be ignored.
bool BaseTexture(ApiNode const* node, TextureLook& out) {
  if (!detail::LiveNode(node)) return false;
  node = Linked(node);
  for (PinId pin : kColourPins) {
    if (!node->hasPin(pin)) continue;
    ApiNode const* image = node->inputNode(pin);
    if (!image || image->type() != kImageTexture) return false;
    out.path = image->getString(kFilePath);
    if (out.path.empty()) return false;
    out.power = image->getPinFloat(kPowerPin);
    out.gamma = image->getPinFloat(kGammaPin);
    out.uv = gIdentityMatrixF;
    if (ApiNode const* transform = image->inputNode(kUvTransformPin)) {
      if (transform->type() == kScaleTransform) {
        Vec3<float> k = transform->getPinFloat3(kScalePin);
        // A scale node holds three factors, which go on the diagonal of the identity set above.
        out.uv.m[0][0] = k.x, out.uv.m[1][1] = k.y, out.uv.m[2][2] = k.z;
      } else {
        out.uv = image->getPinMatrix(kUvTransformPin);
      }
    }
    // One entry that is not finite discards the whole transform, not just that entry.
    for (auto const& row : out.uv.m)
      for (float v : row)
        if (!std::isfinite(v)) out.uv = gIdentityMatrixF;
    if (!std::isfinite(out.power) || out.power < 0) out.power = 1;
    return true;
  }
  return false;
}

// The node must be live, since it is used here without the check BaseTexture makes.
void BaseColour(ApiNode const* node, float rgb[3], float& opacity) {
  Rgb c;
  Material(node, c, opacity);
  rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
}

void PathColour(std::string const& path, float rgb[3]) {
  Rgb c = ColourOfPath(path);
  rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
}

bool RenderMaterial(ApiNode const* node, uint32_t width, uint32_t height, uint32_t samples, float zoom,
                    int32_t previewType, unsigned char* rgba) {
  // `rgba` must hold width * height * 4 bytes, filled row by row from the top.
  if (!detail::LiveNode(node) || !rgba || width == 0 || height == 0) return false;
  Rgb colour;
  float opacity;
  Material(node, colour, opacity);
  // An image shows on the sphere as a globe map (u around, v up), on the
  // swatch across it once, through the image's UV transform.
  TextureLook look;
  std::shared_ptr<Render::TextureImage const> image;
  if (BaseTexture(node, look)) {
    std::string error;
    image = Render::LoadTextureImage(look.path, look.gamma, error);
  }
  auto albedo = [&](float u, float v) {
    if (!image) return colour;
    // The point lies at w = 0, so the third column drops out and the fourth is the offset.
    float tu = look.uv.m[0][0] * u + look.uv.m[0][1] * v + look.uv.m[0][3];
    float tv = look.uv.m[1][0] * u + look.uv.m[1][1] * v + look.uv.m[1][3];
    float c[3];
    image->Sample(tu, tv, c);
    return Rgb{c[0] * look.power, c[1] * look.power, c[2] * look.power};
  };

  // Subsamples per pixel side, from 1 to 4: 100 samples give 10 / 5 = 2, so 4 points per pixel.
  int ss = std::clamp(static_cast<int>(std::lround(std::sqrt(static_cast<double>(samples)) / 5.0)), 1, 4);
  float z = std::isfinite(zoom) && zoom > 0.0f ? std::min(zoom, 4.0f) : 1.0f;
  float cx = 0.5f * width, cy = 0.5f * height;
  float radius = 0.45f * std::min(width, height) * z;
  // Light from the upper left, in front; view along -z.
  float lx = -0.45f, ly = 0.55f, lz = 0.70f;
  float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  lx /= ll, ly /= ll, lz /= ll;
  float hx = lx, hy = ly, hz = lz + 1.0f;  // half vector with the view direction
  float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  hx /= hl, hy /= hl, hz /= hl;

  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0;
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          float px = x + (sx + 0.5f) / ss, py = y + (sy + 0.5f) / ss;
          // Checkerboard of 16-pixel cells behind the material.
          bool dark = ((static_cast<uint32_t>(px) / 16) + (static_cast<uint32_t>(py) / 16)) % 2 == 0;
          float bg = dark ? 0.18f : 0.32f;
          float shade = 0.0f, specular = 0.0f, cover = 0.0f;
          Rgb base = colour;
          if (previewType == kSwatchType) {
            shade = 0.85f;
            cover = 1.0f;
            // Pixel rows run downwards but v runs up, hence the flip.
            if (image) base = albedo(px / width, 1 - py / height);
          } else {
            float nx = (px - cx) / radius, ny = (cy - py) / radius;
            float d2 = nx * nx + ny * ny;
            // Inside the disc the root below has no negative argument; outside it, cover stays 0
            // and only the background shows.
            if (d2 <= 1.0f) {
              float nz = std::sqrt(1.0f - d2);
              shade = 0.12f + 0.88f * std::max(0.0f, nx * lx + ny * ly + nz * lz);
              specular = 0.3f * std::pow(std::max(0.0f, nx * hx + ny * hy + nz * hz), 40.0f);
              cover = 1.0f;
              // The visible half spans u from 0.25 to 0.75, with the centre at 0.5, and v from 0
              // to 1.
              if (image)
                base = albedo(0.5f + std::atan2(nx, nz) / (2 * kPi), 0.5f + std::asin(std::min(1.0f, ny)) / kPi);
            }
          }
          float a = cover * opacity;
          r += a * (base.r * shade + specular) + (1 - a) * bg;
          g += a * (base.g * shade + specular) + (1 - a) * bg;
          b += a * (base.b * shade + specular) + (1 - a) * bg;
        }
      }
      float n = static_cast<float>(ss * ss);
      // Widening before the multiplication keeps the offset of a large picture from wrapping at 32
      // bits.
      unsigned char* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = Encode(r / n);
      p[1] = Encode(g / n);
      p[2] = Encode(b / n);
      // The background is already blended in, so the pixel is written opaque.
      p[3] = 255;
    }
  }
  return true;
}

}  // namespace Preview
}  // namespace Vorlux
