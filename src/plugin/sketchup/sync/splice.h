#pragma once
// The splice: a record's placements are ordered by top-level slot, and a
// re-walk of some slots replaces each of those slots' runs of matrices by
// the run it made now (longer, shorter or the same length). A pure function
// of its arguments: the record's arrays, the new runs and their matrices.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <vorlux/values.h>

namespace Vorlux {

// One slot's new run: `count` matrices at `begin` of the fresh matrices.
struct PlacementRun {
  uint32_t slot;
  uint32_t begin;
  uint32_t count;
};

// Buffers a splice reuses from one call to the next.
struct SpliceScratch {
  std::vector<std::pair<size_t, size_t>> ranges;  // each run's old place
  std::vector<ptrdiff_t> shift;                   // of each segment between runs
};

// The first position in [first, last) of `slots` (ascending) that is not
// below `slot`.
size_t SlotBound(std::vector<uint32_t> const& slots, size_t first, size_t last, uint32_t slot);
// Where an even spread of a record's placements over its slots puts
// `slot` in [first, last): the start of SlotBound's search (first < last).
size_t SlotGuess(std::vector<uint32_t> const& slots, size_t first, size_t last, uint32_t slot);

// Replaces in `slots` and `matrices` (one entry per placement, slots never
// decreasing) the entries of each run's slot by that run's matrices, taken
// from `fresh`; `runs` are in ascending slot order, one per slot. True when
// any matrix changed (a run that only rewrites equal matrices changes
// nothing).
bool SplicePlacements(std::vector<uint32_t>& slots, std::vector<Matrix<float>>& matrices,
                      std::vector<PlacementRun> const& runs, Matrix<float> const* fresh, SpliceScratch& scratch);

}  // namespace Vorlux
