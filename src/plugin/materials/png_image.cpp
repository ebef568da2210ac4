#include "materials/png_image.h"

#include <png.h>

#include <cstring>
#include <new>

#include <glog/logging.h>

#include "utils/own_files.h"

namespace Vorlux {
namespace {

// libpng's output: the encoded file grows in memory and is written in one
// piece, so the file appears only whole.
struct PngBytes {
  std::string bytes;
  bool out_of_memory = false;
};

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PngBytes*>(png_get_io_ptr(png));
  try {
    out->bytes.append(reinterpret_cast<char const*>(data), length);
  } catch (std::bad_alloc const&) {
    out->out_of_memory = true;
  }
  // Outside the handler: png_error jumps back into WritePng.
  if (out->out_of_memory) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

// libpng reports errors by longjmp back into this function, so it holds no
// object with a destructor: only plain pointers that the error path frees.
bool WritePng(unsigned char const* pixels, int width, int height, PngBytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // volatile: modified after setjmp and read after the jump back.
  png_bytepp volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    if (rows) {
      for (int y = 0; y < height; ++y) png_free(png, rows[y]);
      png_free(png, rows);
    }
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  // Zeroed so that the error path frees only what was allocated.
  rows = static_cast<png_bytepp>(png_calloc(png, sizeof(png_bytep) * static_cast<size_t>(height)));
  for (int y = 0; y < height; ++y) {
    rows[y] = static_cast<png_bytep>(png_malloc(png, row_bytes));
    std::memcpy(rows[y], pixels + static_cast<size_t>(y) * row_bytes, row_bytes);
  }
  png_set_write_fn(png, out, &AppendPngBytes, &FlushNothing);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  for (int y = 0; y < height; ++y) png_free(png, rows[y]);
  png_free(png, rows);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool PngImage::save(unsigned char* pixels, int width, int height, std::string const& path) {
  if (!pixels || width <= 0 || height <= 0) return false;
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  PngBytes out;
  if (!WritePng(pixels, width, height, &out)) {
    LOG(ERROR) << "Failed to write PNG file " << path;
    return false;
  }
  // SaveFileContent logs its own failure.
  return Strings::SaveFileContent(path, out.bytes);
}

}  // namespace Vorlux
