#pragma once
// The workspace layout XML: the pane tree it describes and the engine's
// canonical way of writing it back.
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace Vorlux {
namespace Layout {

// Pane kind ("pluginId") that is a node graph editor.
constexpr int kNodeGraphEditorPluginId = 80;

// One leaf of the layout: a pane of a kind at a place in the window.
struct PanePlacement {
  int plugin_id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Size an undocked (floating) pane gets, at the window's top left corner.
constexpr int kUndockedWidth = 400;
constexpr int kUndockedHeight = 300;

// The panes of a parsed layout in document order (docked panes first, then
// undocked ones), placed in a window of the given size.
std::vector<PanePlacement> PlacePanes(pugi::xml_document const& layout, int width, int height);

// The document in the canonical form: the declaration line
// `<?xml version ="1.0" encoding="utf-8"?>`, one element per line indented by
// one blank per level, text-only elements on one line, empty elements as
// `<name/>`, a final newline.
std::string WriteCanonical(pugi::xml_document const& layout);

// Parses layout text; false unless it is XML whose root element is
// `workspace`.
bool Parse(char const* text, pugi::xml_document& out);

// Removes the pane (the enclosing `child` of a docked pane, or the
// `workPane` of an undocked one) that is the n-th pane of `plugin_id` in
// document order. False when there is none.
bool RemovePane(pugi::xml_document& layout, int plugin_id, int n);

}  // namespace Layout
}  // namespace Vorlux
