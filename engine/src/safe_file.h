#pragma once
// Reading files a scene, a package or a mesh names. Those names come from
// outside (a user's model, a downloaded scene), so a name may point at a
// named pipe, which blocks an ordinary open until a writer comes, or at a
// device such as /dev/zero, which never ends. Every file the engine reads
// goes through here: it is opened so that the open cannot block, checked on
// the open descriptor (no window for a swap between check and open), and
// accepted only as a regular file of a bounded size. Anything else fails
// the way a missing file does.
#include <cstdint>
#include <string>

namespace Vorlux {
namespace SafeFile {

// Sizes past which a file is refused, by what it holds.
constexpr uint64_t kMaxSceneText = uint64_t(256) << 20;    // .vxs scene text
constexpr uint64_t kMaxMeshFile = uint64_t(1) << 30;       // an OBJ of tens of millions of faces
constexpr uint64_t kMaxMaterialFile = uint64_t(64) << 20;  // .mtl beside an OBJ
constexpr uint64_t kMaxPackage = uint64_t(1) << 30;        // .vxpk archive on disk
constexpr uint64_t kMaxPackedFile = uint64_t(1) << 30;     // a file packed into a package

// A descriptor open for reading on a regular file of at most `maxBytes`
// (its size in `size`), or -1 with `error` set. The caller closes it.
int OpenRegular(std::string const& path, uint64_t maxBytes, std::string& error, uint64_t* size = nullptr);

// The whole file, under the same conditions. False with `error` set and
// `out` empty otherwise (also when the file grows past the bound while it
// is read).
bool ReadRegular(std::string const& path, uint64_t maxBytes, std::string& out, std::string& error);

// Writing: a file is made under a fresh name beside its target, exclusively
// and never through a link, and renamed over the target only once it is
// whole, so a failed write leaves any older file as it was.
// The descriptor of that fresh file (its name in `temp`), or -1 with errno
// set.
int CreateBeside(std::string const& path, std::string& temp);
// Renames `temp` over `path`; on failure removes `temp` and keeps errno.
bool ReplaceWith(std::string const& temp, std::string const& path);

}  // namespace SafeFile
}  // namespace Vorlux
