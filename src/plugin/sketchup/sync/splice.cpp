#include "sketchup/sync/splice.h"

#include <algorithm>
#include <cstring>

namespace Vorlux {

// A record's placements are spread fairly evenly over the slots, so the
// search starts where an even spread puts it and gallops from there: the
// array is mostly not in cache, and a binary search from the middle would
// wait for a new line at almost every step.
size_t SlotGuess(std::vector<uint32_t> const& slots, size_t first, size_t last, uint32_t slot) {
  const uint64_t span = slots[last - 1] - slots[first];
  return first + static_cast<size_t>(uint64_t{slot - slots[first]} * (last - 1 - first) / span);
}

size_t SlotBound(std::vector<uint32_t> const& slots, size_t first, size_t last, uint32_t slot) {
  if (first == last || slots[first] >= slot) return first;
  if (slots[last - 1] < slot) return last;
  // From here slots[first] < slot <= slots[last - 1], and each loop keeps
  // slots[lo] < slot <= slots[hi].
  const size_t guess = SlotGuess(slots, first, last, slot);
  size_t lo = first, hi = last - 1;
  if (slots[guess] < slot) {
    lo = guess;
    for (size_t step = 1; hi - lo > step; step *= 2) {
      if (slots[lo + step] >= slot) {
        hi = lo + step;
        break;
      }
      lo += step;
    }
  } else {
    hi = guess;
    for (size_t step = 1; hi - lo > step; step *= 2) {
      if (slots[hi - step] < slot) {
        lo = hi - step;
        break;
      }
      hi -= step;
    }
  }
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (slots[mid] < slot ? lo : hi) = mid;
  }
  return hi;
}

namespace {

// Each run's old place in the arrays; true when every run keeps its length.
bool FindRanges(std::vector<uint32_t> const& slots, std::vector<PlacementRun> const& runs,
                std::vector<std::pair<size_t, size_t>>& ranges) {
  ranges.clear();
  bool same_lengths = true;
  size_t from = 0;
  const size_t n = slots.size();
  for (PlacementRun const& run : runs) {
    const size_t lo = SlotBound(slots, from, n, run.slot);
    size_t hi = lo;
    while (hi < n && slots[hi] == run.slot) ++hi;  // a slot places a few matrices in one record
    ranges.emplace_back(lo, hi);
    if (hi - lo != run.count) same_lengths = false;
    from = hi;
  }
  return same_lengths;
}

bool OverwriteInPlace(std::vector<Matrix<float>>& matrices, std::vector<PlacementRun> const& runs,
                      std::vector<std::pair<size_t, size_t>> const& ranges, Matrix<float> const* fresh) {
  bool changed = false;
  for (size_t r = 0; r < runs.size(); ++r) {
    if (runs[r].count == 0) continue;
    Matrix<float>* at = matrices.data() + ranges[r].first;
    const size_t bytes = runs[r].count * sizeof(Matrix<float>);
    if (std::memcmp(at, fresh + runs[r].begin, bytes) == 0) continue;
    std::memcpy(at, fresh + runs[r].begin, bytes);
    changed = true;
  }
  return changed;
}

// In place: the old entries between two runs (segment j, after run j - 1)
// move by the growth of the runs before them, and only those that move are
// copied. A segment moving right lands on the old place of the ones after
// it, which therefore move first; one moving left lands only on places
// already vacated. Then the new runs go into the gaps.
void ShiftAndFill(std::vector<uint32_t>& slots, std::vector<Matrix<float>>& matrices,
                  std::vector<PlacementRun> const& runs, Matrix<float> const* fresh, SpliceScratch& scratch) {
  std::vector<std::pair<size_t, size_t>> const& ranges = scratch.ranges;
  std::vector<ptrdiff_t>& shift = scratch.shift;
  const size_t runs_count = runs.size(), n = slots.size();
  shift.assign(runs_count + 1, 0);
  for (size_t r = 0; r < runs_count; ++r)
    shift[r + 1] =
        shift[r] + static_cast<ptrdiff_t>(runs[r].count) - static_cast<ptrdiff_t>(ranges[r].second - ranges[r].first);
  const size_t total = static_cast<size_t>(static_cast<ptrdiff_t>(n) + shift[runs_count]);
  if (total > n) {
    matrices.resize(total);
    slots.resize(total);
  }
  auto move = [&](size_t j) {
    if (shift[j] == 0) return;
    const size_t begin = ranges[j - 1].second, end = j < runs_count ? ranges[j].first : n;
    if (begin == end) return;
    const size_t to = static_cast<size_t>(static_cast<ptrdiff_t>(begin) + shift[j]);
    std::memmove(matrices.data() + to, matrices.data() + begin, (end - begin) * sizeof(Matrix<float>));
    std::memmove(slots.data() + to, slots.data() + begin, (end - begin) * sizeof(uint32_t));
  };
  size_t pending = 1;  // segments [pending, j) move right and wait for j
  for (size_t j = 1; j <= runs_count; ++j) {
    if (shift[j] > 0) continue;
    move(j);
    for (size_t q = j; q-- > pending;) move(q);
    pending = j + 1;
  }
  for (size_t q = runs_count + 1; q-- > pending;) move(q);
  for (size_t r = 0; r < runs_count; ++r) {
    const size_t to = static_cast<size_t>(static_cast<ptrdiff_t>(ranges[r].first) + shift[r]);
    std::copy(fresh + runs[r].begin, fresh + runs[r].begin + runs[r].count, matrices.begin() + to);
    std::fill(slots.begin() + to, slots.begin() + to + runs[r].count, runs[r].slot);
  }
  if (total < n) {
    matrices.resize(total);
    slots.resize(total);
  }
}

}  // namespace

bool SplicePlacements(std::vector<uint32_t>& slots, std::vector<Matrix<float>>& matrices,
                      std::vector<PlacementRun> const& runs, Matrix<float> const* fresh, SpliceScratch& scratch) {
  if (runs.empty()) return false;
  if (FindRanges(slots, runs, scratch.ranges)) return OverwriteInPlace(matrices, runs, scratch.ranges, fresh);
  ShiftAndFill(slots, matrices, runs, fresh, scratch);
  return true;
}

}  // namespace Vorlux
