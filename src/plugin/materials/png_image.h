#pragma once
// Writes 8-bit RGBA images as PNG files (libpng).
#include <string>

namespace Vorlux {

class PngImage {
 public:
  // Writes the `width` x `height` RGBA image `pixels` (rows of width * 4
  // bytes, first row on top) to `path`. The file appears only complete: it
  // is written beside `path` and moved there on success, so a failure leaves
  // any earlier file at `path` as it was. False on any failure (no pixels,
  // a size libpng refuses, a folder that cannot be written, a libpng error).
  static bool save(unsigned char* pixels, int width, int height, std::string const& path);
};

}  // namespace Vorlux
