// Import and export of root graphs: scene text in memory, .vxs files (the
// same text) and .vxpk packages (a zip of the text and the files it uses).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/render_engine.h>
#include <vorlux/testing.h>
#include "item_impl.h"
#include "safe_file.h"
#include "scene_document.h"
#include "scene_io.h"
#include "scene_package.h"

namespace Vorlux {
namespace {

std::string& LastError() {
  static std::string error;
  return error;
}

bool Fail(std::string what) {
  LastError() = std::move(what);
  return false;
}

ApiNode*& LastImportRenderTarget() {
  static ApiNode* node = nullptr;
  return node;
}

bool IsAbsolute(std::string const& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '/' || path[2] == '\\');
}

bool IsRegularFile(std::string const& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Folder(std::string const& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseName(std::string const& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(std::string const& folder, std::string const& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Scene paths come from outside: a pipe or a device there must fail like a
// missing file, not block or fill memory (safe_file.h).
bool ReadWholeFile(std::string const& path, std::string& out, uint64_t maxBytes) {
  std::string error;
  if (!SafeFile::ReadRegular(path, maxBytes, out, error)) return Fail(error);
  return true;
}

// The error number of the last failed write, for the caller of an export
// (the API answers only true or false; errno then says why).
int& LastErrno() {
  static int code = 0;
  return code;
}

bool FailErrno(std::string what, int code) {
  LastErrno() = code;
  return Fail(std::move(what) + ": " + std::strerror(code));
}

// Writes beside the target under a fresh name (made exclusively, never
// through a link) and renames, so a failed write leaves any older file in
// place and never writes through a name someone else put there.
bool WriteWholeFile(std::string const& path, std::string const& data) {
  std::string temp;
  int const fd = SafeFile::CreateBeside(path, temp);
  if (fd < 0) return FailErrno("cannot create " + temp, errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int code = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      return FailErrno("cannot write " + temp, code);
    }
    done += size_t(n);
  }
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return FailErrno("cannot write " + temp, code);
  }
  if (!SafeFile::ReplaceWith(temp, path)) return FailErrno("cannot rename to " + path, errno);
  return true;
}

// A zip archive starts with a local file header.
bool IsZip(std::string const& path) {
  std::string error;
  int fd = SafeFile::OpenRegular(path, SafeFile::kMaxPackage, error);
  if (fd < 0) return false;
  char magic[4] = {0, 0, 0, 0};
  ssize_t got = ::read(fd, magic, 4);
  ::close(fd);
  return got == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

bool HasExtension(std::string const& path, char const* ext) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string e = path.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ext;
}

// Relative paths resolve against `base`; a path that still names no file
// is offered to the caller's callback, which may give a replacement.
void ResolvePaths(Scene::Document& doc, char const* base, AssetMissingCallback callback, void* user) {
  Scene::ForEachFilePath(doc, [&](std::string& path) {
    if (path.empty()) return;
    if (base && *base && !IsAbsolute(path)) path = JoinPath(base, path);
    if (callback && !IsRegularFile(path)) {
      if (char const* replacement = callback(path.c_str(), user)) path = replacement;
    }
  });
}

// Reads scene text and adds its items to `graph`; nothing changes on failure.
bool ImportText(ApiRootNodeGraph* graph, char const* data, size_t size, char const* base, uint32_t& version,
                AssetMissingCallback callback, void* user) {
  Scene::Document doc;
  std::string error;
  if (!Scene::Read(data, size, doc, error)) return Fail(error);
  ResolvePaths(doc, base, callback, user);
  version = doc.version;
  Scene::Build(doc, graph);
  LastImportRenderTarget() = doc.built_render_target;
  LastError().clear();
  return true;
}

// Extraction folders by the root graph whose import made them. A folder
// lives as long as that graph: the graph's nodes (and copies made from
// them) name the files in it. Whatever is left goes at shared-mode exit and
// when the process ends.
class PackageFolders {
 public:
  static PackageFolders& Get() {
    static PackageFolders* folders = new PackageFolders();  // outlives static teardown
    return *folders;
  }
  void Add(ApiItem const* graph, std::string folder) {
    if (byGraph_.empty() && !exitHook_) {
      std::atexit([] { Get().RemoveAll(); });
      exitHook_ = true;
    }
    byGraph_[graph].push_back(std::move(folder));
  }
  void RemoveOf(ApiItem const* graph) {
    auto found = byGraph_.find(graph);
    if (found == byGraph_.end()) return;
    for (std::string const& folder : found->second) Remove(folder);
    byGraph_.erase(found);
  }
  void RemoveAll() {
    for (auto const& entry : byGraph_)
      for (std::string const& folder : entry.second) Remove(folder);
    byGraph_.clear();
  }
  static void Remove(std::string const& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

 private:
  std::map<ApiItem const*, std::vector<std::string>> byGraph_;
  bool exitHook_ = false;
};

// A package's files go to a fresh folder of their own, which lives as long
// as the graph imported into (PackageFolders). Only the entries the scene
// names are expanded, and the directory is checked against the limits
// before anything is.
bool ImportPackage(ApiRootNodeGraph* graph, std::string const& path, AssetMissingCallback callback, void* user) {
  // The archive, its directory within the limits.
  Package::Reader reader;
  std::string error;
  if (!reader.Open(path, error)) return Fail(error);
  if (!reader.Has(Package::kSceneEntry)) return Fail(std::string("no ") + Package::kSceneEntry + " in " + path);

  // The scene text, bounded as a scene file is.
  if (reader.Size(Package::kSceneEntry) > SafeFile::kMaxSceneText)
    return Fail(std::string(Package::kSceneEntry) + " is larger than " + std::to_string(SafeFile::kMaxSceneText) +
                " bytes in " + path);
  std::string text;
  if (!reader.Read(Package::kSceneEntry, text, error)) return Fail(error);
  Scene::Document doc;
  if (!Scene::Read(text.data(), text.size(), doc, error)) return Fail(error);
  std::string().swap(text);

  // The files it names that the package holds, and only those.
  std::set<std::string> named;
  size_t const prefix = std::strlen(Package::kFilesFolder);
  Scene::ForEachFilePath(doc, [&](std::string& p) {
    if (p.compare(0, prefix, Package::kFilesFolder) == 0 && Package::IsSafeEntryName(p) && reader.Has(p))
      named.insert(p);
  });
  // A named file's numbered folder also holds the files it needs itself
  // (an OBJ's material libraries): they go with it.
  std::set<std::string> folders;
  for (std::string const& name : named) folders.insert(name.substr(0, name.find_last_of('/') + 1));
  for (std::string const& entry : reader.Names()) {
    size_t slash = entry.find('/', prefix);
    if (slash != std::string::npos && folders.count(entry.substr(0, slash + 1)) && Package::IsSafeEntryName(entry))
      named.insert(entry);
  }
  std::map<std::string, std::string> extracted;  // entry name -> file on disk
  if (!named.empty()) {
    char const* tmp = std::getenv("TMPDIR");
    std::string pattern = JoinPath(tmp && *tmp ? tmp : "/tmp", "vorlux-package-XXXXXX");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return Fail("cannot make a folder for " + path + ": " + std::strerror(errno));
    std::string folder = buf.data();
    for (std::string const& name : named) {
      std::string target = JoinPath(folder, name);
      std::string data;
      bool ok = reader.Read(name, data, error);
      if (!ok) Fail(error);
      // Make the entry's sub-folders.
      for (size_t slash = folder.size() + 1; ok && (slash = target.find('/', slash)) != std::string::npos; ++slash) {
        std::string sub = target.substr(0, slash);
        if (::mkdir(sub.c_str(), 0700) != 0 && errno != EEXIST) ok = Fail("cannot make " + sub);
      }
      if (ok) ok = WriteWholeFile(target, data);
      if (!ok) {
        PackageFolders::Remove(folder);
        return false;
      }
      extracted[name] = target;
    }
    PackageFolders::Get().Add(graph, folder);
  }
  Scene::ForEachFilePath(doc, [&](std::string& p) {
    auto found = extracted.find(p);
    if (found != extracted.end()) p = found->second;
  });
  ResolvePaths(doc, Folder(path).c_str(), callback, user);
  Scene::Build(doc, graph);
  LastImportRenderTarget() = doc.built_render_target;
  LastError().clear();
  return true;
}

// Paths below `base` are written relative to it.
void RelativisePaths(Scene::Document& doc, char const* base) {
  if (!base || !*base) return;
  std::string prefix = base;
  if (prefix.back() != '/') prefix += '/';
  Scene::ForEachFilePath(doc, [&](std::string& path) {
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
  });
}

// The names of the material libraries an OBJ file's `mtllib` lines give
// (relative to the OBJ's folder), in order, each once.
std::vector<std::string> MaterialLibraries(std::string const& obj) {
  std::vector<std::string> names;
  std::istringstream in(obj);
  for (std::string line; std::getline(in, line);) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 6, "mtllib") != 0) continue;
    std::istringstream words(line.substr(start + 6));
    for (std::string name; words >> name;) {
      if (!name.empty() && name.back() == '\r') name.pop_back();
      bool seen = false;
      for (std::string const& n : names) seen = seen || n == name;
      if (!name.empty() && !seen) names.push_back(name);
    }
  }
  return names;
}

// Without internal nodes, pins that hold one are left out altogether, so an
// import keeps whatever the new node has there.
void DropInternal(std::vector<std::unique_ptr<Scene::Item>>& items) {
  for (std::unique_ptr<Scene::Item>& item : items) {
    std::vector<Scene::Pin> kept;
    for (Scene::Pin& pin : item->pins)
      if (pin.kind != Scene::Pin::kInternal) kept.push_back(std::move(pin));
    item->pins = std::move(kept);
    DropInternal(item->items);
  }
}

bool ExportPackage(Scene::Document& doc, std::string const& path) {
  std::vector<Package::Entry> entries;
  entries.push_back({Package::kSceneEntry, std::string()});
  std::map<std::string, std::string> packed;  // file on disk -> entry name
  bool ok = true;
  Scene::ForEachFilePath(doc, [&](std::string& file) {
    if (!ok || file.empty()) return;
    auto found = packed.find(file);
    if (found == packed.end()) {
      if (!IsRegularFile(file)) return;  // a missing file stays a plain reference
      std::string data;
      if (!ReadWholeFile(file, data, SafeFile::kMaxPackedFile)) {
        ok = false;
        return;
      }
      // A numbered folder per file keeps equal base names apart.
      std::string name = std::string(Package::kFilesFolder) + std::to_string(packed.size()) + "/" + BaseName(file);
      if (!Package::IsSafeEntryName(name))
        name = std::string(Package::kFilesFolder) + std::to_string(packed.size()) + "/file";
      found = packed.emplace(file, name).first;
      std::vector<std::string> libraries =
          HasExtension(file, "obj") ? MaterialLibraries(data) : std::vector<std::string>();
      entries.push_back({name, std::move(data)});
      // An OBJ's material libraries go beside it, under the names it gives
      // them: its faces' slots are their materials.
      std::string const folder = Folder(file);
      std::string const entryFolder = name.substr(0, name.find_last_of('/') + 1);
      for (std::string const& library : libraries) {
        std::string const libraryEntry = entryFolder + library;
        std::string const libraryFile = JoinPath(folder, library);
        std::string libraryData, error;
        if (!Package::IsSafeEntryName(libraryEntry) || libraryEntry == name || !IsRegularFile(libraryFile)) continue;
        bool known = false;
        for (Package::Entry const& e : entries) known = known || e.name == libraryEntry;
        if (known || !SafeFile::ReadRegular(libraryFile, SafeFile::kMaxMaterialFile, libraryData, error)) continue;
        entries.push_back({libraryEntry, std::move(libraryData)});
      }
    }
    file = found->second;
  });
  if (!ok) return false;
  entries[0].data = Scene::Write(doc);
  std::string error;
  int code = 0;
  if (!Package::WriteZip(path, entries, error, &code)) {
    LastErrno() = code;
    return Fail(error);
  }
  return true;
}

}  // namespace

namespace SceneIo {
std::string const& LastError() { return Vorlux::LastError(); }
ApiNode* LastImportRenderTarget() {
  return detail::LiveNode(Vorlux::LastImportRenderTarget()) ? Vorlux::LastImportRenderTarget() : nullptr;
}
void RemovePackageFoldersOf(ApiItem const* graph) { PackageFolders::Get().RemoveOf(graph); }
void RemoveAllPackageFolders() { PackageFolders::Get().RemoveAll(); }
}  // namespace SceneIo

bool ApiRootNodeGraph::import(char const* path, AssetMissingCallback assetCallback, void* assetUserData) {
  if (testing::importFails()) return Fail("import switched off by the test switch");
  if (!detail::LiveGraph(this) || !path) return Fail("no graph or no path");
  if (IsZip(path) || HasExtension(path, "vxpk")) return ImportPackage(this, path, assetCallback, assetUserData);
  std::string text;
  if (!ReadWholeFile(path, text, SafeFile::kMaxSceneText)) return false;
  uint32_t version = 0;
  return ImportText(this, text.data(), text.size(), Folder(path).c_str(), version, assetCallback, assetUserData);
}

bool ApiRootNodeGraph::import(char const* data, size_t size, char const* assetBasePath, uint32_t& version,
                              AssetMissingCallback assetCallback, void* assetUserData) {
  if (testing::importFails()) return Fail("import switched off by the test switch");
  if (!detail::LiveGraph(this) || !data) return Fail("no graph or no text");
  return ImportText(this, data, size, assetBasePath, version, assetCallback, assetUserData);
}

char const* ApiRootNodeGraph::exportToString(char const* assetBasePath, bool includeInternal) {
  detail::ItemImpl* self = detail::LiveGraph(this);
  if (!self) return "";
  Scene::Document doc;
  Scene::Capture(this, doc);
  if (!includeInternal) DropInternal(doc.items);
  RelativisePaths(doc, assetBasePath);
  self->graphState->exportText = Scene::Write(doc);
  return self->graphState->exportText.c_str();
}

bool ApiRootNodeGraph::exportToFile(char const* path) {
  if (!detail::LiveGraph(this) || !path || !*path) {
    errno = EINVAL;
    return Fail("no graph or no path");
  }
  // A file is meant to be rendered elsewhere: it says which render target
  // the engine renders, should the graph hold several.
  Scene::Document doc;
  Scene::Capture(this, doc, ApiRenderEngine::getRenderTargetNode());
  LastErrno() = 0;
  bool written = HasExtension(path, "vxpk") ? ExportPackage(doc, path) : WriteWholeFile(path, Scene::Write(doc));
  if (!written) errno = LastErrno();
  return written;
}

}  // namespace Vorlux
