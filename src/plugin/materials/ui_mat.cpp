#include "materials/ui_mat.h"

#include <algorithm>
#include <ctime>

#include "materials/mat_manager.h"
#include "utils/files.h"

namespace Vorlux {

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
  const std::string path = Strings::GetPreviewTexturesPath() + file_name + "_" + std::to_string(seconds) + ".png";
  if (!MaterialManager::SavePngTexture(path, material_id_)) return false;
  preview_path_ = path;
  return true;
}

}  // namespace Vorlux
