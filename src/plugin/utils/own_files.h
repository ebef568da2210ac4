#pragma once
// The files the plug-in writes, and their removal when the process exits.
//
// The working folders are shared by every process of the user, and what
// sits in them may have been put there by someone else: a link at a target
// name, a link instead of a folder, another process's file. So a file is
// created under a fresh name in its target's own folder (opened exclusively,
// never through a link), written whole, and only then renamed over the
// target: a reader sees the old file or the new one, a failed write leaves
// the old one as it was, and nothing outside that folder changes. A process
// removes at exit only the files it wrote into a folder registered for
// cleanup, and each only while it is still the very file it wrote.
#include <cstddef>
#include <string>

namespace Vorlux {
namespace Strings {

// Opens `folder` for creating and removing entries in it without following
// a link the plug-in did not make: below the plug-in's root folder
// (HOME/Documents/Vorlux, which with the folders above it is the user's
// own) every step is opened without following links; any other folder must
// not itself be a link. A descriptor the caller closes, or -1 (errno says
// why: ELOOP or ENOTDIR for a link).
int OpenFolderNoFollow(std::string const& folder);

// Writes `content` as the whole file `path`, as the header says, where
// nothing is yet, or a link, or a file this process wrote and still that
// file (left as it is when it already holds `content`). A file someone
// else wrote is never taken over, even with the same bytes: another
// process uses it and removes it when it exits, so each process names
// only its own copies. False when anything fails (the folder is a link or
// missing, `path` names a folder or another process's file, the disk is
// full), with an ERROR naming the path and the reason; the file at `path`
// is then as it was and no temporary file is left behind.
bool SaveFileContent(std::string const& path, std::string const& content);

// Files this process writes from now on directly into `folder` are removed
// when the process exits, each only while it is still the file written
// (same device, inode, size and modification time) and never through a
// link. Nothing else in the folder is touched; the folder itself stays.
void RegisterFolderForCleanup(std::string const& folder);
// How many files the exit will look at: one per path written, however often.
size_t FilesToRemoveAtExit();

// Whether nothing is at `path` yet, or only a file this process wrote and
// still that file: a name to write without taking another process's file
// (or a link someone planted) away from it.
bool IsFreeOrOwnFile(std::string const& path);

}  // namespace Strings
}  // namespace Vorlux
