#pragma once
// The Ruby class ExtInstance: instances added, updated, edited, shown and
// hidden (ext_instance.cpp).
namespace Vorlux {

class ExtInstance {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
