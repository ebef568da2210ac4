#pragma once
// The outside-file methods of the Ruby class VorluxExt: the open-file panel
// for models, proxies and textures, and dropping the loaded proxy files
// (vorlux_ext_files.cpp).
namespace Vorlux {

class VorluxExtFiles {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
