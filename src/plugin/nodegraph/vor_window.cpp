/*
 * Opens and closes the engine's main window around one sandbox graph, and keeps the static
 * pointers that tie the two together. Opening makes the sandbox first, then loads the layout, and
 * only then looks for an editor to show the graph in, because the layout decides which panes
 * exist. Closing runs the other way: layout saved, managers and window detached from the graph,
 * graph released, window hidden. The managers are reached through a table of hooks, and the
 * material records hold bare node pointers, so they must be emptied before the graph they point
 * into goes.
 */
#include "nodegraph/vor_window.h"

#include <glog/logging.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <set>

#include "nodegraph/deletion_sync.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_sandbox.h"
#include "utils/debug_log.h"
#include "utils/engine_ids.h"
#include "utils/front_end.h"

namespace Vorlux {

namespace {

// Share of the pane's size that Recenter passes on: an editor of 1000 by 600 gives the point (400,
// 240), short of the middle at (500, 300).
constexpr float kRecenterFactor = 0.4f;
constexpr char const* kSandboxName = "Vorlux Sandbox";
constexpr char const* kEmbedModelMethod = "VorluxPlugin::Observers::SceneObserver.embed_model_in_skp";

// The pane layout of a first opening: settings, then the node graph editor
// above the render viewport, then the material library.
constexpr char const* kDefaultLayoutXml = R"XML(<?xml version ="1.0" encoding="utf-8"?>
<workspace>
 <vorluxVersion>3060101</vorluxVersion>
 <layoutGrid>
  <gridType>3</gridType>
  <isHorizontal>true</isHorizontal>
  <children>
   <child>
    <relativeSize>0.2</relativeSize>
    <childData>
     <gridType>1</gridType>
     <workPane>
      <pluginId>79</pluginId>
      <toolbarPlacement>1</toolbarPlacement>
      <toolbarItems>61 60 </toolbarItems>
     </workPane>
    </childData>
   </child>
   <child>
    <relativeSize>0.5</relativeSize>
    <childData>
     <gridType>3</gridType>
     <isHorizontal>false</isHorizontal>
     <children>
      <child>
       <relativeSize>0.6</relativeSize>
       <childData>
        <gridType>1</gridType>
        <workPane>
         <pluginId>80</pluginId>
         <toolbarPlacement>4</toolbarPlacement>
         <toolbarItems>69 44 45 -1 -2 36 37 -2 -1 38 47 -1 34 -1 32 43 30 31 33 46 111 -1 73 74 -1 75 -1 39 40 41 42 -1 35 </toolbarItems>
        </workPane>
       </childData>
      </child>
      <child>
       <relativeSize>0.4</relativeSize>
       <childData>
        <gridType>1</gridType>
        <workPane>
         <pluginId>77</pluginId>
         <toolbarPlacement>1</toolbarPlacement>
         <toolbarItems>62 -1 63 64 -1 112 113 </toolbarItems>
        </workPane>
       </childData>
      </child>
     </children>
    </childData>
   </child>
   <child>
    <relativeSize>0.3</relativeSize>
    <childData>
     <gridType>1</gridType>
     <workPane>
      <pluginId>78</pluginId>
      <toolbarPlacement>1</toolbarPlacement>
      <toolbarItems>48 59 </toolbarItems>
     </workPane>
    </childData>
   </child>
  </children>
 </layoutGrid>
 <undockedPanes/>
</workspace>
)XML";

// The list is fetched anew on each call, since loading a layout can change the panes. Without a
// window it is empty, so callers need no separate test for that.
std::vector<ApiNodeGraphEditor*> WindowEditors() {
  if (!VorluxWindow::main_window) return {};
  return VorluxWindow::main_window->projectWorkspace()->getNodeGraphEditors();
}

// Whether the root graph itself (not its nested graphs) holds a material.
bool RootHoldsMaterial() { return !FindMaterialNodes(ApiProjectManager::rootNodeGraph()).empty(); }

}  // namespace

// Null means closed as far as the plug-in is concerned; the engine may still have its window
// instance, which CloseWindow asks for separately.
ApiMainWindow* VorluxWindow::main_window = nullptr;
std::shared_ptr<ApiNodeGraph> VorluxWindow::sandbox;
// Not owned, and stale once the pane is gone: go through CheckEditor or GetSandboxEditor before
// using it.
ApiNodeGraphEditor* VorluxWindow::sandbox_editor = nullptr;
std::string VorluxWindow::current_layout_xml;
std::vector<VorluxWindow::MaterialInfo> VorluxWindow::materials;
bool VorluxWindow::suspend_recenter = false;

char const* VorluxWindow::DefaultLayoutXml() { return kDefaultLayoutXml; }

// A value outside the enumeration, such as 7, leaves the switch and is printed as its number.
std::ostream& operator<<(std::ostream& out, VorluxWindow::Owner owner) {
  switch (owner) {
    case VorluxWindow::None: return out << "none";
    case VorluxWindow::Root: return out << "root";
    case VorluxWindow::Sandbox: return out << "sandbox";
    case VorluxWindow::Unknown: return out << "unknown";
  }
  return out << static_cast<int>(owner);
}

VorluxWindow::Hooks& VorluxWindow::GetHooks() {
  // Built on first use: managers install their parts from static
  // initialisers in other files.
  static Hooks hooks;
  return hooks;
}

// Calling an empty std::function throws, so the hook is tested first; the other single hooks are
// guarded in the same way.
void VorluxWindow::WatchEnvironment(bool on) {
  if (GetHooks().watch_environment) GetHooks().watch_environment(on);
}

void VorluxWindow::SetRendering(bool running) {
  if (GetHooks().set_rendering) GetHooks().set_rendering(running);
}

bool VorluxWindow::IsRendering() { return GetHooks().is_rendering && GetHooks().is_rendering(); }

// Hooks run in the order they were added. A hook must not add another to this list while it runs,
// since growing the vector would invalidate the loop.
void VorluxWindow::MaterialNodeGone(ApiNode* node) {
  for (auto const& hook : GetHooks().material_node_gone) hook(node);
}

void VorluxWindow::MaterialNodeReplaced(ApiNode* old_node, ApiNode* new_node) {
  for (auto const& hook : GetHooks().material_node_replaced) hook(old_node, new_node);
}

void VorluxWindow::ShowWindow(int) {
  // A window already known is just shown again; its sandbox, layout and render state are left as
  // they are.
  if (main_window) {
    if (!main_window->visible()) main_window->show();
    return;
  }
  // The watch stays off while the window is being set up; the failure exit and the normal end both
  // turn it on again.
  WatchEnvironment(false);
  main_window = ApiMainWindow::fetchOrCreateInstance(&VorluxWindow::OnCloseWindow, nullptr);
  if (!main_window) {
    LOG(ERROR) << "VorluxWindow: no engine window";
    WatchEnvironment(true);
    return;
  }
  CreateSandbox();
  // Needed even though CreateSandbox sets the default graph of an open window: it returns early
  // when it keeps an existing sandbox, and this window would then have none.
  main_window->setDefaultGraph(sandbox.get());
  UseCurrentLayout();
  std::vector<ApiNodeGraphEditor*> editors = WindowEditors();
  sandbox_editor = editors.empty() ? nullptr : editors.front();
  if (sandbox_editor) sandbox_editor->setContentGraph(sandbox.get());
  SetRendering(true);
  main_window->show();
  WatchEnvironment(true);
  // Comes last because it reads the editor pane's size, which depends on the loaded layout.
  Recenter();
}

// More than a query: a hidden window is forgotten here, so the next ShowWindow goes through the
// whole opening again instead of its short path.
bool VorluxWindow::CheckWindow() {
  if (main_window && main_window->visible() && sandbox) return true;
  main_window = nullptr;
  return false;
}

void VorluxWindow::CloseWindow() {
  if (main_window) current_layout_xml = main_window->projectWorkspace()->serializeLayout();
  if (sandbox) {
    // The managers must not keep link nodes of a graph about to go, and the
    // window must not keep showing it.
    DiscardLinkNodes();
    materials.clear();
    // After a user close main_window is already null, yet the engine's window may still refer to
    // the sandbox, so the instance is asked for directly.
    ApiMainWindow* window = main_window ? main_window : ApiMainWindow::instance();
    if (window) {
      if (window->defaultGraph() == sandbox.get()) window->setDefaultGraph(nullptr);
      for (ApiNodeGraphEditor* editor : window->projectWorkspace()->getNodeGraphEditors()) {
        if (editor->contentGraph() == sandbox.get()) editor->setContentGraph(nullptr);
      }
    }
    sandbox.reset();
  }
  if (main_window) {
    main_window->hide();
    main_window = nullptr;
  }
  SetRendering(false);
}

// The sandbox and its records outlive a user close, so a later ShowWindow can take them up again.
void VorluxWindow::OnCloseWindow(void*) {
  // Runs inside the engine's frames: nothing may escape from here.
  bool answer = false;
  if (!FrontEnd::Ask(kEmbedModelMethod, answer)) DebugLog("VorluxWindow: close callback failed");
  main_window = nullptr;
  try {
    SetRendering(false);
  } catch (...) {
    DebugLog("VorluxWindow: stopping the render failed");
  }
}

std::string VorluxWindow::GetLayout() {
  if (!main_window) return std::string();
  return main_window->projectWorkspace()->serializeLayout();
}

// Without a window the text is just stored, and the next ShowWindow loads it.
void VorluxWindow::SetLayout(std::string const& xml) {
  current_layout_xml = xml;
  UseCurrentLayout();
}

void VorluxWindow::SaveCurrentLayout() {
  if (main_window) current_layout_xml = main_window->projectWorkspace()->serializeLayout();
}

void VorluxWindow::UseCurrentLayout() {
  if (!main_window) return;
  if (current_layout_xml.empty()) current_layout_xml = kDefaultLayoutXml;
  ApiProjectWorkspace* workspace = main_window->projectWorkspace();
  // After a refusal, panes that are still there stay in use; the built-in layout is loaded only
  // when there are none.
  if (workspace->loadLayout(current_layout_xml)) return;
  LOG(ERROR) << "VorluxWindow: the layout was not accepted";
  // A window without panes could not show the sandbox at all.
  if (workspace->panes().empty()) workspace->loadLayout(kDefaultLayoutXml);
}

void VorluxWindow::CheckEditor() {
  if (!sandbox_editor) return;
  std::vector<ApiNodeGraphEditor*> editors = WindowEditors();
  // Compares pointer values without following them, so it works for a pane that has been deleted.
  if (std::find(editors.begin(), editors.end(), sandbox_editor) == editors.end()) sandbox_editor = nullptr;
}

ApiNodeGraphEditor* VorluxWindow::GetSandboxEditor() {
  CheckEditor();
  return sandbox_editor;
}

void VorluxWindow::Recenter() {
  CheckEditor();
  if (!sandbox_editor || !sandbox || suspend_recenter) return;
  // The cast selects the overload that measures a pane rather than a graph.
  Vec2<float> size = GetExtent(static_cast<ApiGuiComponent*>(sandbox_editor)).second;
  sandbox->recenter(Vec2<float>{size.x * kRecenterFactor, size.y * kRecenterFactor});
}

// Only tells the managers; the link nodes themselves stay in the graph until it is cleared or
// released. Call it while they still exist.
void VorluxWindow::DiscardLinkNodes() {
  if (!sandbox) return;
  ApiNodeArray links;
  sandbox->findNodes(Ids::Node::kLink, links, false);
  for (size_t i = 0; i < links.size(); ++i) {
    MaterialNodeGone(links[i]);
  }
}

// With a sandbox present, a material directly in the root graph is what calls for a new one. The
// old state is left untouched until the new graph exists.
void VorluxWindow::CreateSandbox() {
  if (sandbox && !RootHoldsMaterial()) return;
  DebugLog("Creating sandbox");
  ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
  ApiNodeGraph* graph = root ? ApiNodeGraph::create(Ids::Graph::kStandard, root) : nullptr;
  if (!graph) {
    // Keep what there is rather than lose the sandbox's contents.
    LOG(ERROR) << "VorluxWindow: the sandbox graph could not be created";
    return;
  }
  // From here the graph is owned: it is destroyed when the last holder lets go.
  std::shared_ptr<ApiNodeGraph> fresh(graph, [](ApiNodeGraph* g) { NodeUtils::DestroyItem(g); });
  fresh->setName(kSandboxName);
  if (sandbox) {
    DiscardLinkNodes();
    // The records point into the old graph, which goes below.
    materials.clear();
  }
  if (main_window) {
    // The window must be turned to the new graph before the assignment below, which drops the old
    // graph's holder and can destroy it.
    CheckEditor();
    if (sandbox_editor) sandbox_editor->setContentGraph(fresh.get());
    main_window->setDefaultGraph(fresh.get());
  }
  sandbox = fresh;
  NodeUtils::TrackDeletions();
  if (ApiNode* settings = ApiProjectManager::projectSettings()) settings->set(Ids::Attr::kSandboxUsed, true, true);
  // Has to follow the assignment, as the materials are moved into the graph that `sandbox` names.
  ExtractMaterials();
}

// Looks at the direct owner alone, so a node in a graph nested inside the sandbox is Unknown, not
// Sandbox.
VorluxWindow::Owner VorluxWindow::CheckOwner(ApiNode* node) {
  if (!node) return None;
  ApiNodeGraph* owner = node->graphOwner();
  if (!owner) return None;
  if (owner == ApiProjectManager::rootNodeGraph()) return Root;
  if (sandbox && owner == sandbox.get()) return Sandbox;
  return Unknown;
}

void VorluxWindow::ClearSandbox() {
  DiscardLinkNodes();
  materials.clear();
  if (sandbox) {
    // The records and the managers let go of the sandbox's nodes above.
    const NodeUtils::QuietDeletions quiet;
    // The graph object itself survives, so the window and its editor can go on pointing at it.
    sandbox->clear();
  }
}

void VorluxWindow::ForgetItem(ApiItem* item) {
  if (!item) return;
  ApiNode* node = item->isNode() ? static_cast<ApiNode*>(item) : nullptr;
  for (MaterialInfo& info : materials) {
    if (!node) break;
    // Only the deleted half is nulled; the record stays in the list, recognisable as broken by its
    // missing pointer.
    if (info.material == node) info.material = nullptr;
    if (info.link == node) info.link = nullptr;
    info.destinations.erase(node);
  }
  if (sandbox && sandbox.get() == item) {
    // Its items went first (each with its own event); the engine has
    // taken the graph out of the window. The holder's deleter calls the
    // engine on a deleted graph, which does nothing.
    materials.clear();
    sandbox.reset();
  }
}

// Measures item positions, not their drawn sizes: items at (10, 20) and (110, 70) give the corner
// (10, 20) and the size (100, 50), and a single item gives size zero.
std::pair<Vec2<float>, Vec2<float>> GetExtent(ApiNodeGraph* graph) {
  Vec2<float> zero{0.0f, 0.0f};
  if (!graph) return {zero, zero};
  ApiItemArray items;
  graph->getOwnedItems(items);
  if (items.size() == 0) return {zero, zero};
  float const big = std::numeric_limits<float>::max();
  Vec2<float> low{big, big};
  // Starts at the lowest float, so that items with negative coordinates still raise it.
  Vec2<float> high{-big, -big};
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i]) continue;
    Vec2<float> at = items[i]->position();
    low.x = std::min(low.x, at.x);
    low.y = std::min(low.y, at.y);
    high.x = std::max(high.x, at.x);
    high.y = std::max(high.y, at.y);
  }
  // Still inverted means that every entry was null and no position was read.
  if (low.x > high.x) return {zero, zero};
  return {low, Vec2<float>{high.x - low.x, high.y - low.y}};
}

std::pair<Vec2<float>, Vec2<float>> GetExtent(ApiGuiComponent* pane) {
  Vec2<float> zero{0.0f, 0.0f};
  if (!pane) return {zero, zero};
  return {Vec2<float>{static_cast<float>(pane->xPosition()), static_cast<float>(pane->yPosition())},
          Vec2<float>{static_cast<float>(pane->width()), static_cast<float>(pane->height())}};
}

}  // namespace Vorlux
