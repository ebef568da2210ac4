// Node graphs: containers of free items (nodes and child graphs), root
// graphs (separate projects or scenes, with a version number, importable
// and exportable as scene text), and the project manager that holds the
// project's one root graph.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vorlux/item.h>
#include <vorlux/values.h>

namespace Vorlux {

// Called by import for a file the scene refers to that cannot be found:
// return a replacement path, or null to keep the reference as it is.
using AssetMissingCallback = char const* (*)(char const* missingPath, void* userData);

class ApiNodeGraph : public ApiItem {
 public:
  // Creates an empty child graph of `type` owned by `ownerGraph`. Null for
  // a null or destroyed owner.
  static ApiNodeGraph* create(NodeGraphType type, ApiNodeGraph* ownerGraph);

  NodeGraphType type() const;

  // The items this graph owns directly: free nodes and child graphs, in
  // creation order. Pin-owned nodes belong to their pin, not to a graph.
  void getOwnedItems(ApiItemArray& items) const;
  size_t ownedItemCount() const;

  // Free nodes of `type` owned by this graph; with recurse, also those in
  // nested graphs (depth first, in owned-item order).
  void findNodes(NodeType type, ApiNodeArray& nodes, bool recurse = false) const;
  // Every free node of this graph (and of nested graphs with recurse).
  void findAllNodes(ApiNodeArray& nodes, bool recurse = false) const;
  ApiNode* findFirstNode(NodeType type, bool recurse = false) const;
  // The first owned item with that name, or null.
  ApiItem* findItemByName(char const* name, bool recurse = false) const;

  // Copies `item` and everything its pins reach into this graph. Free
  // inputs become free items of this graph, linked as the originals; pin-
  // owned inputs stay pin-owned; an input reached twice is copied once.
  // A graph is copied with its contents. Returns the copy of `item`; null
  // for a root graph, or for a graph copied into itself or a graph inside it.
  ApiItem* copyItemTree(ApiItem const* item);
  // Copies several trees at once, sharing the copies of common inputs.
  void copyItemTrees(ApiItem const* const* items, size_t count, ApiItemArray* copies);

  // Destroys every item the graph owns; the graph itself stays.
  void clear();

  // Centre of the graph's view in graph units (larger y is lower). Item
  // positions are not changed.
  void recenter(Vec2<float> const& center);
  Vec2<float> viewCenter() const;

  // Lays the trees of the graph out from their outputs (nodes no node of
  // this graph uses): each output's free inputs go in rows above it (larger
  // y is lower), trees side by side from the first output's position. With
  // recursive, nested graphs are laid out as well.
  void unfold(bool recursive = false);

  // Dissolves this graph into its owner graph: its items move there
  // (keeping their links and their place on screen), and the now empty
  // graph is destroyed, unless keepGroup asks to keep it. The moved items
  // are added to `ungroupedItems` when given. False for a root graph.
  bool ungroup(ApiItemArray* ungroupedItems = nullptr);
  bool ungroup(bool keepGroup, ApiItemArray* ungroupedItems = nullptr);
  // Moves owned items of this graph into a new child graph. Null when none
  // of the items is owned by this graph.
  ApiNodeGraph* groupItems(ApiItem* const* items, size_t count);

 protected:
  ApiNodeGraph();
  ~ApiNodeGraph();
};

class ApiRootNodeGraph : public ApiNodeGraph {
 public:
  // A new, separate root graph (not part of the project) with the version
  // number of the scene format it holds. Destroy it when done.
  static ApiRootNodeGraph* create(uint32_t version);

  uint32_t version() const;
  void setVersion(uint32_t version);

  // Loads a scene file (.vxs scene text or .vxpk package) into this graph,
  // adding to what is there. False (nothing changes) when the file cannot be
  // read or is not a scene.
  bool import(char const* path, AssetMissingCallback assetCallback = nullptr, void* assetUserData = nullptr);
  // Loads scene text from memory. assetBasePath resolves relative file
  // paths (null: keep them). version receives the version of the text.
  bool import(char const* data, size_t size, char const* assetBasePath, uint32_t& version,
              AssetMissingCallback assetCallback = nullptr, void* assetUserData = nullptr);

  // The whole graph as scene text. The text belongs to the graph and stays
  // valid until the next export from it or its destruction. assetBasePath:
  // write file paths below it relative to it (null: as they are);
  // includeInternal: write pin-owned nodes (the plug-in always passes true).
  char const* exportToString(char const* assetBasePath = nullptr, bool includeInternal = true);
  // Writes the graph to a .vxs file (scene text) or a .vxpk package (scene
  // plus the files it uses), chosen by the extension, and names the engine's
  // render target when the graph holds it. Written under a fresh name and
  // renamed when complete; on failure (false) errno says why when a system
  // call failed, else it is 0.
  bool exportToFile(char const* path);

 protected:
  ApiRootNodeGraph();
  ~ApiRootNodeGraph();
};

class ApiProjectManager {
 public:
  // The project's root graph: always the same pointer for the process
  // (until apiMode_Shared_exit).
  static ApiRootNodeGraph* rootNodeGraph();
  // The project settings node: not in any graph, never destroyed by callers.
  static ApiNode* projectSettings();
  // Empties the project root graph and resets the settings.
  static void resetProject();
};

}  // namespace Vorlux
