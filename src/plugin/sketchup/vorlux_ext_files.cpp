// The outside-file methods of the Ruby class VorluxExt: the open-file panel
// for proxy models, textures and material files, and dropping the proxy
// files the model has loaded.
#include "sketchup/vorlux_ext_files.h"
#include "nodegraph/deletion_sync.h"

#include <string>

#include "sketchup/proxy_manager.h"
#include "utils/file_dialogs.h"
#include "utils/image_files.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

// Extensions the open panel allows, by the front end's kind number.
char const* BrowseExtensions(int kind) {
  switch (kind) {
    case 0: return "obj;vxs;vxpk";
    case 1: return ImageFiles::Extensions();
    case 2: return "vxs";
    default: return nullptr;
  }
}

VALUE BrowseFile(VALUE, VALUE prompt, VALUE kind) {
  std::string message = Ruby::Arg::Text(prompt);
  char const* extensions = BrowseExtensions(Ruby::Arg::Int(kind));
  if (!extensions) return Qnil;
  return Ruby::Result::Bytes(Strings::OpenFileBrowser(message, extensions, false));
}

VALUE ClearProxies(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  ProxyManager::ClearProxies();
  return Qtrue;
}

}  // namespace

void VorluxExtFiles::Init() {
  VALUE klass = Ruby::DefineClass("VorluxExt");
  Ruby::DefineSingleton<&BrowseFile>(klass, "browse_file");
  Ruby::DefineSingleton<&ClearProxies>(klass, "clear_proxies");
}

}  // namespace Vorlux
