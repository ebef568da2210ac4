#pragma once
// The engine side's Ruby face: the render methods of VorluxExt and the
// entity classes ExtDefinition, ExtEntity, ExtInstance and ExtMaterial.
namespace Vorlux {

class VorluxManagerExt {
 public:
  // Defines (or reopens) the classes and registers their singleton methods.
  static void Init();
};

}  // namespace Vorlux
