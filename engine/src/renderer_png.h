// PNG files of rendered pictures (libpng).
#pragma once

#include <string>

#include <vorlux/render_picture.h>

namespace Vorlux {
namespace Render {

// Writes 8-bit RGBA rows, top row first. False with `error` when the file
// cannot be written (the partial file is removed). A non-empty `note` goes
// into a text chunk under `noteKey`; without one the bytes are those of
// any other writer of the same pixels here. With `openFile` (a descriptor
// open for writing on `path`, which this closes) the file is written
// through it instead of being opened by name.
bool WritePng(ApiPicture const& picture, char const* path, std::string& error, char const* noteKey = nullptr,
              std::string const& note = std::string(), int openFile = -1);

// Reads an 8-bit RGB or RGBA PNG file written by WritePng (alpha 255 for
// RGB), and the text under `noteKey` (empty when it has none). False with
// `error` for a file that is not such a PNG.
bool ReadPng(char const* path, ApiPicture& picture, char const* noteKey, std::string& note, std::string& error);

}  // namespace Render
}  // namespace Vorlux
