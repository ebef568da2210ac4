#pragma once
// A material as the plug-in's material UI shows it: its display name, the
// path of its latest preview image and the material id it previews.
#include <mutex>
#include <string>
#include <utility>

namespace Vorlux {

class UiMat {
 public:
  UiMat(std::string name, int material_id) : name_(std::move(name)), material_id_(material_id) {}

  std::string const& GetName() const { return name_; }
  void SetName(std::string const& name) { name_ = name; }
  std::string const& GetPreviewPath() const { return preview_path_; }
  int GetMaterialId() const { return material_id_; }

  // Renders the material into a new PNG in the previews folder, named
  // <name>_<seconds since the epoch>.png (with _1, _2, ... before .png when
  // another process's file, or a link, holds that name); the name's spaces
  // become '_' for good. Without `force`, an existing preview file is kept (false). The
  // preview path changes only when the file was written (true).
  bool BuildPreviewTexture(bool force);

 private:
  std::string name_;
  std::string preview_path_;
  int material_id_;
  // Held while a preview is built.
  std::mutex lock_;
};

}  // namespace Vorlux
