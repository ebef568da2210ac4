#pragma once
// The Ruby class ExtEntity: presence test and deletion of mirrored entities
// (ext_entity.cpp).
namespace Vorlux {

class ExtEntity {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
