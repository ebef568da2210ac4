#pragma once
// The Ruby class ExtStream: the geometry stream of one definition, call by
// call or in bulk (ext_stream.cpp).
namespace Vorlux {

class ExtStream {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
