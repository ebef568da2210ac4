#pragma once
// The material manager's part of the Ruby face: the class ExtMaterials
// (materials/ext_materials.cpp), registered from the bundle's list of Ruby
// classes (application/ruby_faces.cpp).

namespace Vorlux {

class MaterialManagerExt {
 public:
  // Called by MaterialManager::Init.
  static void Init();
};

}  // namespace Vorlux
