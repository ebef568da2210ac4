#include "image_files.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "safe_file.h"

namespace Vorlux {
namespace ImageFiles {
namespace {

constexpr uint64_t kMaxImageFile = uint64_t(256) << 20;

uint32_t Fnv1a(unsigned char const* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// What says that a file is still the one hashed.
struct Seen {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  uint32_t hash = 0;
  bool operator==(Seen const& o) const {
    return device == o.device && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
  }
};

std::mutex mutex;
std::map<std::string, Seen>& Cache() {
  static auto* cache = new std::map<std::string, Seen>();  // outlives static teardown
  return *cache;
}

}  // namespace

uint32_t ContentHash(std::string const& path) {
  uint32_t const byName = Fnv1a(reinterpret_cast<unsigned char const*>(path.data()), path.size());
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return byName;
  Seen now;
  now.device = st.st_dev;
  now.inode = st.st_ino;
  now.size = st.st_size;
  now.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = Cache().find(path);
  if (found != Cache().end() && found->second == now) return found->second.hash;
  std::string bytes, error;
  if (!SafeFile::ReadRegular(path, kMaxImageFile, bytes, error)) return byName;
  now.hash = Fnv1a(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
  Cache()[path] = now;
  return now.hash;
}

}  // namespace ImageFiles
}  // namespace Vorlux
