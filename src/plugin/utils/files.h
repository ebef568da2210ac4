#pragma once
// The plug-in's folder tree below the user's Documents folder and the small
// file-system operations the rest of the plug-in uses. Paths are byte
// strings with '/' as separator. Nothing here throws on a file-system error:
// every failure is a value (false, -1, an empty list, the input path).
//
// A path holding a NUL byte names no file: it is refused rather than cut
// short at the NUL by the system call.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "utils/own_files.h"  // SaveFileContent, RegisterFolderForCleanup

namespace Vorlux {
namespace Strings {

// --- Folders --------------------------------------------------------------

// $HOME when set and not empty, else the user database's home folder of the
// real user, else "".
std::string GetUserHome();
// HOME/Documents, no trailing '/'.
std::string GetMyDocumentsPath();
// HOME/Documents/Vorlux/SketchUp/temp/
std::string GetVorluxAssetsPath();
// HOME/Documents/Vorlux/SketchUp/Textures/ (the textures the user keeps)
std::string GetCustomTexturesPath();
// HOME/Documents/Vorlux/SketchUp/temp/previews/
std::string GetPreviewTexturesPath();
// HOME/Documents/Vorlux/SketchUp/temp/textures/ (working copies)
std::string GetWorkingTexturesPath();

// The folder from which the user last picked a missing file (no trailing
// '/'), "" until then. Read by OpenFileBrowser as its start folder.
std::string const& LastSuccessfulFolder();
void SetLastSuccessfulFolder(std::string const& folder);

// --- Path texts (no file-system access) -------------------------------------

// `folder` + '/' + `name`, without doubling a separator; an absolute `name`
// (leading '/' or '\') or an empty `folder` gives `name`, an empty `name`
// gives `folder`.
std::string MakePath(std::string const& folder, std::string const& name);
// (folder part with its separator, file part), cut after the last '/' or '\'.
std::pair<std::string, std::string> SplitPath(std::string const& path);
// The path without trailing '/' and without its last step: /a/b/c.png gives
// /a/b, /a/b/ gives /a, /x gives "", x gives x.
std::string FolderFromFile(std::string const& path);
// The file name's extension, lower case: the text after the last '.' of the
// part after the last '/' or '\'; "" when that part has no '.' (so "obj",
// "dir.d/readme" and "a/b." all have none).
std::string LowerExtension(std::string const& path);
// The part after the last ':', '/' or '\'.
std::string UnqualifyName(std::string const& name);
// Cuts a run of three or more leading '/' or '\' to its last two.
void CleanFilePath(std::string& path);
// The real absolute path of an existing file, else `path` unchanged.
std::string MakeCanonical(std::string const& path);

// --- File-system operations -------------------------------------------------

// True when `path` can be opened for reading (a readable folder counts).
bool FileExists(std::string const& path);
// Creates `path` with mode 0777 (less the umask); with `make_parent`, first
// creates its parent folder (one level) when that cannot be opened. 0 when
// `path` was made, -1 otherwise (also when it already existed).
int MakeFolder(std::string const& path, bool make_parent);
// Full paths of every entry of `folder` but "." and "..", unsorted; empty
// when the folder cannot be read.
std::vector<std::string> DirectoryList(std::string const& folder);
// Removes the files and empty sub-folders of `folder`; the folder stays.
// Links in it go as links; a `folder` that is a link is left alone.
void CleanUpFolder(std::string const& folder);
// Files the plug-in reads are named by the model (textures, proxies), so a
// name may lead to a named pipe (an ordinary open blocks the host) or a
// device like /dev/zero (never ends). Every read goes through this: opened
// without blocking, then checked on the descriptor to be a regular file of
// at most `max_bytes`. A descriptor the caller closes, or -1 for anything
// else, exactly as for a missing file.
int OpenRegularFile(std::string const& path, uint64_t max_bytes, uint64_t* size = nullptr);
// The largest file LoadFileContent reads by default (a texture, a scene).
constexpr uint64_t kMaxFileContent = uint64_t(1) << 30;
// Reads the whole file into `out` (through OpenRegularFile). False, with
// `out` empty, when the file cannot be opened or read: missing, no regular
// file, larger than `max_bytes` (also when it grows past that while read).
bool LoadFileContent(std::string const& path, std::string& out, uint64_t max_bytes = kMaxFileContent);

// Looks for a file that is no longer at `path`: in the folder the user last
// picked from, in the previews folder, then by asking the user. `path`
// unchanged when the user cancels.
std::string TryToFindResource(std::string const& path);

// Points texture paths that lay in any user's working textures folder
// (".../Vorlux/SketchUp/temp/<word>textures/<file>", any case, '/' or '\')
// at this user's working textures folder, in every XML text node.
std::string UpdateVxsXml(std::string const& xml);

}  // namespace Strings
}  // namespace Vorlux
