// The Ruby class ExtUtils: the folder the plug-in keeps its files under.
#include "utils/ext_utils.h"

#include "utils/files.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

VALUE GetDocumentsFolder(VALUE) { return Ruby::Result::Bytes(Strings::GetMyDocumentsPath()); }

}  // namespace

void ExtUtils::Init() {
  VALUE klass = Ruby::DefineClass("ExtUtils");
  Ruby::DefineSingleton<&GetDocumentsFolder>(klass, "get_documents_folder");
}

}  // namespace Vorlux
