#include "materials/texture_tracker.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "utils/files.h"

namespace Vorlux {
namespace {

using Content = std::shared_ptr<const std::string>;

std::mutex mutex;
// Key (full path or bare file name) -> file content, never empty.
std::map<std::string, Content> texfile_map;
// Key (a path as a graph gave it, or a bare file name) -> working copy.
std::map<std::string, std::string> filename_map;
// Keys registered since the last bookmark.
std::set<std::string> new_names;

std::string BareName(std::string const& key) { return Strings::SplitPath(key).second; }

bool NamesAFile(std::string const& text) { return text.find_first_of("./\\") != std::string::npos; }

// A bare name a working copy can be written under: "", "." and ".." would
// name the working folder or its parent.
bool UsableFileName(std::string const& file) { return !file.empty() && file != "." && file != ".."; }

void InsertOne(std::string const& key, Content const& content) {
  texfile_map[key] = content;
  filename_map.erase(key);  // its old working copy is stale
  new_names.insert(key);
}

// Under the lock.
void DoInsert(std::string const& key, std::string const& bytes) {
  if (key.empty() || bytes.empty()) return;
  const Content content = std::make_shared<const std::string>(bytes);
  InsertOne(key, content);
  const std::string file = BareName(key);
  if (!file.empty() && file != key) InsertOne(file, content);
}

}  // namespace

bool TextureTracker::AddTexture(std::string const& path) {
  if (path.empty()) return false;
  std::string bytes;
  if (!Strings::LoadFileContent(path, bytes) || bytes.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex);
  DoInsert(path, bytes);
  return true;
}

bool TextureTracker::AddTexture(std::string const& name, std::string const& content) {
  if (name.empty() || content.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex);
  DoInsert(name, content);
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
  for (auto const& entry : snapshot) visit(entry.first, *entry.second);
}

std::string TextureTracker::UpdateFile(std::string const& path, std::string const& name) {
  // Candidates: the texts that can name a file.
  if (path.empty() && name.empty()) return "";
  std::vector<std::string> candidates;
  if (NamesAFile(path)) candidates.push_back(path);
  if (NamesAFile(name)) candidates.push_back(name);

  // The lock, for every way out below.
  std::lock_guard<std::mutex> lock(mutex);

  // A working copy already written.
  for (std::string const& candidate : candidates) {
    const std::string file = BareName(candidate);
    if (!UsableFileName(file)) continue;
    auto it = filename_map.find(file);
    if (it != filename_map.end()) return it->second;
  }

  // Tracked content under a candidate's file name.
  std::string found;
  Content content;
  for (std::string const& candidate : candidates) {
    const std::string file = BareName(candidate);
    if (!UsableFileName(file)) continue;
    auto it = texfile_map.find(file);
    if (it != texfile_map.end()) {
      found = file;
      content = it->second;
      break;
    }
  }
  if (!content) return path;

  // The working copy. It goes when the process exits (the working folder
  // is registered for that), once however often it is written. A failed
  // write (a full disk) keeps any earlier copy whole and is logged; it is
  // not remembered, so the next update writes it again.
  const std::string copy = Strings::GetWorkingTexturesPath() + found;
  if (!Strings::SaveFileContent(copy, *content)) return copy;

  // Remember it under every name it was asked for.
  for (std::string const& candidate : candidates) {
    if (candidate != copy) filename_map[candidate] = copy;
    const std::string file = BareName(candidate);
    if (UsableFileName(file) && file != copy) filename_map[file] = copy;
  }
  return copy;
}

}  // namespace Vorlux
