#pragma once
// The Ruby class ExtUtils: the documents folder (ext_utils.cpp).
namespace Vorlux {

class ExtUtils {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
