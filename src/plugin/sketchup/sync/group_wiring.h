#pragma once
// The wiring of the geometry group: input 0 the root's scatter, inputs
// 1 ... n the scatters of the definitions' placement records (definitions
// in id order, records in material id order), each record written to the
// engine (links, matrices and ids) when what it is made from changed.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vorlux {

class ApiNode;
class Definition;
class MeshMaterialMap;
class RunStore;
class SuMaterial;
struct Proxy;

// The engine material node of each host material id, looked up once per
// application (records of one material share its node).
class MaterialNodes {
 public:
  ApiNode* Of(int material_id);
  std::vector<std::pair<int, ApiNode*>> Known() const { return {nodes_.begin(), nodes_.end()}; }

 private:
  std::unordered_map<int, ApiNode*> nodes_;
};

class GroupWiring {
 public:
  // Rewrites only the records a re-walk touched, splicing each just before
  // its write: those with an input at it, and a record made since (or one
  // that had made no scatter) at the input its place in the order gives
  // it, the inputs after it moving up. `unwired` says a touched record has
  // no input. False, and nothing done, unless the records made since are
  // all touched and none was destroyed, and the definitions' geometry and
  // slots and the materials' engine nodes are all as the last full wiring
  // left them.
  bool WireTouched(ApiNode* group, std::vector<Definition const*> const& definitions,
                   std::vector<MeshMaterialMap*> const& touched, bool unwired, RunStore& runs,
                   MaterialNodes& materials);
  // Writes and wires every record of the definitions that have geometry.
  void WireAll(ApiNode* group, MaterialNodes& materials);
  // Forgets the last wiring (the next application wires everything).
  void Forget();
  // The records written since the last call, and the placements they
  // carry; starts the count again.
  std::pair<size_t, size_t> TakeWritten();
  // The definitions with geometry the last full wiring found; an
  // incremental application runs only while they are unchanged.
  size_t WiredDefinitionCount() const { return wired_definitions_.size(); }

 private:
  // What the records' wiring read from a registered definition (each
  // record keeps its owner's OwnerDigest of then): while every definition
  // has the same geometry, proxy and slots and every slot material the
  // same engine node, those digests still hold.
  struct OwnerPrint {
    Definition const* definition;
    ApiNode const* mesh;  // GetMesh()
    Proxy const* proxy;
    size_t slot_count;
    uint64_t slots_version;
  };
  // One record of the full wiring, in wiring order, with its material id.
  struct WiredRecord {
    MeshMaterialMap* record;
    int key;
  };
  // One group input k, at k - 1: the scatter, its record, and the record's
  // place in the wiring order (OrderOf); the inputs past the records that
  // made a scatter are null.
  struct Input {
    ApiNode* scatter;
    MeshMaterialMap* record;
    uint64_t order;
  };

  bool StillWired(ApiNode* group, std::vector<Definition const*> const& definitions, MaterialNodes& materials) const;
  bool PlaceArrivals(std::vector<MeshMaterialMap*> const& touched, size_t& made);
  void InsertArrivals();
  void PrefetchTouched(std::vector<MeshMaterialMap*> const& touched, size_t i, RunStore const& runs) const;
  unsigned CountRecordsAndClear();
  void NoteSlotMaterials(Definition const& definition);
  ApiNode* Write(MeshMaterialMap& record, Definition const* definition, uint64_t owner_digest);
  uint32_t WireDefinition(ApiNode* group, Definition& definition, size_t owner, uint32_t pin, MaterialNodes& materials);

  // The group wiring as the last pass over the records left it.
  bool valid_ = false;
  ApiNode* group_ = nullptr;
  unsigned n_ = 0;                                                            // placement inputs
  uint64_t created_ = 0, destroyed_ = 0;                                      // record counts then
  std::vector<OwnerPrint> owners_;                                            // the registered definitions, in id order
  std::vector<std::pair<SuMaterial const*, ApiNode const*>> slot_materials_;  // distinct, with their nodes
  std::vector<std::pair<int, ApiNode*>> material_nodes_;                      // as looked up
  std::vector<Input> inputs_;                                                 // n_ of them
  size_t used_ = 0;                                                           // inputs with a scatter
  // What the full wiring walks, gathered by CountRecordsAndClear: the
  // records of the definitions that have geometry in one flat list (no map
  // node is read twice, records load ahead), those definitions, and where
  // their records end in it. Kept for their storage; the definitions and
  // their digests are also what a record made later is wired by.
  std::vector<WiredRecord> wired_records_;
  std::vector<Definition const*> wired_definitions_;
  std::vector<size_t> wired_ends_;
  std::vector<uint64_t> owner_digests_;
  std::vector<std::pair<int, ApiNode*>> touched_nodes_;  // WireTouched's short list
  // WireTouched's touched records without an input: where each goes in
  // the wiring order, and (once written) its scatter.
  std::vector<Input> arrivals_;
  size_t records_written_ = 0, placements_written_ = 0;
};

// Connects group input `pin` unless it already is.
void ConnectInput(ApiNode* group, uint32_t pin, ApiNode* source);

}  // namespace Vorlux
