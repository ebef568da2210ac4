#pragma once
// The package container (.vxpk): a zip archive holding the scene text as
// "scene.vxs" and the files the scene uses under "files/".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vorlux {
namespace Package {

constexpr char kSceneEntry[] = "scene.vxs";
constexpr char kFilesFolder[] = "files/";

struct Entry {
  std::string name;  // path inside the archive
  std::string data;
};

// Writes (replacing) a zip archive at `path`. False with `error` on failure
// (and, when given, `systemError` the error number of a failed system call,
// else 0); no partial archive is left behind.
bool WriteZip(std::string const& path, std::vector<Entry> const& entries, std::string& error,
              int* systemError = nullptr);

// What a package may hold. A package comes from outside; these keep a small
// archive from expanding without bound (a zip bomb), or from keeping the
// host busy with a huge number of entries. They are checked on the archive's
// directory before anything is expanded.
struct Limits {
  uint64_t maxEntries = 10000;              // files and folders
  uint64_t maxTotal = uint64_t(512) << 20;  // expanded bytes, all entries
  // The expanded total may exceed the archive's own size this many times,
  // once it is past `ratioFloor` (small, very regular scene texts compress
  // far better than this and are harmless).
  uint64_t maxRatio = 200;
  uint64_t ratioFloor = uint64_t(16) << 20;
};

// An open package: its entry directory checked against the limits; entries
// are expanded one at a time, only when asked for.
class Reader {
 public:
  Reader();
  ~Reader();
  Reader(Reader const&) = delete;
  Reader& operator=(Reader const&) = delete;

  // False with `error` for a file that is no regular file, no zip, or a zip
  // past the limits.
  bool Open(std::string const& path, std::string& error, Limits const& limits = Limits());
  // Names of the regular (non-folder) entries, in archive order.
  std::vector<std::string> const& Names() const;
  bool Has(std::string const& name) const;
  // The entry's expanded size as the directory gives it (0 when unknown).
  uint64_t Size(std::string const& name) const;
  // The entry's bytes; false with `error` for an unknown or unreadable entry.
  bool Read(std::string const& name, std::string& data, std::string& error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads every regular entry of the zip at `path` within `limits`. False with
// `error` when it is not a readable zip or is past the limits.
bool ReadZip(std::string const& path, std::vector<Entry>& entries, std::string& error, Limits const& limits = Limits());

// True for an entry name that stays inside the archive's folder when
// extracted: relative, no "..", no backslash, no empty parts.
bool IsSafeEntryName(std::string const& name);

}  // namespace Package
}  // namespace Vorlux
