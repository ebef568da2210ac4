#pragma once
// The render scene's part of the Ruby face: the render and outside-file
// methods of VorluxExt and the entity classes ExtDefinition, ExtEntity,
// ExtInstance and ExtMaterial (registered from the bundle's list of Ruby
// classes, application/ruby_faces.cpp).
namespace Vorlux {

class VorluxManagerExt {
 public:
  // Called by VorluxManager::Init.
  static void Init();
};

}  // namespace Vorlux
