#pragma once
// Which files count as images: the extensions the open panel offers for a
// texture, and the bytes each of those formats begins with. A texture file
// goes into a model only when both agree, so a material from a stranger
// that names some other file of the user's cannot carry it off.
#include <string>

namespace Vorlux {
namespace ImageFiles {

// The open panel's texture extensions, ';'-separated, lower case.
char const* Extensions();

// True when `name` ends in one of those extensions (any case) and, for a
// format that has a signature, `content` begins with it (TGA, which has
// none, by the two header bytes it allows). PICT, camera raw, CUT and IES
// carry nothing to check and pass by their name.
bool IsImage(std::string const& name, std::string const& content);

}  // namespace ImageFiles
}  // namespace Vorlux
