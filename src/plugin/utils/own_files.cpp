#include "utils/own_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <glog/logging.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "utils/files.h"
#include "utils/strings.h"

namespace Vorlux {
namespace Strings {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr size_t kCompareChunk = 65536;
// Working files hold a stranger's textures and the user's previews: they are
// for this user's SketchUp only.
constexpr mode_t kFileMode = 0600;
constexpr int kNameAttempts = 64;

// What a written file was when this process wrote it. A file renamed over
// it, or rewritten in place, differs in one of these.
struct Identity {
  dev_t device;
  ino_t inode;
  off_t size;
  int64_t mtime_seconds;
  long mtime_nanoseconds;
};

Identity IdentityOf(struct stat const& info) {
#if defined(__APPLE__)
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtimespec.tv_sec, info.st_mtimespec.tv_nsec};
#else
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
#endif
}

bool SameIdentity(Identity const& a, Identity const& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime_seconds == b.mtime_seconds &&
         a.mtime_nanoseconds == b.mtime_nanoseconds;
}

// "a//b/" and "a/b" name one folder.
std::string NormalFolder(std::string const& folder) {
  std::string out;
  out.reserve(folder.size());
  for (char c : folder) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// (folder, name) of a path cut at its last '/'; "." for a bare name.
std::pair<std::string, std::string> FolderAndName(std::string const& path) {
  size_t sep = path.rfind('/');
  if (sep == std::string::npos) return {".", path};
  return {sep == 0 ? "/" : path.substr(0, sep), path.substr(sep + 1)};
}

bool UsableName(std::string const& name) { return !name.empty() && name != "." && name != ".."; }

// Removes `name` from `dir` when it is still the regular file `written`.
// The check and the removal cannot be one step; the window between them is
// as small as the system allows.
void RemoveIfUnchanged(int dir, std::string const& name, Identity const& written) {
  struct stat info;
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(info.st_mode) || !SameIdentity(IdentityOf(info), written)) return;
  ::unlinkat(dir, name.c_str(), 0);
}

// The files this process wrote, one entry per path (a file written again
// replaces its record), and the folders whose files go at exit.
class OwnFiles {
 public:
  void AddFolder(std::string const& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.insert(NormalFolder(folder));
  }

  void Wrote(std::string const& folder, std::string const& name, Identity const& identity) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[{NormalFolder(folder), name}] = {identity, ::getpid()};
  }

  // Whether `name` in `dir` (of `folder`) is a file this process wrote and
  // still that file.
  bool Owns(std::string const& folder, int dir, std::string const& name) {
    struct stat info;
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find({NormalFolder(folder), name});
    return it != files_.end() && it->second.writer == ::getpid() && SameIdentity(it->second.identity, IdentityOf(info));
  }

  size_t CountToRemove() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(files_.begin(), files_.end(), [this](auto const& entry) {
      return folders_.count(entry.first.first) != 0 && entry.second.writer == ::getpid();
    }));
  }

  ~OwnFiles() {
    // Runs during exit: nothing may escape, or the process would abort.
    try {
      // A child forked from this process inherits the list, but not the
      // files: it removes only what it wrote itself.
      const pid_t self = ::getpid();
      for (auto const& entry : files_) {
        if (entry.second.writer != self || folders_.count(entry.first.first) == 0) continue;
        int dir = OpenFolderNoFollow(entry.first.first);
        if (dir < 0) continue;
        RemoveIfUnchanged(dir, entry.first.second, entry.second.identity);
        ::close(dir);
      }
    } catch (...) {
    }
  }

 private:
  struct Written {
    Identity identity;
    pid_t writer;
  };
  std::mutex mutex_;
  std::set<std::string> folders_;
  std::map<std::pair<std::string, std::string>, Written> files_;
};

// Built on first use and destroyed at exit, after everything that was built
// after it.
OwnFiles& Registry() {
  static OwnFiles own_files;
  return own_files;
}

// A temporary name no one can guess ahead of the write: the exclusive open
// refuses any name that exists, so a guess could only make a write fail.
std::string FreshName() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32)};
  uint64_t bits;
  {
    std::lock_guard<std::mutex> lock(mutex);
    bits = random();
  }
  return ".vorlux-" + Hex(static_cast<unsigned long long>(bits), 16) + ".tmp";
}

bool WriteAll(int fd, std::string const& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whether `name` in `dir` is a regular file (not a link) holding exactly `content`.
bool Holds(int dir, std::string const& name, std::string const& content) {
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<uint64_t>(info.st_size) == content.size();
  char buffer[kCompareChunk];
  size_t at = 0;
  while (same && at < content.size()) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || static_cast<size_t>(n) > content.size() - at ||
        std::memcmp(buffer, content.data() + at, static_cast<size_t>(n)) != 0) {
      same = false;
      break;
    }
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}

// Renames `temp` to `name` in `dir` unless something is at `name` by then:
// a name found free may have been taken by another process since, and its
// file must stay its own. A system or file system that cannot refuse to
// replace falls back to a plain rename once the name is seen free.
bool RenameWithoutReplacing(int dir, std::string const& temp, std::string const& name) {
#if defined(__APPLE__)
  if (::renameatx_np(dir, temp.c_str(), dir, name.c_str(), RENAME_EXCL) == 0) return true;
#elif defined(__linux__)
  if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return true;
#else
  if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) == 0) {
    ::unlinkat(dir, temp.c_str(), 0);
    return true;
  }
#endif
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EPERM) return false;
  struct stat info;
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0;
}

bool Refused(std::string const& path, char const* what, int error) {
  LOG(ERROR) << "Cannot write the file " << path.c_str() << ": " << what << " (" << std::strerror(error) << ")";
  return false;
}

}  // namespace

int OpenFolderNoFollow(std::string const& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  const std::string target = NormalFolder(folder);
  const std::string root = NormalFolder(GetUserHome() + "/Documents/Vorlux");
  if (target.size() <= root.size() || target.compare(0, root.size(), root) != 0 || target[root.size()] != '/') {
    return ::open(target.c_str(), kFolderFlags);
  }
  // The root may be a link the user made (Documents moved to another disk);
  // nothing below it may be.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t at = root.size() + 1;
  while (dir >= 0 && at < target.size()) {
    size_t end = target.find('/', at);
    if (end == std::string::npos) end = target.size();
    const std::string step = target.substr(at, end - at);
    at = end + 1;
    if (step == ".") continue;
    if (step == "..") {
      ::close(dir);
      errno = EACCES;
      return -1;
    }
    int next = ::openat(dir, step.c_str(), kFolderFlags);
    int error = errno;
    ::close(dir);
    errno = error;
    dir = next;
  }
  return dir;
}

bool SaveFileContent(std::string const& path, std::string const& content) {
  if (path.find('\0') != std::string::npos) return Refused(path, "the path holds a NUL byte", EINVAL);
  auto const place = FolderAndName(path);
  if (!UsableName(place.second)) return Refused(path, "the path names no file", EISDIR);
  int dir = OpenFolderNoFollow(place.first);
  if (dir < 0) return Refused(path, "its folder cannot be opened without following a link", errno);
  // Only this process's own file is replaced: another process's file
  // (even with these very bytes) is that process's to use and to remove at
  // its exit, so sharing or replacing it would leave one of the two naming
  // a missing file. A link at the name goes; a folder, a device or a pipe
  // stays where it is.
  struct stat existing;
  bool const taken = ::fstatat(dir, place.second.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  bool const own = taken && Registry().Owns(place.first, dir, place.second);
  if (own && Holds(dir, place.second, content)) {
    ::close(dir);
    return true;
  }
  if (taken && !own && !S_ISLNK(existing.st_mode)) {
    ::close(dir);
    if (S_ISREG(existing.st_mode)) return Refused(path, "another process's file is at its name", EEXIST);
    return Refused(path, "something other than a file is at its name", S_ISDIR(existing.st_mode) ? EISDIR : EEXIST);
  }

  // 1. A fresh name in the same folder, so that the rename stays there.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temp = FreshName();
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    ::close(dir);
    return Refused(path, "no temporary file can be made beside it", error);
  }

  // 2. Every byte, on the disk, before the name changes: a full disk shows
  //    here, while the old file is still whole.
  struct stat info;
  bool ok = WriteAll(fd, content) && ::fsync(fd) == 0 && ::fstat(fd, &info) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }

  // 3. The rename, which replaces a link or this process's file at the
  //    target rather than following it, and takes a free name only while
  //    it is still free.
  if (ok && !(taken ? ::renameat(dir, temp.c_str(), dir, place.second.c_str()) == 0
                    : RenameWithoutReplacing(dir, temp, place.second))) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlinkat(dir, temp.c_str(), 0);
    ::close(dir);
    return Refused(path, "the file could not be written whole; the previous one stays", error);
  }
  ::close(dir);
  Registry().Wrote(place.first, place.second, IdentityOf(info));
  return true;
}

void RegisterFolderForCleanup(std::string const& folder) { Registry().AddFolder(folder); }

size_t FilesToRemoveAtExit() { return Registry().CountToRemove(); }

bool IsFreeOrOwnFile(std::string const& path) {
  if (path.find('\0') != std::string::npos) return false;
  auto const place = FolderAndName(path);
  if (!UsableName(place.second)) return false;
  int dir = OpenFolderNoFollow(place.first);
  if (dir < 0) return false;
  struct stat info;
  bool free_or_own = ::fstatat(dir, place.second.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  if (!free_or_own) free_or_own = Registry().Owns(place.first, dir, place.second);
  ::close(dir);
  return free_or_own;
}

}  // namespace Strings
}  // namespace Vorlux
