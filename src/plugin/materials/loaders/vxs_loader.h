#pragma once
// The material library loader: the materials found in imported engine
// scene files become material sets, one per file path, whose library ids
// (10000 and up) and category survive re-imports of the same file.
#include <map>
#include <memory>
#include <string>

#include <json/json.h>

namespace Vorlux {

class VxsMaterialSet;

class VxsMaterialLoader {
 public:
  static constexpr int kFirstSlot = 10000;
  // Scene materials start here; library ids never reach it.
  static constexpr int kEndSlot = 20000;

  VxsMaterialLoader();
  ~VxsMaterialLoader();
  VxsMaterialLoader(VxsMaterialLoader const&) = delete;
  VxsMaterialLoader& operator=(VxsMaterialLoader const&) = delete;

  // Drops the UI materials of the ids handed out, starts again at 10000 and
  // forgets the sets. The registry has already forgotten the materials.
  void Clear();

  // Registers the materials (node records; null for none) found in the
  // file `path` as that file's set, reusing the set's ids.
  void AddExisting(std::string path, Json::Value& materials);

  int GetNextSlot() const { return next_slot_; }
  // Hands out the next library id; -1 once the library range is used up.
  int TakeNextSlot();

  std::shared_ptr<VxsMaterialSet> FindSet(std::string const& path) const;
  void StoreSet(std::string const& path, std::shared_ptr<VxsMaterialSet> set);
  std::map<std::string, std::shared_ptr<VxsMaterialSet>> const& GetSets() const { return sets_; }

 private:
  int next_slot_ = kFirstSlot;
  std::map<std::string, std::shared_ptr<VxsMaterialSet>> sets_;
};

}  // namespace Vorlux
