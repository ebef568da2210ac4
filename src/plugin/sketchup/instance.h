#pragma once
// Mirror of one placement of a host component: which definition it places,
// with which transform, with which material for the faces that carry none
// of their own, whether it is visible, and whether it lies inside the
// component the user is editing.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "sketchup/entity.h"
#include "sketchup/sync/sync_marks.h"
#include "utils/matrix.h"

namespace Vorlux {

class Definition;

// What the front end sends for one instance, converted: ids, and the
// transform in host axes and metres.
struct InstanceRecord {
  int id = -1;
  int definition_id = -1;
  int material_id = -1;
  Float4x4 transform;
};

// Every change of an instance's state goes through a setter, which notes
// why it is dirty (transform, visibility, material, definition, edit state)
// and, on the first reason since the last application, tells the geometry
// sync; the sync reads the reasons and clears them (sketchup/sync/).
class Instance : public Entity {
 public:
  // Why an instance needs a re-walk of what reaches it.
  enum Dirty : uint8_t {
    kTransform = 1 << 0,   // transform or edit matrix
    kVisibility = 1 << 1,  // shown or hidden
    kMaterial = 1 << 2,    // its own material
    kDefinition = 1 << 3,  // the definition it places (and so its children)
    kEditState = 1 << 4,   // in or out of the edited component
    kPlacements = 1 << 5,  // its list of placements (so how many it makes)
  };

  explicit Instance(int id) : Entity(id, kInstance) {}
  // A new instance, not yet registered: nothing is marked (registering it
  // walks the whole model anyway).
  Instance(InstanceRecord const& record, std::vector<Float4x4> placements)
      : Entity(record.id, kInstance),
        definition_id_(record.definition_id),
        material_id_(record.material_id),
        transform_(record.transform) {
    if (!placements.empty()) Rare().placements = std::move(placements);
  }

  // Folds a pending edit transform into the transform once (edit mode), or
  // drops it (not in edit mode). Called for every instance the pass
  // reaches, so the identity is written only when it is not there already
  // (bit for bit): a store would dirty a line of each. The walk's own
  // step: nothing is marked.
  [[gnu::always_inline]] void UpdateTransform() {
    if (!rare_) return;  // no edit matrix: the identity
    if (edit_mode_) {
      if (!rare_->edit_matrix.IsIdentity()) {
        transform_ = transform_ * rare_->edit_matrix;
        StoreEditMatrix(Float4x4());
      }
    } else if (!IsExactIdentity(rare_->edit_matrix)) {
      StoreEditMatrix(Float4x4());
    }
  }

  // The front end's edits of the registry's instances (ExtInstance).
  //
  // Creates and registers an instance, replacing whatever the id named;
  // `edit`: it lies in the edited component (takes the current edit
  // transform and joins the edit list).
  static void Add(InstanceRecord const& record, std::vector<Float4x4> placements, bool edit);
  // Updates the instance `record.id`, or creates it (visible, whatever
  // `visible` says, with the placements `new_placements` gives: they are
  // read only then). True when it was created or anything changed; false
  // when the id names a definition.
  static bool Update(InstanceRecord const& record, bool visible,
                     std::function<std::vector<Float4x4>()> const& new_placements);
  // False when `id` is not a registered instance.
  static bool SetEditMode(int id, bool on);
  // True when the visibility changed.
  static bool SetVisibility(int id, bool on);

  bool EditMode() const { return edit_mode_; }              // inside the host's active edit context
  bool Visible() const { return visible_; }                 // hidden ones place only their placements
  Float4x4 const& Transform() const { return transform_; }  // host axes, metres
  Float4x4 const& EditMatrix() const { return rare_ ? rare_->edit_matrix : Identity(); }  // still to fold in
  std::vector<Float4x4> const& Placements() const {  // replace the transform when not empty
    return rare_ ? rare_->placements : NoPlacements();
  }
  int DefinitionId() const { return definition_id_; }
  int MaterialId() const { return material_id_; }  // -1: inherit the parent placement's

  // Each setter marks its reason when the value changes; true then.
  bool SetTransform(Float4x4 const& transform);
  bool SetEditMatrix(Float4x4 const& matrix);
  bool SetVisible(bool visible);
  bool SetMaterialId(int material_id);
  bool SetDefinitionId(int definition_id);
  bool SetPlacements(std::vector<Float4x4> placements);
  // The edit flag; marked whether or not it changes (the front end sends
  // it when the edited component changes, which the flag does not show).
  void SetEditFlag(bool on);

  // The reasons noted since the sync last cleared them.
  uint8_t DirtyReasons() const { return dirty_; }
  void ClearDirty() { dirty_ = 0; }

  // The fields below are laid out to leave no padding: a model has
  // millions of instances (168 bytes each; 264 with the edit matrix and
  // the placements in line and a virtual Entity; bench/HISTORY.md, the
  // entity registry).
 private:
  bool edit_mode_ = false;
  bool visible_ = true;
  uint8_t dirty_ = 0;
  int definition_id_ = -1;
  int material_id_ = -1;

 public:
  int eval_count = 0;  // times the last pass reached it (the sync's count)

 private:
  // What few instances have: an edit matrix other than the identity (bit
  // for bit), or placements. Out of line, null when neither.
  struct RareState {
    Float4x4 edit_matrix;
    std::vector<Float4x4> placements;
  };

  void MarkDirty(uint8_t reasons);
  RareState& Rare() {
    if (!rare_) rare_.reset(new RareState());
    return *rare_;
  }
  // Stores the edit matrix, and lets the rare state go when it holds
  // nothing but the defaults.
  void StoreEditMatrix(Float4x4 const& matrix);
  static bool IsExactIdentity(Float4x4 const& matrix) {
    return std::memcmp(matrix.Data(), Identity().Data(), sizeof(float) * 16) == 0;
  }
  static Float4x4 const& Identity();
  static std::vector<Float4x4> const& NoPlacements();

  Float4x4 transform_;
  std::unique_ptr<RareState> rare_;

 public:
  // The geometry sync's notes (sketchup/sync/), not model data.
  InstanceSyncMark sync;
};

}  // namespace Vorlux
