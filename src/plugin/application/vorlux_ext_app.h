#pragma once
// The application's methods of the Ruby class VorluxExt: debug, log,
// shutdown (vorlux_ext_app.cpp).
namespace Vorlux {

class VorluxExtApp {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
