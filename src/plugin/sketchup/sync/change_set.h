#pragma once
// The change set: the instances whose own state changed since the last
// application (transform, visibility, material, definition, edit state),
// or the note that something else the walk reads changed and the whole
// model is walked again. From the instances it finds the top-level slots to
// walk again and why, and re-walks them into new runs.
#include <cstdint>
#include <memory>
#include <vector>

#include "sketchup/sync/walk.h"

namespace Vorlux {

class Entity;
class Instance;
class MeshMaterialMap;
class RunStore;

class ChangeSet {
 public:
  void MarkInstance(Instance& instance, size_t instance_count);
  // Top-level slot `k` lost its instance: the next re-walk walks it whole.
  void MarkSlotEmptied(uint32_t k) { emptied_slots_.push_back(k); }
  // A placed definition's child list changed: the slots that place it are
  // walked again for what its old and new children place.
  void MarkChildren(PlacedDefinition& placed) { changed_children_.push_back(&placed); }
  void MarkModel();
  bool ModelChanged() const { return model_changed_; }
  // Forgets the changes (after an application took them).
  void Clear();
  // Re-walks the slots that reach the changed instances; the records that
  // got new runs go to `touched`, `unwired` says one of them has no group
  // input yet.
  void Rewalk(Structure& structure, WalkCounters& counters, RunStore& runs, std::vector<MeshMaterialMap*>& touched,
              bool& unwired);

 private:
  // Why a slot is walked again: its own top-level instance changed (it all
  // may differ), or an instance nested in it did. Then only the records of
  // the definitions that instance placed before or places now can differ
  // in that slot, and the others keep their runs: a part inside an
  // assembly placed a thousand times does not respill every record of the
  // assembly.
  static constexpr uint32_t kNoCause = UINT32_MAX, kWholeSlot = UINT32_MAX - 1;
  struct Change {
    Instance* instance;
    PlacedDefinition* before;  // what it placed at the last walk, or null
    uint32_t why;              // its entry in reach_, kNoCause for none
  };

  void ForgetMarked();
  void CollectChanges(Structure const& structure);
  void ResetMarks(size_t slot_count);
  // How far a slot's changes let its re-walk step over what did not
  // change: all moves (MoveSlot, in place), moves and visibility toggles
  // (CopySlot, into runs), or anything (the plain and restricted re-walks).
  enum Kind : char { kAnyChange = 0, kToggles = 1, kMoves = 2 };
  void MarkSlot(uint32_t k, uint32_t why, Kind kind = kAnyChange);
  void MarkPlacing(Structure const& structure, Definition const* parent, uint32_t why, Kind kind);
  void AddReach(Structure& structure, std::vector<Definition const*>& defs, PlacedDefinition* from);
  void AddChildrenReach(Structure& structure, std::vector<Definition const*>& defs, PlacedDefinition const& placed);
  uint32_t NewCause();
  void FindChildListCauses(Structure& structure);
  void MarkChildListSlots(Structure& structure, WalkCounters& counters);
  void FindDirtySlots(Structure& structure, WalkCounters& counters);
  void SortDirty();
  void RewalkDirty(Structure& structure, WalkCounters& counters, RunStore& runs, std::vector<MeshMaterialMap*>& touched,
                   bool& unwired);
  bool MoveDirty(Walk& walk, WalkCounters& counters, uint32_t k, RunStore& runs, std::vector<MeshMaterialMap*>& touched,
                 bool& unwired);
  bool CopyDirty(Structure& structure, Walk& walk, WalkCounters& counters, uint32_t k, RunStore& runs,
                 std::vector<MeshMaterialMap*>& touched, bool& unwired);

  // An instance marked changed: its address is good while the weak pointer
  // has not expired (the plug-in runs on the host's one thread).
  struct Marked {
    std::weak_ptr<Entity> weak;
    Instance* instance;
  };
  std::vector<Marked> marked_instances_;  // since the last application
  std::vector<uint32_t> emptied_slots_;   // slots whose instance left, since then
  // Placed definitions whose child list changed since then (they stay
  // placed: a definition leaves only with a whole walk), and the cause
  // each got in this re-walk.
  std::vector<PlacedDefinition*> changed_children_;
  std::vector<uint32_t> children_causes_;
  bool model_changed_ = true;  // a full walk is due
  // The last re-walk's buffers, kept: a re-application after a small edit
  // should not pay for allocating them again. Only the last call's
  // entries are reset: the slots are as many as the model's top-level
  // entities, the dirty ones a handful.
  std::vector<uint64_t> marked_;                       // a bit per slot
  std::vector<uint32_t> dirty_;                        // slots to walk again
  std::vector<uint32_t> cause_;                        // per slot: kNoCause, kWholeSlot or a nested change
  std::vector<Kind> kinds_;                            // per slot: the least kind of its changes
  uint64_t moves_mark_ = 0;                            // the Walk::only_mark of the moving re-walks
  std::vector<std::vector<Definition const*>> reach_;  // per nested change: the definitions it places
  std::vector<uint64_t> reach_mark_;                   // and the Walk::only_mark of a re-walk for it
  size_t nested_ = 0;
  std::vector<Change> changes_;
  std::vector<PlacedDefinition*> stack_, seen_;
  std::unique_ptr<Walk> walk_;  // its per-record matrix buffers are kept
};

}  // namespace Vorlux
