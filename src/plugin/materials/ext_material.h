#pragma once
// The Ruby class ExtMaterial: host materials in, and the plug-in-wide
// material options (ext_material.cpp).
namespace Vorlux {

class ExtMaterial {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
