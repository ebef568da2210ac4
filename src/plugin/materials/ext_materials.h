#pragma once
// The Ruby class ExtMaterials: scene materials created and restored, a host
// material serialised with its textures, texture scales, names, previews
// and path hashes (ext_materials.cpp).
namespace Vorlux {

class ExtMaterials {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
