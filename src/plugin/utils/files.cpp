#include "utils/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "utils/file_dialogs.h"
#include "utils/strings.h"

namespace Vorlux {
namespace Strings {

namespace {

std::string last_successful;

// The password look-up's scratch buffer grows while the system says it is
// too small; past this size the entry is taken as unreadable.
constexpr size_t kMaxPasswdBuffer = size_t(1) << 24;
constexpr size_t kReadChunk = 65536;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A path with a NUL byte would silently name a shorter path in the system call.
bool IsUsablePath(std::string const& path) { return path.find('\0') == std::string::npos; }

// Opens and closes at once. O_NONBLOCK keeps a FIFO from blocking the host.
bool CanOpenForReading(std::string const& path) {
  if (!IsUsablePath(path)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

int OpenRegularFile(std::string const& path, uint64_t max_bytes, uint64_t* size) {
  if (!IsUsablePath(path)) return -1;
  // The open itself must not wait (a FIFO without a writer), and the checks
  // are made on what was opened, not on the name.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  return fd;
}

namespace {

// A found resource must be a file: a readable folder of the same name is not one.
bool IsReadableFile(std::string const& path) {
  if (!CanOpenForReading(path)) return false;
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string UserDatabaseHome() {
  std::vector<char> buffer(1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < kMaxPasswdBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::string();
    return std::string(found->pw_dir);
  }
}

bool EqualsIgnoreCase(std::string const& text, size_t begin, size_t end, char const* word) {
  size_t n = std::strlen(word);
  if (end - begin != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[begin + i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Position of the last separator in [begin, end), or npos.
size_t LastSeparator(std::string const& text, size_t begin, size_t end) {
  while (end > begin) {
    --end;
    if (IsSeparator(text[end])) return end;
  }
  return std::string::npos;
}

// Whether the text node content [begin, end) (no '<' or '>' inside) is a
// path in a working textures folder, as the pattern
//   [^<>]+[/\\]Vorlux[/\\]SketchUp[/\\]temp[/\\]\w*textures[/\\]([^<>/\\]+)
// matches it, ignoring case; `name` receives where the file name starts.
// The file name holds no separator and each folder step is fixed, so the
// pattern can only match the last five separators: a scan from the right
// decides it in linear time, where a backtracking regex engine recurses per
// byte and overflows the stack on long text nodes.
bool MatchesWorkingTexturePath(std::string const& text, size_t begin, size_t end, size_t* name) {
  size_t file_sep = LastSeparator(text, begin, end);
  if (file_sep == std::string::npos || file_sep + 1 == end) return false;
  size_t textures_sep = LastSeparator(text, begin, file_sep);
  if (textures_sep == std::string::npos) return false;
  // \w*textures
  size_t word_begin = textures_sep + 1;
  if (file_sep - word_begin < 8) return false;
  for (size_t i = word_begin; i < file_sep; ++i) {
    if (!IsWordByte(text[i])) return false;
  }
  if (!EqualsIgnoreCase(text, file_sep - 8, file_sep, "textures")) return false;
  static char const* const kSteps[] = {"temp", "sketchup", "vorlux"};
  size_t step_end = textures_sep;
  for (char const* step : kSteps) {
    size_t sep = LastSeparator(text, begin, step_end);
    if (sep == std::string::npos || !EqualsIgnoreCase(text, sep + 1, step_end, step)) return false;
    step_end = sep;
  }
  // [^<>]+ before the separator in front of "Vorlux": at least one byte.
  if (step_end == begin) return false;
  *name = file_sep + 1;
  return true;
}

}  // namespace

std::string GetUserHome() {
  char const* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home);
  return UserDatabaseHome();
}

std::string GetMyDocumentsPath() { return GetUserHome() + "/Documents"; }
std::string GetVorluxAssetsPath() { return GetUserHome() + "/Documents/Vorlux/SketchUp/temp/"; }
std::string GetCustomTexturesPath() { return GetUserHome() + "/Documents/Vorlux/SketchUp/Textures/"; }
std::string GetPreviewTexturesPath() { return GetVorluxAssetsPath() + "previews/"; }
std::string GetWorkingTexturesPath() { return GetVorluxAssetsPath() + "textures/"; }

std::string const& LastSuccessfulFolder() { return last_successful; }
void SetLastSuccessfulFolder(std::string const& folder) { last_successful = folder; }

std::string MakePath(std::string const& folder, std::string const& name) {
  if (name.empty()) return folder;
  if (folder.empty() || IsSeparator(name[0])) return name;
  if (IsSeparator(folder.back())) return folder + name;
  return folder + "/" + name;
}

std::pair<std::string, std::string> SplitPath(std::string const& path) {
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return {std::string(), path};
  return {path.substr(0, sep + 1), path.substr(sep + 1)};
}

std::string FolderFromFile(std::string const& path) {
  std::string trimmed = TrimRight(path, "/");
  size_t sep = trimmed.rfind('/');
  if (sep == std::string::npos) return trimmed;
  return trimmed.substr(0, sep);
}

std::string LowerExtension(std::string const& path) {
  const size_t name_start = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (name_start != std::string::npos && dot < name_start)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string UnqualifyName(std::string const& name) {
  size_t sep = name.find_last_of(":/\\");
  if (sep == std::string::npos) return name;
  return name.substr(sep + 1);
}

void CleanFilePath(std::string& path) {
  size_t run = 0;
  while (run < path.size() && IsSeparator(path[run])) ++run;
  if (run >= 3) path.erase(0, run - 2);
}

std::string MakeCanonical(std::string const& path) {
  if (!IsUsablePath(path)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool FileExists(std::string const& path) { return CanOpenForReading(path); }

int MakeFolder(std::string const& path, bool make_parent) {
  if (!IsUsablePath(path)) return -1;
  if (make_parent) {
    std::string parent = FolderFromFile(path);
    if (!CanOpenForReading(parent)) ::mkdir(parent.c_str(), 0777);
  }
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}

std::vector<std::string> DirectoryList(std::string const& folder) {
  std::vector<std::string> entries;
  if (!IsUsablePath(folder)) return entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return entries;
  try {
    while (struct dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      entries.push_back(MakePath(folder, entry->d_name));
    }
  } catch (...) {
    ::closedir(dir);
    throw;
  }
  ::closedir(dir);
  return entries;
}

void CleanUpFolder(std::string const& folder) {
  // Entries are removed relative to the folder opened once, so that neither
  // the folder nor a step to it can be swapped for a link meanwhile.
  int dir = OpenFolderNoFollow(folder);
  if (dir < 0) return;
  DIR* listing = ::fdopendir(dir);
  if (listing == nullptr) {
    ::close(dir);
    return;
  }
  std::vector<std::string> names;
  try {
    while (struct dirent* entry = ::readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      names.emplace_back(entry->d_name);
    }
  } catch (...) {
    ::closedir(listing);
    throw;
  }
  for (std::string const& name : names) {
    if (::unlinkat(dir, name.c_str(), 0) != 0) ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(listing);
}

bool LoadFileContent(std::string const& path, std::string& out, uint64_t max_bytes) {
  out.clear();
  uint64_t size = 0;
  int fd = OpenRegularFile(path, max_bytes, &size);
  if (fd < 0) return false;
  bool ok = true;
  try {
    // Read to the end, never past the bound, whatever the size was at open.
    size_t got = 0;
    out.resize(static_cast<size_t>(std::min<uint64_t>(size, max_bytes)));
    for (;;) {
      if (got == out.size()) {
        if (out.size() >= max_bytes) {
          char extra;
          ssize_t more;
          do more = ::read(fd, &extra, 1);
          while (more < 0 && errno == EINTR);
          ok = more == 0;
          break;
        }
        out.resize(static_cast<size_t>(std::min<uint64_t>(out.size() + kReadChunk, max_bytes)));
      }
      ssize_t n = ::read(fd, &out[got], out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (ok) out.resize(got);
  } catch (std::bad_alloc const&) {
    ok = false;
  }
  ::close(fd);
  if (!ok) std::string().swap(out);
  return ok;
}

std::string TryToFindResource(std::string const& path) {
  size_t sep = path.rfind('/');
  const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  if (!name.empty()) {
    std::string candidate = last_successful + "/" + name;
    if (IsReadableFile(candidate)) return candidate;
    // Only a preview this process wrote: another SketchUp's goes when that
    // one exits, and the setting would then name a missing file.
    candidate = GetPreviewTexturesPath() + name;
    if (IsReadableFile(candidate) && IsFreeOrOwnFile(candidate)) return candidate;
  }
  std::string chosen = OpenFileBrowser("Please select missing file: " + UnqualifyName(name), "", true);
  if (chosen.empty()) return path;
  size_t chosen_sep = chosen.rfind('/');
  if (chosen_sep != std::string::npos) last_successful = chosen.substr(0, chosen_sep);
  return chosen;
}

std::string UpdateVxsXml(std::string const& xml) {
  // The folder in force at the first call, as the rewritten texts expect it
  // for the life of the plug-in. It is inserted literally.
  static const std::string replace_file = ">" + GetWorkingTexturesPath();
  std::string out;
  out.reserve(xml.size());
  size_t copied = 0;
  size_t open = xml.find('>');
  while (open != std::string::npos) {
    // A match runs from a '>' to the next '<', with neither in between.
    size_t close = xml.find_first_of("<>", open + 1);
    if (close == std::string::npos) break;
    if (xml[close] == '>') {
      open = close;
      continue;
    }
    size_t name = 0;
    if (MatchesWorkingTexturePath(xml, open + 1, close, &name)) {
      out.append(xml, copied, open - copied);
      out.append(replace_file);
      out.append(xml, name, close - name);
      out.push_back('<');
      copied = close + 1;
    }
    open = xml.find('>', close + 1);
  }
  out.append(xml, copied, std::string::npos);
  return out;
}

}  // namespace Strings
}  // namespace Vorlux
