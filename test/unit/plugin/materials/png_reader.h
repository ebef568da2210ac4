#pragma once
// Decodes a PNG file as it is stored (no transformations), for tests that
// check what the plug-in wrote.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct DecodedPng {
  bool ok = false;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace = 0;
  std::vector<unsigned char> pixels;  // rows one after another, top row first
  std::vector<std::string> chunks;    // chunk types in file order
};

namespace png_reader_detail {

// libpng jumps back here on errors: plain data only.
inline bool ReadRaw(FILE* file, DecodedPng* out, unsigned char** pixels, size_t* size) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->bit_depth = png_get_bit_depth(png, info);
  out->color_type = png_get_color_type(png, info);
  out->interlace = png_get_interlace_type(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  png_bytepp rows = png_get_rows(png, info);
  *size = row_bytes * out->height;
  *pixels = static_cast<unsigned char*>(std::malloc(*size ? *size : 1));
  for (png_uint_32 y = 0; y < out->height; ++y) std::memcpy(*pixels + y * row_bytes, rows[y], row_bytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace png_reader_detail

inline DecodedPng ReadPng(std::string const& path) {
  DecodedPng out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  unsigned char* pixels = nullptr;
  size_t size = 0;
  out.ok = png_reader_detail::ReadRaw(file, &out, &pixels, &size);
  if (pixels) out.pixels.assign(pixels, pixels + size);
  std::free(pixels);
  // The chunk list, straight from the bytes after the 8-byte signature.
  std::fseek(file, 8, SEEK_SET);
  unsigned char head[8];
  while (std::fread(head, 1, 8, file) == 8) {
    long const length = (long(head[0]) << 24) | (long(head[1]) << 16) | (long(head[2]) << 8) | long(head[3]);
    out.chunks.emplace_back(reinterpret_cast<char*>(head + 4), 4);
    if (std::fseek(file, length + 4, SEEK_CUR) != 0) break;
  }
  std::fclose(file);
  return out;
}
