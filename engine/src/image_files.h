#pragma once
// What the stand-in knows of an image file without decoding it: a stable
// number from its bytes. The renderer and the material previews colour an
// image by it, so a scene shows the same wherever its files lie.
#include <cstdint>
#include <string>

namespace Vorlux {
namespace ImageFiles {

// FNV-1a of the file's bytes when `path` names a readable regular file (of
// at most 256 MiB), else of the path text itself. Files are read once and
// read again only when their size, time or identity changes.
uint32_t ContentHash(std::string const& path);

}  // namespace ImageFiles
}  // namespace Vorlux
