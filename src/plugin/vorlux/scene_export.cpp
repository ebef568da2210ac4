#include "vorlux/scene_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glog/logging.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/item.h>

#include "utils/image_files.h"

namespace Vorlux {
namespace {

// Attribute 34 holds the file of meshes and image textures; every
// attribute of the file-name type holds files too.
constexpr AttributeId kFileAttribute = 34;

std::string LowerExtension(std::string const& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Every file path an item holds, and those of its pin-owned nodes.
void CollectFiles(ApiItem const* item, std::vector<std::string>& out) {
  for (uint32_t i = 0; i < item->attrCount(); ++i) {
    ApiAttributeInfo const* info = item->attrInfoIx(i);
    AttributeId id = item->attrIdIx(i);
    bool file = info && (info->mType == AT_FILENAME || (id == kFileAttribute && info->mType == AT_STRING));
    if (!file) continue;
    ApiArray<std::string> paths = item->getStringArray(id);
    for (std::string const& path : paths.values())
      if (!path.empty()) out.push_back(path);
  }
  if (ApiNode const* node = item->toNode()) {
    for (uint32_t p = 0; p < node->pinCount(); ++p) {
      ApiNode const* input = node->connectedNodeIx(p);
      if (input && !node->isLinkedIx(p)) CollectFiles(input, out);
    }
  } else if (ApiNodeGraph const* graph = item->toGraph()) {
    ApiItemArray owned;
    graph->getOwnedItems(owned);
    for (ApiItem const* child : owned) CollectFiles(child, out);
  }
}

// The files a scene may name besides images: proxies and the material
// libraries of OBJ proxies, which the engine loaded as such.
bool IsSceneFile(std::string const& ext) { return ext == "obj" || ext == "mtl" || ext == "vxs" || ext == "vxpk"; }

// Why a file the package must carry cannot be carried ("which ..."); empty
// when it can.
// The names come from the model, which may come from a stranger: a name
// that claims an image must be one, so that a package sent on to other
// machines never carries off some other file of the user's.
std::string NotCarried(std::string const& path) {
  // Non-blocking, so that a named pipe fails at once instead of hanging.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("which cannot be read (") + std::strerror(errno) + ")";
  struct stat st;
  bool const regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char head[64];
  ssize_t const got = regular ? ::read(fd, head, sizeof head) : -1;
  ::close(fd);
  if (!regular) return "which cannot be read (not a regular file)";
  if (IsSceneFile(LowerExtension(path))) return std::string();
  if (got < 0 || !ImageFiles::IsImage(path, std::string(head, static_cast<size_t>(got))))
    return "which is not an image file, though the scene uses it as one";
  return std::string();
}

std::string FolderOf(std::string const& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A fresh, empty file beside `path` that nobody else can have put there:
// created exclusively (never through a link) under a random name that keeps
// the extension, which tells the engine what to write. Empty with `error`
// set when the folder does not take one.
std::string CreateTempBeside(std::string const& path, std::string const& ext, std::string& error) {
  std::string folder = FolderOf(path);
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::random_device device;
  std::mt19937_64 random(device() ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         uint64_t(::getpid()));
  for (int attempt = 0; attempt < 64; ++attempt) {
    char tag[24];
    std::snprintf(tag, sizeof tag, "%012llx", static_cast<unsigned long long>(random() & 0xffffffffffffull));
    std::string temp = (folder == "/" ? "" : folder) + "/." + base + "." + tag + ".part." + ext;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST) {
      error = "cannot create a file in " + folder + ": " + std::strerror(errno);
      return std::string();
    }
  }
  error = "cannot find a fresh name in " + folder;
  return std::string();
}

// Fills the temporary file through `write(temp)`, then renames it over
// `path`. Nothing but the temporary file is ever written or removed.
template <typename Write>
bool ReplaceByRename(std::string const& path, std::string const& ext, Write const& write, std::string& error) {
  std::string temp = CreateTempBeside(path, ext, error);
  if (temp.empty()) return false;
  if (!write(temp, error)) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool Refuse(std::string const& path, std::string const& reason) {
  LOG(ERROR) << "Cannot export the scene to " << path << ": " << reason;
  return false;
}

}  // namespace

bool SceneExport::Export(std::string const& path) {
  // 1. Only the engine's two scene files.
  std::string const ext = LowerExtension(path);
  if (ext != "vxs" && ext != "vxpk") {
    if (!path.empty())
      LOG(ERROR) << "Cannot export the scene to " << path << ": the name ends in neither .vxs nor .vxpk; "
                 << "nothing written";
    return true;
  }
  if (path.find('\0') != std::string::npos) return Refuse(path, "the name holds a NUL byte");
  ApiRootNodeGraph* root = ApiProjectManager::rootNodeGraph();
  if (!root) return Refuse(path, "the engine holds no scene");

  // 2. A package must carry every file the scene names, so that it opens
  //    where none of them exists: a file that cannot be read is named, and
  //    nothing is written.
  if (ext == "vxpk") {
    std::vector<std::string> files;
    CollectFiles(root, files);
    for (std::string const& file : files) {
      std::string why = NotCarried(file);
      if (!why.empty()) return Refuse(path, "the scene names " + file + ", " + why);
    }
  }

  // 3. The engine writes the file under a fresh name beside the target,
  //    which is renamed over it when whole.
  std::string error;
  auto write = [root](std::string const& temp, std::string& why) {
    errno = 0;
    if (root->exportToFile(temp.c_str())) return true;
    why = errno ? std::strerror(errno) : "the engine could not write it";
    return false;
  };
  if (!ReplaceByRename(path, ext, write, error)) return Refuse(path, error);
  LOG(INFO) << "Scene exported to " << path;
  return true;
}

}  // namespace Vorlux
