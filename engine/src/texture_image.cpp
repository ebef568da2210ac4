// JPEG (libjpeg) and PNG (libpng) decoding from memory. Both libraries
// report errors by long-jumping out of their calls, so the frames that call
// setjmp hold only plain C data; the decoded rows go into a buffer the
// caller owns.
#include "texture_image.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "safe_file.h"

namespace Vorlux {
namespace Render {
namespace {

constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
constexpr uint64_t kMaxImageFile = uint64_t(256) << 20;

bool SizeAllowed(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegErrors {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Step 1: the size. Step 2 (rgb not null): the pixels, 3 bytes each.
// 0 on success.
int DecodeJpeg(unsigned char const* data, size_t size, uint32_t* width, uint32_t* height, unsigned char* rgb,
               char* message) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = &OnJpegError;
  errors.mgr.emit_message = &OnJpegMessage;
  errors.message[0] = 0;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, 256, "%s", errors.message[0] ? errors.message : "JPEG error");
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  if (!rgb) {
    *width = info.image_width;
    *height = info.image_height;
    jpeg_destroy_decompress(&info);
    return 0;
  }
  jpeg_start_decompress(&info);
  if (info.output_width != *width || info.output_height != *height || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, 256, "JPEG layout changed while decoding");
    return 1;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb + size_t(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

// ---- PNG ------------------------------------------------------------------

struct PngSource {
  unsigned char const* data;
  size_t size, at;
  char message[256];
};

void OnPngError(png_structp png, png_const_charp text) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", text ? text : "PNG error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->size - source->at) png_error(png, "PNG data ends early");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

// As DecodeJpeg: the size first, then (rgb not null) the pixels as RGB.
int DecodePng(unsigned char const* data, size_t size, uint32_t* width, uint32_t* height, unsigned char* rgb,
              char* message) {
  PngSource source{data, size, 0, {0}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, &OnPngError, &OnPngWarning);
  if (!png) {
    std::snprintf(message, 256, "libpng could not start");
    return 1;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::snprintf(message, 256, "%s", source.message[0] ? source.message : "PNG error");
    return 1;
  }
  png_set_read_fn(png, &source, &ReadPngBytes);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (!rgb) {
    *width = w;
    *height = h;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  // Every layout to 8-bit RGB: palettes expanded, grey to colour, alpha
  // dropped (opacity comes from the material's opacity pin).
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  int const passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (w != *width || h != *height || png_get_rowbytes(png, info) != size_t(w) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::snprintf(message, 256, "PNG layout not understood");
    return 1;
  }
  for (int pass = passes; pass > 0; --pass)
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, rgb + size_t(y) * w * 3, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

float Wrap(float t) {
  if (!std::isfinite(t)) return 0;
  return t - std::floor(t);
}

}  // namespace

void TextureImage::Sample(float u, float v, float out[3]) const {
  // Texel centres sit at (i + 0.5) / width; v counts up from the bottom row.
  float x = Wrap(u) * width - 0.5f, y = (1 - Wrap(v)) * height - 0.5f;
  float fx = std::floor(x), fy = std::floor(y);
  float ax = x - fx, ay = y - fy;
  auto wrapIndex = [](int64_t i, uint32_t n) { return uint32_t(((i % n) + n) % n); };
  uint32_t x0 = wrapIndex(int64_t(fx), width), x1 = wrapIndex(int64_t(fx) + 1, width);
  uint32_t y0 = wrapIndex(int64_t(fy), height), y1 = wrapIndex(int64_t(fy) + 1, height);
  float const* p00 = &rgb[(size_t(y0) * width + x0) * 3];
  float const* p10 = &rgb[(size_t(y0) * width + x1) * 3];
  float const* p01 = &rgb[(size_t(y1) * width + x0) * 3];
  float const* p11 = &rgb[(size_t(y1) * width + x1) * 3];
  for (int c = 0; c < 3; ++c) {
    float top = p00[c] + (p10[c] - p00[c]) * ax, bottom = p01[c] + (p11[c] - p01[c]) * ax;
    out[c] = top + (bottom - top) * ay;
  }
}

std::shared_ptr<TextureImage const> LoadTextureImage(std::string const& path, float gamma, std::string& error) {
  std::string bytes;
  if (!SafeFile::ReadRegular(path, kMaxImageFile, bytes, error)) return nullptr;
  auto const* data = reinterpret_cast<unsigned char const*>(bytes.data());
  bool const jpeg = bytes.size() > 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
  bool const png = bytes.size() > 8 && png_sig_cmp(data, 0, 8) == 0;
  if (!jpeg && !png) {
    error = path + ": neither a JPEG nor a PNG image";
    return nullptr;
  }
  auto decode = jpeg ? &DecodeJpeg : &DecodePng;
  char message[256] = {0};
  uint32_t w = 0, h = 0;
  if (decode(data, bytes.size(), &w, &h, nullptr, message) != 0) {
    error = path + ": " + message;
    return nullptr;
  }
  if (!SizeAllowed(w, h)) {
    error = path + ": image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is beyond the limits";
    return nullptr;
  }
  std::vector<unsigned char> rgb8(size_t(w) * h * 3);
  if (decode(data, bytes.size(), &w, &h, rgb8.data(), message) != 0) {
    error = path + ": " + message;
    return nullptr;
  }
  float g = std::isfinite(gamma) && gamma > 0 ? gamma : 2.2f;
  float table[256];
  for (int i = 0; i < 256; ++i) table[i] = std::pow(i / 255.0f, g);
  auto image = std::make_shared<TextureImage>();
  image->width = w;
  image->height = h;
  image->rgb.resize(rgb8.size());
  std::transform(rgb8.begin(), rgb8.end(), image->rgb.begin(), [&](unsigned char c) { return table[c]; });
  return image;
}

TextureImage const* TextureCache::Get(std::string const& path, float gamma) {
  auto key = std::make_pair(path, gamma);
  auto found = images_.find(key);
  if (found == images_.end()) {
    std::string error;
    found = images_.emplace(key, LoadTextureImage(path, gamma, error)).first;
  }
  return found->second.get();
}

}  // namespace Render
}  // namespace Vorlux
