#pragma once
// The new runs of a re-application: each re-walked slot's matrices for each
// record it places into, chained per record in slot order, all in one
// buffer (a re-walk writes into one buffer, not into one per record). They
// live until the record is spliced, just before its write.
#include <cstdint>
#include <vector>

#include <vorlux/values.h>

#include "sketchup/sync/splice.h"

namespace Vorlux {

class MeshMaterialMap;

class RunStore {
 public:
  // Forgets every run: a new re-walk starts under a new number.
  void Begin();
  // Appends slot `slot`'s new run for `record`; a record that gets its
  // first run of this re-walk is appended to `touched` (and true returned).
  bool Add(MeshMaterialMap& record, uint32_t slot, std::vector<Matrix<float>> const& fresh,
           std::vector<MeshMaterialMap*>& touched);
  // Lists a record whose placements changed in place in `touched` (once:
  // true then), with no run of its own yet.
  bool Touch(MeshMaterialMap& record, std::vector<MeshMaterialMap*>& touched);
  bool HasRuns(MeshMaterialMap const& record) const;
  // The slot of the record's first run (HasRuns).
  uint32_t FirstSlot(MeshMaterialMap const& record) const;
  // Splices the record's runs into its placements and forgets them; true
  // when its matrices changed.
  bool Splice(MeshMaterialMap& record);

 private:
  static constexpr uint32_t kNoRun = UINT32_MAX;
  struct Link {
    PlacementRun run;
    uint32_t next;  // kNoRun: the record's last
  };
  std::vector<Link> links_;
  std::vector<Matrix<float>> matrices_;
  uint64_t walk_ = 1;               // records start at 0: no runs
  std::vector<PlacementRun> runs_;  // one record's, reused
  SpliceScratch scratch_;
};

}  // namespace Vorlux
