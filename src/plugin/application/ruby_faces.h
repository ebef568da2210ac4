#pragma once
// The bundle's Ruby classes, registered from one ordered list
// (ruby_faces.cpp). Each class, or each concern of VorluxExt, has its own
// file with its own Init; each manager's Ext::Init registers its stretch of
// the list, so the order of the whole is the order of the managers' Init.

namespace Vorlux {
namespace RubyFaces {

// Which manager's Init registers an entry.
enum class Owner { kApplication, kRenderScene, kModel, kMaterials };

// Calls, in list order, the Init of every entry `owner` registers.
void Register(Owner owner);

}  // namespace RubyFaces
}  // namespace Vorlux
