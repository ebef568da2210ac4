#pragma once
// The walk: the descent from a top-level slot through every definition's
// child instances, which places one engine matrix per placement into the
// record of its (definition, material) pair. The one descent serves three
// passes: the full walk (matrices straight into the records), the re-walk
// of one slot after an edit (matrices into buffers that are spliced in
// later, optionally restricted to the placements leading to a few
// definitions), and the sizing pass before a first walk (counts only).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <vorlux/values.h>

#include "sketchup/sync/structure.h"

namespace Vorlux {

class Definition;

// One walk from one top-level slot.
struct Walk {
  explicit Walk(Structure& structure) : structure(&structure) {}

  Structure* structure;
  uint32_t slot = 0;
  uint64_t mark = 0;                      // RecordSyncMark::walk_mark of this walk
  bool full = true;                       // matrices go straight into the records
  size_t depth = 0;                       // definitions being expanded (on_path)
  std::vector<PlacedDefinition*> placed;  // definitions placed, no duplicates
  std::vector<MeshMaterialMap*> records;  // records given matrices, no duplicates
  // A re-walk's matrices per record, in the order of `records` (the first
  // records.size() entries; the buffers are kept for the next slot).
  std::vector<std::vector<Matrix<float>>> matrices;
  bool refused = false;
  NestingRefusal refusal{};
  // The last record used: consecutive placements mostly share it.
  Definition* last_definition = nullptr;
  int last_material = 0;
  MeshMaterialMap* last_record = nullptr;
  size_t last_index = 0;
  // A re-walk for a change nested in the slot places only these
  // definitions (the records of the others keep their runs), and enters
  // only the placements that lead to one of them; null: everything.
  std::vector<Definition const*> const* only = nullptr;
  uint64_t only_mark = 0;    // PlacedDefinition::reach_mark of `only`
  bool whole_again = false;  // the restricted re-walk met a record it has not used
  // A moving re-walk (MoveSlot): the changed instances only moved, so
  // every placement keeps its place in its record and the walk computes
  // only those below them, writing them where they are; the rest it steps
  // over by their counts. Its writes wait in `moves` until the slot's
  // walk has met every entry it expected.
  struct Move {
    MeshMaterialMap* record;
    uint32_t at;
    Matrix<float> matrix;
  };
  std::vector<Move> moves;
  std::vector<MeshMaterialMap*> cursored;  // records it placed into or stepped over
  bool move_failed = false;
  bool copying = false;           // CopySlot: new runs instead of writes in place
  size_t fresh_depth = SIZE_MAX;  // below a changed instance entered at this depth

  void Clear();
};

// Numbers that tell one walk (or one restricted re-walk's filter) from the
// next; they outlive the structure's epochs.
struct WalkCounters {
  uint64_t walks = 0;
  uint64_t reaches = 0;
};

// The whole model from the root's top-level slots, as from scratch: the
// structure starts a new epoch, every registered definition's records are
// emptied and refilled.
void WalkModel(Structure& structure, WalkCounters& counters, std::shared_ptr<Definition> const& root);
// Walks top-level slot `k` again into walk.matrices (restricted to
// walk.only when set) and files the definitions it placed; the caller files
// its records.
void RewalkSlot(Walk& walk, WalkCounters& counters, uint32_t k);
// The moving re-walk of slot `k` for the changes of walk.only (each
// instance changed only moved): true when it found every entry where the
// last walk put it, its writes then in walk.moves; false, and nothing to
// write, when the slot must be re-walked as usual.
bool MoveSlot(Walk& walk, WalkCounters& counters, uint32_t k);
// The copying re-walk of slot `k`: as MoveSlot, for moves and visibility
// toggles; the slot's new run of every record it changed in walk.records
// and walk.matrices (RecordSyncMark::run_changed), the definitions it now
// places filed. False, and nothing filed, when the slot must be re-walked
// as usual.
bool CopySlot(Walk& walk, WalkCounters& counters, uint32_t k);

}  // namespace Vorlux
