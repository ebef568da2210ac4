#pragma once
// The Ruby class ExtDefinition: definitions created, updated and queried
// (ext_definition.cpp).
namespace Vorlux {

class ExtDefinition {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
