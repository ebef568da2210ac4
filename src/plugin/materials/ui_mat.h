#pragma once
// A material as the plug-in's material UI shows it: its display name, the
// path of its latest preview image and the material id it previews. The
// registry looks these up by material id; building previews comes with the
// preview renderer.
#include <mutex>
#include <utility>
#include <string>

namespace Vorlux {

class UiMat {
 public:
  UiMat(std::string name, int material_id) : name_(std::move(name)), material_id_(material_id) {}

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetPreviewPath() const { return preview_path_; }
  int GetMaterialId() const { return material_id_; }

 private:
  std::string name_;
  std::string preview_path_;
  int material_id_;
  // Held while a preview is built.
  std::mutex lock_;
};

}  // namespace Vorlux
