#pragma once
// What the last scene import or export that failed said, for tests and the
// probe (the API itself only answers true or false).
#include <string>

namespace Vorlux {
namespace SceneIo {

// Empty after a successful import.
std::string const& LastError();

}  // namespace SceneIo
}  // namespace Vorlux
