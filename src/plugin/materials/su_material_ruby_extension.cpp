// The Ruby class "ExtMaterial": host materials in, and the plug-in-wide
// material options the front end reads back.
#include <string>

#include <vorlux/info.h>

#include "materials/su_material.h"
#include "nodegraph/node_utils.h"
#include "sketchup/su_manager.h"
#include "utils/files.h"
#include "utils/ruby_method.h"
#include "utils/strings.h"

namespace Vorlux {
namespace {

constexpr const char* kSkpFile = "SKP file";
constexpr const char* kLocalFolder = "Local folder";

// Must stay equal to the value Reset assigns, since InitExt runs Reset and overwrites this initial
// one.
NodeType default_material = 16;
int texture_method = 0;  // 0: kSkpFile, 1: kLocalFolder
// Empty until Reset fills it in, which InitExt does before any Ruby method is registered.
std::string texture_folder;

// The engine's type name without its 7-character prefix, title-cased.
std::string MaterialTypeName(NodeType type) {
  // A null name becomes an empty string, because building a std::string from a null pointer is
  // undefined.
  const char* name = ApiInfo::getNodeTypeName(type);
  const std::string full = name ? name : "";
  // Skips seven characters, so "VORLUX_MESH" leaves "MESH" for TitleCase; a name of seven
  // characters or fewer has nothing after the prefix and yields an empty string.
  return Strings::TitleCase(full.size() > 7 ? full.substr(7) : std::string());
}

VALUE GetDefaultMaterial(VALUE) { return Ruby::Result::Utf8(MaterialTypeName(default_material)); }

VALUE GetTextureMethod(VALUE) { return Ruby::Result::Utf8(texture_method == 1 ? kLocalFolder : kSkpFile); }

VALUE GetTextureFolder(VALUE) { return Ruby::Result::Utf8(texture_folder); }

VALUE PresentQ(VALUE, VALUE id) { return Ruby::Result::Bool(SketchupManager::IsMaterialValid(Ruby::Arg::Int(id))); }

// Matches the text exactly against the same MaterialTypeName form that GetDefaultMaterial returns,
// so a value read from there can be passed back. The first matching type wins; an unknown name
// leaves the default as it was and returns false.
VALUE SetDefaultMaterial(VALUE, VALUE name) {
  const std::string wanted = Ruby::Arg::Text(name);
  for (NodeType type : NodeUtils::MaterialTypes()) {
    if (MaterialTypeName(type) == wanted) {
      default_material = type;
      return Qtrue;
    }
  }
  return Qfalse;
}

VALUE SetTextureMethod(VALUE, VALUE method) {
  const std::string wanted = Ruby::Arg::Text(method);
  if (wanted == kSkpFile) {
    // The folder is requested only on a real switch from the other method; choosing the current
    // method again just returns true.
    if (texture_method == 1) Strings::MakeFolder(Strings::GetWorkingTexturesPath(), true);
    texture_method = 0;
    return Qtrue;
  }
  if (wanted == kLocalFolder) {
    if (texture_method == 0) Strings::MakeFolder(texture_folder, true);
    texture_method = 1;
    return Qtrue;
  }
  return Qfalse;
}

VALUE SetTextureFolder(VALUE, VALUE folder) {
  const std::string path = Ruby::Arg::Text(folder);
  if (path.empty()) return Qfalse;
  texture_folder = path;
  return Qtrue;
}

VALUE UpdateMaterial(VALUE, VALUE data) { return Ruby::Result::Bool(SuMaterial::Update(Ruby::Arg::Array(data))); }

}  // namespace

namespace MaterialOptions {
int DefaultMaterial() { return default_material; }
int TextureMethod() { return texture_method; }
// Returns a reference to the live string, so a caller holding it sees later changes by
// SetTextureFolder or Reset.
const std::string& TextureFolder() { return texture_folder; }
void Reset() {
  default_material = 16;
  texture_method = 0;
  texture_folder = Strings::GetCustomTexturesPath();
}
}  // namespace MaterialOptions

void SuMaterial::InitExt(VALUE klass) {
  // Comes first so that the getters have defined values from the first Ruby call; running InitExt
  // again would discard the user's choices.
  MaterialOptions::Reset();
  Ruby::DefineSingleton<&GetDefaultMaterial>(klass, "get_default_material");
  Ruby::DefineSingleton<&GetTextureMethod>(klass, "get_texture_method");
  Ruby::DefineSingleton<&GetTextureFolder>(klass, "get_texture_folder");
  Ruby::DefineSingleton<&PresentQ>(klass, "present?");
  Ruby::DefineSingleton<&SetDefaultMaterial>(klass, "set_default_material");
  Ruby::DefineSingleton<&SetTextureMethod>(klass, "set_texture_method");
  Ruby::DefineSingleton<&SetTextureFolder>(klass, "set_texture_folder");
  Ruby::DefineSingleton<&UpdateMaterial>(klass, "update");
}

}  // namespace Vorlux
