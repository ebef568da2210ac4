#include "materials/ui_mat.h"

#include <algorithm>
#include <ctime>

#include "materials/mat_manager.h"
#include "utils/files.h"

namespace Vorlux {
namespace {
// Names tried beside a preview name that another process's file holds.
constexpr int kOtherNames = 100;
}  // namespace

bool UiMat::BuildPreviewTexture(bool force) {
  // Locked before the check: a build that waited for another one sees its
  // file and keeps it.
  std::lock_guard<std::mutex> hold(lock_);
  if (!force && !preview_path_.empty() && Strings::FileExists(preview_path_)) return false;
  std::replace(name_.begin(), name_.end(), ' ', '_');
  // The stored name keeps any '/', but the file must stay in the previews
  // folder.
  std::string file_name = name_;
  std::replace(file_name.begin(), file_name.end(), '/', '_');
  long long const seconds = static_cast<long long>(std::time(nullptr));
  const std::string stem = Strings::GetPreviewTexturesPath() + file_name + "_" + std::to_string(seconds);
  // Another SketchUp of the user may have built a preview of a material of
  // the same name in the same second: that file stays its own.
  std::string path = stem + ".png";
  for (int n = 1; n < kOtherNames && !Strings::IsFreeOrOwnFile(path); ++n)
    path = stem + "_" + std::to_string(n) + ".png";
  if (!MaterialManager::SavePngTexture(path, material_id_)) return false;
  preview_path_ = path;
  return true;
}

}  // namespace Vorlux
