#include "materials/texture_tracker.h"

#include <sys/stat.h>

#include <glog/logging.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "materials/path_hash.h"
#include "utils/files.h"
#include "utils/image_files.h"
#include "utils/own_files.h"

namespace Vorlux {
namespace {

// One registered file: its bytes, and the key it was first registered under
// (a path with its folder, or a bare name when that is all it came with),
// which tells apart two files of one bare name.
struct Texture {
  std::string bytes;
  std::string origin;
};
using Content = std::shared_ptr<const Texture>;

std::mutex mutex;
// Key (full path or bare file name) -> file, never empty.
std::map<std::string, Content> texfile_map;
// Keys registered since the last bookmark.
std::set<std::string> new_names;
// The files the material now being updated brought along (key -> file);
// names are looked up here before among every other material's files.
std::map<std::string, Content> shipped;
int shipments = 0;
Content last_shipped;

// The working copy of one source (a file's origin): where it is, and the
// file last written to it (null until a write succeeded, so that a failed
// write is tried again by the next call).
struct Copy {
  std::string path;
  Content written;
};
// By source; and the source each copy's path was given to: two sources
// never share a copy, so one material's image never becomes another's.
std::map<std::string, Copy> copies;
std::map<std::string, std::string> copy_of_path;

std::string BareName(std::string const& key) { return Strings::SplitPath(key).second; }

bool NamesAFile(std::string const& text) { return text.find_first_of("./\\") != std::string::npos; }

// A bare name a working copy can be written under: "", "." and ".." would
// name the working folder or its parent.
bool UsableFileName(std::string const& file) { return !file.empty() && file != "." && file != ".."; }

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

bool SameBytes(Content const& a, Content const& b) { return a && b && (a == b || a->bytes == b->bytes); }

void InsertOne(std::string const& key, Content const& content) {
  texfile_map[key] = content;
  new_names.insert(key);
}

// Under the lock.
void DoInsert(std::string const& key, Content const& content) {
  if (key.empty() || !content || content->bytes.empty()) return;
  InsertOne(key, content);
  const std::string file = BareName(key);
  if (!file.empty() && file != key) InsertOne(file, content);
}

// Names tried for one source's copy beside the plain one.
constexpr int kTaggedNames = 8;

// The name of a source's copy of `file` when the plain name is taken: the
// stem, a digest of the source, the extension ("wood-0123456789abcdef.png").
std::string TaggedName(std::string const& file, std::string const& source, int attempt) {
  size_t dot = file.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = file.size();
  std::string tag = "-" + Hex(PathHash(source));
  if (attempt > 0) tag += "-" + std::to_string(attempt + 1);
  return file.substr(0, dot) + tag + file.substr(dot);
}

// Whether `folder` is a folder itself, not a link to one.
bool IsRealFolder(std::string const& folder) {
  struct stat info;
  const std::string bare_folder = folder.substr(0, folder.find_last_not_of('/') + 1);
  return lstat(bare_folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether a new source's copy may take the name `file` in `folder`: no copy
// of this process has it, and on disk there is nothing there yet (or only a
// file this process wrote). Another SketchUp's file, even of the same bytes,
// stays its own: it goes when that SketchUp exits, and a material here that
// named it would then name a missing file. Behind a folder that is itself
// a link nothing is looked at (nothing will be written there either).
bool FreeFor(std::string const& folder, std::string const& file) {
  const std::string path = folder + file;
  if (copy_of_path.count(path)) return false;
  return !IsRealFolder(folder) || Strings::IsFreeOrOwnFile(path);
}

// Under the lock: a name of its own in the working folder for a new source
// of the bare name `file`, the plain name when it is free. "" when none is.
std::string FreeCopyPath(std::string const& file, std::string const& source) {
  const std::string folder = Strings::GetWorkingTexturesPath();
  std::string name = file;
  for (int attempt = 0; !FreeFor(folder, name); ++attempt) {
    if (attempt == kTaggedNames) {
      LOG(WARNING) << "No free name for a working copy of the texture " << source << " in " << folder;
      return std::string();
    }
    name = TaggedName(file, source, attempt);
  }
  return folder + name;
}

// Under the lock: the working copy of `content`, found under the bare name
// `file`; written when it does not hold these bytes yet. "" when no name is
// left for it.
std::string WorkingCopy(std::string const& file, Content const& content) {
  std::string const& source = content->origin;
  auto known = copies.find(source);
  if (known != copies.end() && known->second.written && !SameBytes(known->second.written, content) &&
      !Strings::IsFreeOrOwnFile(known->second.path)) {
    // New bytes for a copy that is no longer ours to change (another
    // SketchUp of the user's took the name since): they get a name of their
    // own. The old name stays taken, for the materials that show it.
    copies.erase(known);
    known = copies.end();
  }
  if (known == copies.end()) {
    // A graph serialised here names our copy itself: with the same bytes it
    // is that copy (its name must not drift on every round trip).
    auto own = copy_of_path.find(source);
    if (own != copy_of_path.end()) {
      auto copy = copies.find(own->second);
      if (copy != copies.end() && copy->second.path == source && SameBytes(copy->second.written, content))
        return source;
    }

    // Another SketchUp may take a free name between the look and the
    // write (the write then leaves its file alone): the next name is tried.
    for (int tries = 0;; ++tries) {
      const std::string path = FreeCopyPath(file, source);
      if (path.empty()) return std::string();
      copy_of_path[path] = source;
      if (Strings::SaveFileContent(path, content->bytes)) {
        copies[source] = Copy{path, content};
        return path;
      }
      if (tries < kTaggedNames && IsRealFolder(Strings::GetWorkingTexturesPath()) && !Strings::IsFreeOrOwnFile(path))
        continue;
      copies[source] = Copy{path, nullptr};
      return path;
    }
  }

  // The copy goes when the process exits (the working folder is registered
  // for that). A failed write (a full disk) keeps an earlier copy whole and
  // is logged; it is not remembered, so the next call writes it again.
  Copy& copy = known->second;
  if (!SameBytes(copy.written, content)) {
    if (Strings::SaveFileContent(copy.path, content->bytes)) copy.written = content;
  }
  return copy.path;
}

// The bytes of `path` when it is a file in the working folder that another
// SketchUp of the user's wrote (a stored material names working copies):
// that file goes when its writer exits, so this process needs a copy of
// its own. Null for any other path.
Content AnotherProcesssCopy(std::string const& path) {
  const std::string folder = Strings::GetWorkingTexturesPath();
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0 ||
      path.find('/', folder.size()) != std::string::npos)
    return nullptr;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || Strings::IsFreeOrOwnFile(path)) return nullptr;
  std::string bytes;
  if (!Strings::LoadFileContent(path, bytes) || bytes.empty()) return nullptr;
  return std::make_shared<const Texture>(Texture{std::move(bytes), path});
}

// Under the lock: the content `text` names in `files`, by the whole text
// first and then by its bare name.
Content Find(std::map<std::string, Content> const& files, std::string const& text) {
  auto whole = files.find(text);
  if (whole != files.end()) return whole->second;
  auto bare = files.find(BareName(text));
  return bare != files.end() ? bare->second : nullptr;
}

// Under the lock: the working copy of what `candidate` names, or `path`
// when none can be had.
std::string CopyOr(std::string const& path, std::string const& candidate, Content const& content) {
  const std::string copy = WorkingCopy(BareName(candidate), content);
  return copy.empty() ? path : copy;
}

}  // namespace

bool TextureTracker::AddTexture(std::string const& path) {
  if (path.empty()) return false;
  std::string bytes;
  if (!Strings::LoadFileContent(path, bytes) || bytes.empty()) return false;
  // A graph may name any file; only an image may travel in the model.
  if (!ImageFiles::IsImage(path, bytes)) {
    LOG(WARNING) << "Texture file is not an image and stays out of the material's files: " << path;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex);
  DoInsert(path, std::make_shared<const Texture>(Texture{std::move(bytes), path}));
  return true;
}

bool TextureTracker::AddTexture(std::string const& name, std::string const& content) {
  if (name.empty() || content.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex);
  DoInsert(name, std::make_shared<const Texture>(Texture{content, name}));
  return true;
}

TextureTracker::ShippedTextures::ShippedTextures() {
  std::lock_guard<std::mutex> lock(mutex);
  ++shipments;
  last_shipped.reset();
}

TextureTracker::ShippedTextures::~ShippedTextures() {
  std::lock_guard<std::mutex> lock(mutex);
  if (--shipments == 0) shipped.clear();
  last_shipped.reset();
}

bool TextureTracker::ShippedTextures::Add(std::string const& name, std::string const& content) {
  if (name.empty() || content.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex);
  // Names that share the previous name's content name the same file.
  Content file = last_shipped && last_shipped->bytes == content
                     ? last_shipped
                     : std::make_shared<const Texture>(Texture{content, name});
  DoInsert(name, file);
  shipped[name] = file;
  const std::string bare = BareName(name);
  if (!bare.empty()) shipped[bare] = file;
  last_shipped = file;
  return true;
}

void TextureTracker::Bookmark() {
  std::lock_guard<std::mutex> lock(mutex);
  new_names.clear();
}

void TextureTracker::ForEachNewTexture(
    std::function<void(std::string const& name, std::string const& content)> const& visit) {
  if (!visit) return;
  // The visitor runs on a snapshot, outside the lock: a visitor that calls
  // back into the tracker must not deadlock the host's main thread. The
  // contents are immutable and shared, so their addresses stay meaningful.
  std::vector<std::pair<std::string, Content>> snapshot;
  {
    std::lock_guard<std::mutex> lock(mutex);
    snapshot.reserve(new_names.size());
    for (std::string const& key : new_names) {
      auto it = texfile_map.find(key);
      if (it != texfile_map.end()) snapshot.emplace_back(key, it->second);
    }
  }
  for (auto const& entry : snapshot) visit(entry.first, entry.second->bytes);
}

std::string TextureTracker::UpdateFile(std::string const& path, std::string const& name) {
  // Candidates: the texts that can name a file, the path first.
  if (path.empty() && name.empty()) return "";
  std::vector<std::string> candidates;
  for (std::string const& text : {path, name}) {
    if (NamesAFile(text) && UsableFileName(BareName(text))) candidates.push_back(text);
  }

  // The lock, for every way out below.
  std::lock_guard<std::mutex> lock(mutex);

  // The file a candidate names, the path's before the name's: among the
  // files the material being updated brought first; then the file at the
  // path itself, when this machine has one (another material's file of the
  // same bare name is not it); then among all tracked files.
  for (std::string const& candidate : candidates) {
    if (Content content = Find(shipped, candidate)) return CopyOr(path, candidate, content);
  }
  struct stat info;
  if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (Content theirs = AnotherProcesssCopy(path)) {
      const std::string copy = WorkingCopy(BareName(path), theirs);
      if (!copy.empty()) return copy;
    }
    return path;
  }
  for (std::string const& candidate : candidates) {
    if (Content content = Find(texfile_map, candidate)) return CopyOr(path, candidate, content);
  }
  return path;
}

}  // namespace Vorlux
