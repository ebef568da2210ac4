// libpng reports errors by long-jumping out of its calls, so everything
// between setjmp and the end of writing is plain C data: no C++ object with
// a destructor lives in that frame.
#include "renderer_png.h"

#include <png.h>

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace Vorlux {
namespace Render {
namespace {

// Moves 8-bit RGBA pictures to and from PNG through libpng, with an optional text note. ReadPng
// and WritePng own the file, the strings and the picture, while ReadRows and WriteRows hold the
// setjmp frames and see only raw pointers. An error inside libpng lands in a shared PngErrors
// buffer and jumps back to the row function, which frees libpng's state and returns 1. The outer
// function then closes the file and builds the error text.
struct PngErrors {
  char message[256];
};

// libpng requires that an error handler never return, so this jumps to the setjmp of the running
// row function. The message is copied first because it may not outlive the jump.
void OnPngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

// Warnings are dropped, so only errors end a read or write.
void OnPngWarning(png_structp, png_const_charp) {}

// 0 on success; else a message in `errors`.
int WriteRows(FILE* file, unsigned char const* rgba, png_uint_32 width, png_uint_32 height, char const* noteKey,
              char const* note, PngErrors* errors) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, &OnPngError, &OnPngWarning);
  if (!png) {
    std::snprintf(errors->message, sizeof errors->message, "libpng could not start");
    return 1;
  }
  png_infop info = png_create_info_struct(png);
  // Reached twice when libpng fails: setjmp first gives 0, then 1 after the jump from OnPngError.
  // The message is filled in below only if the handler has not already set one.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!errors->message[0]) std::snprintf(errors->message, sizeof errors->message, "libpng could not start");
    return 1;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A low zlib level trades file size for speed; the pixels are lossless at any level.
  png_set_compression_level(png, 3);
  png_text text{};
  if (noteKey && note && *note) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>(noteKey);
    text.text = const_cast<png_charp>(note);
    // Has to come before png_write_info, which puts the text ahead of the pixels.
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

namespace {

// 0 on success; else a message in `errors`. `rgba` is sized by the caller
// from the header this reads first (`*width`, `*height`), through `grow`.
struct PngRead {
  // Set from the file's header before `grow` is called, and copied to the picture only after a
  // full read.
  png_uint_32 width = 0, height = 0;
  unsigned char* rgba = nullptr;  // width * height * 4, set by `grow`
  void* grown = nullptr;
  unsigned char* (*grow)(void* target, size_t bytes) = nullptr;
  char note[512] = {0};
};

int ReadRows(FILE* file, char const* noteKey, PngRead* out, PngErrors* errors) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, errors, &OnPngError, &OnPngWarning);
  if (!png) {
    std::snprintf(errors->message, sizeof errors->message, "libpng could not start");
    return 1;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!errors->message[0]) std::snprintf(errors->message, sizeof errors->message, "libpng could not start");
    return 1;
  }
  png_init_io(png, file);
  // A header beyond 16384 on either side fails in png_read_info, before any pixel memory is
  // requested.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  int depth = png_get_bit_depth(png, info), colour = png_get_color_type(png, info);
  if (depth != 8 || (colour != PNG_COLOR_TYPE_RGBA && colour != PNG_COLOR_TYPE_RGB) ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    std::snprintf(errors->message, sizeof errors->message, "not an 8-bit RGB or RGBA picture");
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
  }
  // Makes every decoded row four bytes a pixel, as the buffer assumes: 10, 20, 30 becomes 10, 20,
  // 30, 255.
  if (colour == PNG_COLOR_TYPE_RGB) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->rgba = out->grow(out->grown, size_t(out->width) * out->height * 4);
  if (!out->rgba) {
    std::snprintf(errors->message, sizeof errors->message, "picture too large");
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
  }
  // Row y starts at y * width * 4, so row 2 of a 100-pixel-wide picture starts at byte 800.
  for (png_uint_32 y = 0; y < out->height; ++y) png_read_row(png, out->rgba + size_t(y) * out->width * 4, nullptr);
  // Reading to the end into `info` also collects text chunks stored after the pixels. If several
  // match the key, the last one wins, cut to 511 characters.
  png_read_end(png, info);
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i)
    if (noteKey && texts[i].key && std::strcmp(texts[i].key, noteKey) == 0 && texts[i].text)
      std::snprintf(out->note, sizeof out->note, "%s", texts[i].text);
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

// Catches the failed allocation here so that no exception crosses ReadRows, which would skip
// freeing libpng's state; null becomes "picture too large".
unsigned char* GrowPicture(void* target, size_t bytes) {
  auto* picture = static_cast<ApiPicture*>(target);
  try {
    picture->rgba.assign(bytes, 0);
  } catch (std::bad_alloc const&) {
    return nullptr;
  }
  return picture->rgba.data();
}

}  // namespace

bool ReadPng(char const* path, ApiPicture& picture, char const* noteKey, std::string& note, std::string& error) {
  picture = ApiPicture();
  note.clear();
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  PngErrors errors{};
  PngRead read;
  read.grown = &picture;
  read.grow = &GrowPicture;
  int failed = ReadRows(file, noteKey, &read, &errors);
  std::fclose(file);
  if (failed) {
    // Drops rows decoded before the failure, so a failed read leaves an empty picture.
    picture = ApiPicture();
    error = std::string("cannot read ") + path + ": " + errors.message;
    return false;
  }
  picture.width = read.width;
  picture.height = read.height;
  note = read.note;
  return true;
}

bool WritePng(ApiPicture const& picture, char const* path, std::string& error, char const* noteKey,
              std::string const& note, int openFile) {
  if (!path || !*path) {
    error = "no file name for the picture";
    return false;
  }
  // WriteRows trusts the buffer's size, so it must match exactly: 2 x 3 pixels need 24 bytes.
  if (picture.width == 0 || picture.height == 0 || picture.rgba.size() != size_t(picture.width) * picture.height * 4) {
    error = "no picture to write";
    return false;
  }
  FILE* file = openFile >= 0 ? ::fdopen(openFile, "wb") : std::fopen(path, "wb");
  if (!file) {
    error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    // A failed fdopen leaves the descriptor open; once it succeeds, fclose closes it.
    if (openFile >= 0) ::close(openFile);
    return false;
  }
  PngErrors errors{};
  int failed = WriteRows(file, picture.rgba.data(), picture.width, picture.height, noteKey, note.c_str(), &errors);
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here. An
  // earlier libpng message is kept.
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
