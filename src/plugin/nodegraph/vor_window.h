#pragma once
// The engine's main window as the plug-in uses it: open and close with the
// saved layout, and the sandbox graph where materials are edited.
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/item.h>
#include <vorlux/window.h>

namespace Vorlux {

class VorluxWindow {
 public:
  // What the window and its sandbox tell, and ask, the managers above this
  // layer, which it cannot name: the render scene (render state, the
  // environment watch), the material registries (a link node goes or stands
  // in for a material) and the texture tracker. Each manager installs its
  // part when the library loads (see the "window hooks" in vor_manager.cpp,
  // mat_manager.cpp, material_mirrors.cpp); a hook not installed does nothing.
  struct Hooks {
    std::function<void(bool on)> watch_environment;
    std::function<void(bool running)> set_rendering;  // running, or stopped
    std::function<bool()> is_rendering;
    std::vector<std::function<void(ApiNode* node)>> material_node_gone;
    std::vector<std::function<void(ApiNode* old_node, ApiNode* new_node)>> material_node_replaced;
    std::function<void(std::string const& path)> texture_used;
    // The file to show for a texture path and image name (the path itself
    // when nothing better is known).
    std::function<std::string(std::string const& path, std::string const& name)> texture_file;
  };
  static Hooks& GetHooks();
  // The hooks called; each does nothing (IsRendering answers false, and
  // TextureFile the path) while not installed.
  static void WatchEnvironment(bool on);
  static void SetRendering(bool running);
  static bool IsRendering();
  static void MaterialNodeGone(ApiNode* node);
  static void MaterialNodeReplaced(ApiNode* old_node, ApiNode* new_node);
  static void TextureUsed(std::string const& path);
  static std::string TextureFile(std::string const& path, std::string const& name);

  // Which graph holds a node.
  enum Owner : int { None = 0, Root = 1, Sandbox = 2, Unknown = 3 };

  // One material held in the sandbox: its copy, the link node the root
  // graph's users point at, those users with their pin names, and the id of
  // the last move.
  struct MaterialInfo {
    ApiNode* material = nullptr;
    ApiNode* link = nullptr;
    std::map<ApiNode*, std::string> destinations;
    int id = 0;
  };

  // The mode is accepted for the front end's sake and not used.
  static void ShowWindow(int mode);
  // Open, visible and with a sandbox; any other window is forgotten.
  static bool CheckWindow();
  // Shutdown: keeps the layout, drops the sandbox, hides the window and
  // stops rendering.
  static void CloseWindow();
  // The engine's callback for a user close; never lets anything escape.
  static void OnCloseWindow(void* datum);
  // The window's part of a scene reset: link nodes discarded, the material
  // records forgotten, the sandbox emptied (the window stays).
  static void ClearSandbox();
  // The window's layout XML; empty without a window.
  static std::string GetLayout();
  // Stores the layout and, with a window, loads it (empty: the built-in one).
  static void SetLayout(std::string const& xml);
  static void SaveCurrentLayout();
  static void UseCurrentLayout();

  // The editor that shows the sandbox, if the window still has it.
  static ApiNodeGraphEditor* GetSandboxEditor();
  static void Recenter();
  // A new sandbox with the scene's materials moved into it; an existing
  // sandbox is kept when the root graph holds no material.
  static void CreateSandbox();
  static Owner CheckOwner(ApiNode* node);
  // Someone else deleted the item (the user, in the editor): the records
  // let go of it (the next collection takes what is left of a broken
  // record), and a deleted sandbox is dropped with its records.
  static void ForgetItem(ApiItem* item);

  // --- the sandbox material workflow (vor_sandbox.cpp)
  // Moves the root graph's materials into the sandbox; false when the root
  // graph holds none.
  static bool ExtractMaterials();
  // Copies a root-graph material into the sandbox (or finds the copy of one
  // with its name there), puts a link node below the copy and re-links the
  // material's users to it. Null when nothing was moved: a material that
  // only materials and link nodes use (or nothing uses) stays, unless forced.
  static ApiNode* MoveToSandbox(ApiNode* material, int id, bool force);
  // A material rebuilt while the window is open goes to the sandbox at once.
  static void UpdateSandbox(ApiNode* material, int id);
  // Whether a complete record carries the id; false for ids below 1. A
  // record whose copy or link the user deleted holds no material any more.
  static bool AlreadyHaveId(int id);
  // Drops the records the user broke in the editor (destroying their other
  // half) and every material left directly in the root graph.
  static void GarbageCollectMaterials();
  // Moves the node and the inputs it reaches in its own graph by the offset.
  static void AdjustNodePosition(ApiNode* node, Vec2<float> offset);
  // The material (or the material behind a link node) as scene text; empty
  // for null or when it cannot be written.
  static std::string SerializeMaterial(ApiNode* node);
  // The one usable material of the scene text, copied into the graph; null
  // when the text holds none (or several, none of them unused).
  static ApiNode* DeserializeMaterial(std::string const& text, ApiNodeGraph* graph);
  // The texture files of the material's image nodes, each once, in the
  // order the walk over its inputs meets them.
  static std::vector<std::string> TexturePaths(ApiNode* node);
  // Registers the texture files of the material's image nodes with the tracker.
  static void RecordTextures(ApiNode* node);
  // Points the material's image nodes at the tracked working copies.
  static void ReplaceTextures(ApiNode* node);
  // Registers the texture files of the graph's own image nodes.
  static void RecordAllTextures(ApiNodeGraph* graph);

  static char const* DefaultLayoutXml();

  // Class-static state; used on the thread that serves the Ruby calls.
  static ApiMainWindow* main_window;
  static std::shared_ptr<ApiNodeGraph> sandbox;
  static ApiNodeGraphEditor* sandbox_editor;
  static std::string current_layout_xml;
  static std::vector<MaterialInfo> materials;
  static bool suspend_recenter;

 private:
  // Drops `sandbox_editor` unless the window still lists it.
  static void CheckEditor();
  // Lets the managers drop their references to the sandbox's link nodes.
  static void DiscardLinkNodes();
};

std::ostream& operator<<(std::ostream& out, VorluxWindow::Owner owner);

// The smallest corner and the size of the box around the graph's items.
std::pair<Vec2<float>, Vec2<float>> GetExtent(ApiNodeGraph* graph);
// A pane's position and size on screen.
std::pair<Vec2<float>, Vec2<float>> GetExtent(ApiGuiComponent* pane);

}  // namespace Vorlux
