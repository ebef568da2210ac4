#pragma once
// What the geometry sync notes on the mirror's own objects between two
// applications. Each object carries one of these as a single member that
// only the sync reads and writes (sketchup/sync/): the objects' other
// fields are the model. They sit in the objects, not in tables of the
// sync's, because the walk reads them next to the model data on every
// placement; every field is stale unless its `epoch` is the sync's current
// structure epoch (Structure::epoch, structure.h).
#include <cstdint>

namespace Vorlux {

class Definition;
class Entity;
struct PlacedDefinition;  // sketchup/sync/structure.h

// Where the last full walk found an instance in the model's structure, so
// that a change to it re-walks only the top-level slots that reach it.
struct InstanceSyncMark {
  struct Walked {
    uint32_t epoch = 0;
    uint32_t top_slot = UINT32_MAX;      // first top-level slot naming it
    Definition const* parent = nullptr;  // first placed definition listing it
    PlacedDefinition* placed = nullptr;  // its definition as the walk placed it
    bool resolved = false;               // `placed` looked up (null: no definition)
    bool reached = false;                // reached by the full walk
    bool visible = true;                 // as the last application left it (ChangeSet::ForgetMarked)
  };
  // The entity registry's answer for the instance's definition id under
  // registry generation `generation` (0: none yet): a full walk of an
  // unchanged registry finds every definition without a lookup. It
  // outlives the epoch.
  struct Lookup {
    uint64_t generation = 0;
    int id = 0;
    Entity* found = nullptr;
  };
  Walked walked;
  Lookup lookup;
};

// The sync's record of a definition it placed, for the current epoch.
struct DefinitionSyncMark {
  uint32_t epoch = 0;
  PlacedDefinition* placed = nullptr;
};

// What the sync keeps on a placement record between applications.
struct RecordSyncMark {
  uint64_t walk_mark = 0;  // last walk that listed this record for its slot
  // A re-application's new runs of the record's placements, one per
  // re-walked slot, in slot order, until they are spliced in: a chain
  // through the sync's run store (RunStore). Its first and last entries,
  // valid while `run_walk` is the re-walk's number.
  uint64_t run_walk = 0;
  uint32_t first_run = 0, last_run = 0;
  // Where the wiring put it: its key in the owner's material_maps, the
  // owner's OwnerDigest then, its group input (0: none, it made no
  // scatter; kept up to date as records made before it shift it), and
  // whether the group's input count holds it (false for a record made
  // since the last wiring).
  int key = 0;
  uint64_t owner_digest = 0;
  uint32_t group_pin = 0;
  bool counted = false;
  // A moving re-walk's place in the record's entries of its slot: the next
  // entry it writes and the end of the slot's entries, valid while
  // `cursor_walk` is that walk's number. The re-walks of one application
  // go in slot order (`cursor_application` its mark): the next slot's
  // entries start at or after the last one's end.
  uint64_t cursor_walk = 0, cursor_application = 0;
  uint32_t cursor = 0, cursor_end = 0;
  uint32_t entries_index = 0;  // its place in the count list it last joined (walk.cpp, AddEntries)
  bool run_changed = false;    // a copying re-walk dropped or computed one of its entries
  uint32_t block_start = 0;    // where a changed child list's old entries start (moving_walk.cpp)
};

}  // namespace Vorlux
