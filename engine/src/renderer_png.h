// PNG files of rendered pictures (libpng).
#pragma once

#include <string>

#include <vorlux/render_picture.h>

namespace Vorlux {
namespace Render {

// Writes 8-bit RGBA rows, top row first. False with `error` when the file
// cannot be written (the partial file is removed).
bool WritePng(ApiPicture const& picture, char const* path, std::string& error);

}  // namespace Render
}  // namespace Vorlux
