/*
 * Chains each record's new runs by index through one shared vector, with the chain's ends held in
 * the record's mark. A mark counts only while its run_walk equals walk_, so Begin drops every
 * chain without visiting records.
 */
#include "sketchup/sync/runs.h"

#include "sketchup/mesh_material_map.h"

namespace Vorlux {

void RunStore::Begin() {
  ++walk_;
  links_.clear();
  matrices_.clear();
}

bool RunStore::Add(MeshMaterialMap& record, uint32_t slot, std::vector<Matrix<float>> const& fresh,
                   std::vector<MeshMaterialMap*>& touched) {
  const uint32_t at = static_cast<uint32_t>(links_.size());
  // The run's begin is read before the insert below: with 5 matrices stored and 3 fresh, it is
  // begin 5, count 3. An empty `fresh` still links a run, whose splice removes the slot's old
  // entries.
  links_.push_back({{slot, static_cast<uint32_t>(matrices_.size()), static_cast<uint32_t>(fresh.size())}, kNoRun});
  matrices_.insert(matrices_.end(), fresh.begin(), fresh.end());
  RecordSyncMark& mark = record.sync;
  if (mark.run_walk != walk_) {
    mark.run_walk = walk_;
    mark.first_run = at;
    mark.last_run = at;
    touched.push_back(&record);
    return true;
  }
  // Touch may have marked the record with an empty chain; its last_run is then kNoRun and must not
  // index links_.
  if (mark.first_run == kNoRun) {
    mark.first_run = at;
  } else {
    links_[mark.last_run].next = at;
  }
  mark.last_run = at;
  return false;
}

bool RunStore::Touch(MeshMaterialMap& record, std::vector<MeshMaterialMap*>& touched) {
  RecordSyncMark& mark = record.sync;
  if (mark.run_walk == walk_) return false;
  mark.run_walk = walk_;
  mark.first_run = mark.last_run = kNoRun;
  touched.push_back(&record);
  return true;
}

bool RunStore::HasRuns(MeshMaterialMap const& record) const {
  return record.sync.run_walk == walk_ && record.sync.first_run != kNoRun;
}

uint32_t RunStore::FirstSlot(MeshMaterialMap const& record) const { return links_[record.sync.first_run].run.slot; }

bool RunStore::Splice(MeshMaterialMap& record) {
  runs_.clear();
  // Chain order is Add order, so slots must be added ascending: the splice searches for each run
  // only past the previous one.
  if (record.sync.run_walk == walk_)
    for (uint32_t at = record.sync.first_run; at != kNoRun; at = links_[at].next) runs_.push_back(links_[at].run);
  record.sync.run_walk = 0;  // spliced: none left
  return SplicePlacements(record.slots, record.placed, runs_, matrices_.data(), scratch_);
}

}  // namespace Vorlux
