#pragma once
// One material set: the library materials of one imported engine scene
// file under one category number, keyed in the loader by the file's path.
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

namespace Vorlux {

class VxsMaterialSet {
 public:
  // The loader's set for `path` when there is one (its name stays as it
  // was); otherwise a new set with the next category number, stored in the
  // loader. Null while the material manager has no loader.
  static std::shared_ptr<VxsMaterialSet> Create(std::string name, std::string path);

  // Erases the set's materials from the registry and destroys their nodes
  // that nothing uses; the ids stay listed.
  void Clean();
  // Stores each record under the set's ids in order, taking new ids for
  // records beyond them and dropping ids beyond the records.
  void AddMaterials(Json::Value const& materials);

  std::string name;          // file name of the source
  std::string path;          // full path of the source (the loader's key)
  std::vector<int> indices;  // material ids, in the source's order
  int category = 0;          // category number given at creation
};

}  // namespace Vorlux
