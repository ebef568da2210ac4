#pragma once
// Writing the scene the engine holds to a file the user names, for another
// machine: scene text (.vxs) or a package that carries every file the scene
// names (.vxpk), which the engine's standalone renderer can render.
#include <string>

namespace Vorlux {

class SceneExport {
 public:
  // Writes the whole project scene to `path`, chosen by its extension (.vxs
  // or .vxpk, in any case), under a fresh name beside it that is renamed
  // over it once complete: a failed export leaves no partial file and any
  // file already there untouched. True when written; false, with an ERROR
  // line naming the path and the reason, when it cannot be (the folder,
  // the disk, a file the package must carry). A name with another extension
  // writes nothing and answers true, as front ends that call with other
  // values expect; the log says why (unless the name is empty).
  static bool Export(std::string const& path);
};

}  // namespace Vorlux
