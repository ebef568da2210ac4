#pragma once
// Mirror of one host material: the engine material node that faces painted
// with it render with. Either the host material is linked to a scene
// material of the material manager (its graph is used; only the colour and
// the texture scale follow the host), or it has its own node of the default
// material type built from the host colour and texture.
#include <string>
#include <vector>

#include <vorlux/values.h>

namespace Vorlux {

class ApiNode;

// What the front end sends for one host material ("update" of ExtMaterial),
// converted: the host's 0-255 colour channels, the texture it was given and
// the texture files it carries along (one content, Base64 or empty, per
// name).
struct MaterialUpdate {
  int id = -1;
  std::string name;
  double r = 0.0, g = 0.0, b = 0.0;
  std::string texture_path;
  float scale_x = 1.0f, scale_y = 1.0f;
  float opacity = 1.0f;
  int texture_mode = 0;
  int vor_id = -1;    // scene material to link to; -1: its own
  std::string graph;  // the graph the user edited, or empty
  std::vector<std::string> texture_names;
  std::vector<std::string> texture_contents;  // at least one per name
};

class SuMaterial {
 public:
  explicit SuMaterial(int su_id) : su_id_(su_id) {}
  // Puts the linked material back at texture scale (1, 1) and drops the link.
  ~SuMaterial();
  SuMaterial(SuMaterial const&) = delete;
  SuMaterial& operator=(SuMaterial const&) = delete;

  // The host material id this mirror was created with.
  int GetSuId() const { return su_id_; }
  // The engine material node (owned by the engine), or null.
  ApiNode* GetNode() const { return node_; }
  void SetNode(ApiNode* node) { node_ = node; }

  std::string const& GetName() const { return name_; }
  std::string const& GetTexture() const { return texture_; }
  int GetEngineId() const { return engine_id_; }
  Vec2<float> GetScale() const { return scale_; }
  Vec3<float> GetColor() const { return color_; }
  int GetOpacityNodeType() const { return opacity_node_type_; }
  bool HasTexture() const { return has_texture_; }

  // The host's 0-255 channels as a linear colour.
  static Vec3<float> ConvertColor(double r, double g, double b);

  // Rescales the texture transforms of a linked material; false when nothing
  // changed.
  bool TryToUpdateScale(Vec2<float> scale);
  // Recolours the colour value of a linked material; false when nothing changed.
  bool TryToUpdateColor(Vec3<float> colour);
  // Stores the linked material's record at scale (1, 1); true when the scale
  // had to be put back for that.
  bool RevertOldVorluxMaterial();
  // Stores the linked material's record at scale (1, 1), keeping the live scale.
  void PrepareNewVorluxMaterial();
  // Links to scene material `vor_id`; false when it has no node.
  bool AssignVorluxMaterial(int vor_id, Vec2<float> scale, Vec3<float> colour);
  // Builds or updates the own material node.
  void AssignSuMaterial(std::string const& name, std::string const& texture, Vec3<float> colour, Vec2<float> scale);

  // The editor window swapped or destroyed an engine node.
  void ReplaceVorluxNode(ApiNode* old_node, ApiNode* new_node);
  void DiscardVorluxNode(ApiNode* node);

  // Creates or updates the mirror of host material `update.id` with its
  // node, registers the textures it carries and remaps the faces that
  // already render with it. False (after the textures) for id -1.
  static bool Apply(MaterialUpdate const& update);
  // Apply, with one INFO line of what the front end asked and what came of
  // it (material_update_log.cpp).
  static bool ApplyAndLog(MaterialUpdate const& update);

  // The front end's texture mode, opacity and name, as "update" sets them.
  int texture_mode = 0;
  float opacity = 1.0f;

  void SetName(std::string const& name) { name_ = name; }
  void SetTexture(std::string const& texture) { texture_ = texture; }

 private:
  // Back to the state of a new mirror, for a mirror registered again after
  // the registry dropped it (its node was gone). Its own node, when it
  // still has one, stays with the texture state that describes it, so
  // that falling back to an own material reuses it.
  void StartAgain();

  ApiNode* node_ = nullptr;
  // The own node, kept while a scene material is linked so that falling back
  // reuses it (its texture state is what the fields below describe).
  ApiNode* own_node_ = nullptr;
  bool has_texture_ = false;
  int opacity_node_type_ = 0;
  Vec2<float> scale_{1.0f, 1.0f};
  std::string name_ = "default";
  std::string texture_ = "null";
  int su_id_;
  int engine_id_ = -1;
  Vec3<float> color_{1.0f, 1.0f, 1.0f};
};

// Plug-in-wide material options the front end reads back
// (material_options.cpp).
namespace MaterialOptions {
int DefaultMaterial();
int TextureMethod();
std::string const& TextureFolder();
// Reads the texture folder from the environment (bundle load).
void Reset();

// The default material's type by its shown name (the engine's type name
// without its 7-character prefix, title-cased).
std::string DefaultMaterialName();
// False when no material type has that name.
bool SetDefaultMaterial(std::string const& name);
// "SKP file" or "Local folder".
std::string TextureMethodName();
// Switching makes the folder the new method keeps textures in; false for
// any other name.
bool SetTextureMethod(std::string const& name);
// False for an empty path.
bool SetTextureFolder(std::string const& path);
}  // namespace MaterialOptions

}  // namespace Vorlux
