#pragma once
// The package container (.vxpk): a zip archive holding the scene text as
// "scene.vxs" and the files the scene uses under "files/".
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

// Writes (replacing) a zip archive at `path`. False with `error` on failure;
// no partial archive is left behind.
bool WriteZip(std::string const& path, std::vector<Entry> const& entries, std::string& error);

// Reads every regular entry of the zip at `path`, at most `max_total` bytes
// in all. False with `error` when it is not a readable zip.
bool ReadZip(std::string const& path, std::vector<Entry>& entries, std::string& error,
             size_t max_total = size_t(1) << 31);

// True for an entry name that stays inside the archive's folder when
// extracted: relative, no "..", no backslash, no empty parts.
bool IsSafeEntryName(std::string const& name);

}  // namespace Package
}  // namespace Vorlux
