#pragma once
// The engine's main window, headless: a workspace of panes described by a
// layout XML, some of which are node graph editors. Nothing is drawn; the
// window keeps the state a caller can observe (visibility, default graph,
// panes with their place on screen, the graph each editor shows).
//
// Every object here is owned by the engine and lives until the process ends,
// so a pointer a caller kept stays safe to compare after its pane has gone.
#include <string>
#include <vector>

namespace Vorlux {

class ApiNodeGraph;
class ApiNodeGraphEditor;

// A rectangular pane of the workspace, in window pixels (origin top left).
class ApiGuiComponent {
 public:
  virtual ~ApiGuiComponent() = default;

  int xPosition() const { return x_; }
  int yPosition() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The pane kind of the layout ("pluginId").
  int pluginId() const { return plugin_id_; }

  // Engine-internal: placed by the workspace whenever the layout changes.
  void place(int x, int y, int width, int height);
  void setPluginId(int id) { plugin_id_ = id; }

 protected:
  ApiGuiComponent() = default;

 private:
  int x_ = 0;
  int y_ = 0;
  int width_ = 0;
  int height_ = 0;
  int plugin_id_ = 0;
};

// A pane that shows one node graph. A fresh editor shows the window's
// default graph until a content graph is set.
class ApiNodeGraphEditor : public ApiGuiComponent {
 public:
  ApiNodeGraphEditor() = default;

  void setContentGraph(ApiNodeGraph* graph) { content_ = graph; }
  ApiNodeGraph* contentGraph() const { return content_; }

 private:
  ApiNodeGraph* content_ = nullptr;
};

// A pane of any other kind.
class ApiWorkPane : public ApiGuiComponent {
 public:
  ApiWorkPane() = default;
};

// The window's pane arrangement. loadLayout accepts the layout XML (root
// element `workspace`, see engine/FORMAT.md) and rebuilds the panes from
// it; serializeLayout writes the arrangement back in the engine's canonical
// form, so a layout in that form round-trips byte for byte.
class ApiProjectWorkspace {
 public:
  ApiProjectWorkspace();
  ~ApiProjectWorkspace();
  ApiProjectWorkspace(ApiProjectWorkspace const&) = delete;
  ApiProjectWorkspace& operator=(ApiProjectWorkspace const&) = delete;

  // False (and the present layout kept) for text that is not a workspace
  // layout.
  bool loadLayout(char const* xml);
  bool loadLayout(std::string const& xml) { return loadLayout(xml.c_str()); }
  std::string serializeLayout() const;

  // Node graph editors in layout order; the list may be empty.
  std::vector<ApiNodeGraphEditor*> getNodeGraphEditors() const;
  // Every pane in layout order, editors included.
  std::vector<ApiGuiComponent*> panes() const;

  // Engine-internal: window size changes re-place the panes; the default
  // graph is what new editors show.
  void setWindowSize(int width, int height);
  void setDefaultGraph(ApiNodeGraph* graph);

  // What the user does with the mouse: closes the first node graph editor
  // pane (false when there is none).
  bool closeFirstNodeGraphEditorPane();

 private:
  struct State;
  State* state_;
};

using ApiCloseCallback = void (*)(void* datum);

// The one main window of the process.
class ApiMainWindow {
 public:
  // Returns the main window, creating it hidden on first use, and makes
  // `onClose(datum)` the callback for a user close (replacing any earlier).
  static ApiMainWindow* fetchOrCreateInstance(ApiCloseCallback onClose, void* datum);
  // The window if it was ever created, else null; registers nothing.
  static ApiMainWindow* instance();

  void show();
  void hide();
  bool visible() const { return visible_; }

  void setDefaultGraph(ApiNodeGraph* graph);
  ApiNodeGraph* defaultGraph() const { return default_graph_; }

  ApiProjectWorkspace* projectWorkspace() { return &workspace_; }

  // The user clicks the close box: the window hides, then the registered
  // callback runs on the calling thread. False when there is no callback.
  bool closeByUser();

  ApiMainWindow(ApiMainWindow const&) = delete;
  ApiMainWindow& operator=(ApiMainWindow const&) = delete;

 private:
  ApiMainWindow() = default;

  bool visible_ = false;
  ApiNodeGraph* default_graph_ = nullptr;
  ApiCloseCallback on_close_ = nullptr;
  void* close_datum_ = nullptr;
  ApiProjectWorkspace workspace_;
};

}  // namespace Vorlux
