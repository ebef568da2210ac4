#pragma once
// The geometry sync: the one owner of everything the application of the
// mirror to the engine keeps from one application to the next. See
// README.md in this folder for which change causes what to be redone.
#include <memory>
#include <vector>

#include "sketchup/su_manager.h"
#include "sketchup/sync/change_set.h"
#include "sketchup/sync/group_wiring.h"
#include "sketchup/sync/runs.h"
#include "sketchup/sync/structure.h"
#include "sketchup/sync/walk.h"

namespace Vorlux {

class ApiNode;
class Definition;
class Instance;
class MeshMaterialMap;

class GeometrySync {
 public:
  // The plug-in's one sync (the mirror is one per process).
  static GeometrySync& Get();

  // The whole application: placements, group wiring, render restart,
  // collection of unreached instances. The engine scene it leaves is the
  // one a full application from scratch leaves.
  bool Apply();
  // The instance's own state changed: the next application re-walks the
  // top-level slots that reach it.
  void MarkInstanceChanged(Instance& instance);
  // Something else the walk reads changed: the next application walks the
  // whole model again.
  void MarkModelChanged();
  // Registry edits followed without a whole walk (SketchupManager's face
  // of them, su_manager.h, says what each means).
  // The structure is the registry's as it is now, and no whole walk is due.
  bool Current() const;
  bool ForgetTopLevelInstance(Instance& instance);
  void AdoptRegistryChange(uint64_t before);
  void NoteInstanceAdded(int id, uint64_t before);
  void MarkChildrenChanged(Definition& definition, std::vector<int> const& old_ids);
  // The mirror was flushed: every pointer kept names what is about to go.
  void Forget();
  // What the last application did.
  SketchupManager::ApplicationSummary const& Summary() const { return summary_; }

 private:
  bool StructureHolds(std::shared_ptr<Definition> const& root) const;
  // The placements: the whole model when anything beyond the changed
  // instances moved, else only the slots that reach them. True when the
  // whole model was walked.
  bool Place(std::shared_ptr<Definition> const& root);
  void ReportRefusal() const;

  // ---- Everything kept between applications ----
  // The model's structure as the last full walk read it (slots, placed
  // definitions, records per slot, the instances listed twice).
  Structure structure_;
  // Walk and filter numbers, unique across epochs.
  WalkCounters counters_;
  // The instances marked changed since the last application, or the note
  // that the whole model is due; the re-walk's reused buffers.
  ChangeSet changes_;
  // A re-walk's new runs, until each record is spliced just before its
  // write.
  RunStore runs_;
  // The group's inputs and what the last full wiring read.
  GroupWiring wiring_;
  // The records the last re-walk touched, and whether one of them has no
  // group input yet.
  std::vector<MeshMaterialMap*> touched_;
  bool touched_unwired_ = false;
  // Ids that may have left every list since the last application (a child
  // list dropped them, or they were added and no list may name them yet):
  // the next re-application removes those still unlisted, as a whole walk
  // removes the instances it does not reach.
  std::vector<int> unlisted_candidates_;
  // What the last application did, for its log line.
  SketchupManager::ApplicationSummary summary_;
};

}  // namespace Vorlux
