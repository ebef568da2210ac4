// libpng reports errors by long-jumping out of its calls, so everything
// between setjmp and the end of writing is plain C data: no C++ object with
// a destructor lives in that frame.
#include "renderer_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace Vorlux {
namespace Render {
namespace {

// Writes a picture to disk as an 8-bit RGBA PNG, in two layers. WritePng checks the path and the
// pixel buffer, then opens, closes and, on failure, removes the file; WriteRows only drives libpng
// on the open handle. An error inside libpng jumps back into WriteRows, and both layers leave
// their text in one PngErrors, which WritePng turns into the caller's error string.
struct PngErrors {
  char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// 0 on success; else a message in `errors`.
int WriteRows(FILE* file, unsigned char const* rgba, png_uint_32 width, png_uint_32 height, PngErrors* errors) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, &OnPngError, &OnPngWarning);
  if (!png) {
    std::snprintf(errors->message, sizeof errors->message, "libpng could not start");
    return 1;
  }
  png_infop info = png_create_info_struct(png);
  // Neither `png` nor `info` changes after setjmp, so both still hold good values when an error
  // jumps back here to free them.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Keeps the text OnPngError stored; an empty message means the info struct failed without one.
    if (!errors->message[0]) std::snprintf(errors->message, sizeof errors->message, "libpng could not start");
    return 1;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

bool WritePng(ApiPicture const& picture, char const* path, std::string& error) {
  if (!path || !*path) {
    error = "no file name for the picture";
    return false;
  }
  // WriteRows trusts this size: a 2 x 2 picture must hold exactly 16 bytes, or rows would be read
  // past the end.
  if (picture.width == 0 || picture.height == 0 || picture.rgba.size() != size_t(picture.width) * picture.height * 4) {
    error = "no picture to write";
    return false;
  }
  FILE* file = std::fopen(path, "wb");
  if (!file) {
    error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    return false;
  }
  PngErrors errors{};
  int failed = WriteRows(file, picture.rgba.data(), picture.width, picture.height, &errors);
  // Closing flushes buffered bytes, so a full disk may only show here; an earlier libpng message
  // is kept.
  if (std::fclose(file) != 0 && !failed) {
    failed = 1;
    std::snprintf(errors.message, sizeof errors.message, "%s", std::strerror(errno));
  }
  if (failed) {
    std::remove(path);
    error = std::string("cannot write ") + path + ": " + errors.message;
    return false;
  }
  return true;
}

}  // namespace Render
}  // namespace Vorlux
