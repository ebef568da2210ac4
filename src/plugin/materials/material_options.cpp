// Plug-in-wide material options: the type of a host material's own node,
// and where textures are kept ("SKP file" or "Local folder").
#include <string>

#include <vorlux/info.h>

#include "materials/su_material.h"
#include "nodegraph/node_utils.h"
#include "utils/engine_ids.h"
#include "utils/files.h"
#include "utils/strings.h"

namespace Vorlux {
namespace {

// Both names are returned by TextureMethodName and accepted by SetTextureMethod, so a saved name
// can be read back only while they match exactly.
constexpr char const* kSkpFile = "SKP file";
constexpr char const* kLocalFolder = "Local folder";

NodeType default_material = Ids::Node::kGlossyMaterial;
int texture_method = 0;  // 0: kSkpFile, 1: kLocalFolder
// Empty until Reset or SetTextureFolder fills it.
std::string texture_folder;

// The engine's type name without its 7-character prefix, title-cased.
std::string MaterialTypeName(NodeType type) {
  char const* name = ApiInfo::getNodeTypeName(type);
  const std::string full = name ? name : "";
  // The length check keeps substr from throwing on names under 7 characters; a 10-character name
  // keeps its last 3, and one of 7 or fewer gives "".
  return Strings::TitleCase(full.size() > 7 ? full.substr(7) : std::string());
}

}  // namespace

namespace MaterialOptions {

int DefaultMaterial() { return default_material; }
int TextureMethod() { return texture_method; }
std::string const& TextureFolder() { return texture_folder; }

void Reset() {
  default_material = Ids::Node::kGlossyMaterial;
  texture_method = 0;
  texture_folder = Strings::GetCustomTexturesPath();
}

std::string DefaultMaterialName() { return MaterialTypeName(default_material); }

bool SetDefaultMaterial(std::string const& name) {
  // Names are compared in their title-cased form, as DefaultMaterialName returns them; the first
  // match wins, and an unknown name leaves the default unchanged.
  for (NodeType type : NodeUtils::MaterialTypes()) {
    if (MaterialTypeName(type) == name) {
      default_material = type;
      return true;
    }
  }
  return false;
}

std::string TextureMethodName() { return texture_method == 1 ? kLocalFolder : kSkpFile; }

bool SetTextureMethod(std::string const& name) {
  if (name == kSkpFile) {
    // The folder is requested only on a real change of method; choosing the current one again just
    // returns true.
    if (texture_method == 1) Strings::MakeFolder(Strings::GetWorkingTexturesPath(), true);
    texture_method = 0;
    return true;
  }
  if (name == kLocalFolder) {
    // Uses the folder set at this moment, since SetTextureFolder only stores its path.
    if (texture_method == 0) Strings::MakeFolder(texture_folder, true);
    texture_method = 1;
    return true;
  }
  return false;
}

bool SetTextureFolder(std::string const& path) {
  if (path.empty()) return false;
  texture_folder = path;
  return true;
}

}  // namespace MaterialOptions
}  // namespace Vorlux
