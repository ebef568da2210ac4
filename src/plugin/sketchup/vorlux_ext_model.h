#pragma once
// The model methods of the Ruby class VorluxExt: applying the mirror to
// the engine, the edit list and transform, the top-level entity list
// (vorlux_ext_model.cpp).
namespace Vorlux {

class VorluxExtModel {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
