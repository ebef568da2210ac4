#pragma once
// Mirror of one host material: the engine material node that faces painted
// with it render with. Only what the meshes read is here so far; the mirror
// itself (colour, texture, opacity, links to scene materials) comes with the
// ExtMaterial class.
namespace Vorlux {

class ApiNode;

class SuMaterial {
 public:
  explicit SuMaterial(int su_id) : su_id_(su_id) {}

  // The host material id this mirror was created with.
  int GetSuId() const { return su_id_; }
  // The engine material node (owned by the engine), or null.
  ApiNode* GetNode() const { return node_; }
  void SetNode(ApiNode* node) { node_ = node; }

 private:
  ApiNode* node_ = nullptr;
  int su_id_;
};

}  // namespace Vorlux
