// The headless main window and its workspace.
#include <vorlux/window.h>

#include <memory>

#include "layout_xml.h"
#include "window_reset.h"

namespace Vorlux {
namespace {

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;

// What a window shows before any layout is loaded: one node graph editor.
constexpr char kInitialLayout[] =
    "<workspace><layoutGrid><gridType>1</gridType><workPane><pluginId>80</pluginId>"
    "<toolbarPlacement>1</toolbarPlacement><toolbarItems></toolbarItems></workPane>"
    "</layoutGrid><undockedPanes/></workspace>";

}  // namespace

void ApiGuiComponent::place(int x, int y, int width, int height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
}

struct ApiProjectWorkspace::State {
  pugi::xml_document layout;
  int width = kWindowWidth;
  int height = kWindowHeight;
  ApiNodeGraph* default_graph = nullptr;
  std::vector<ApiGuiComponent*> panes;  // layout order
  std::vector<ApiNodeGraphEditor*> editors;
  std::vector<ApiWorkPane*> others;
  // Every pane object made; never freed, so a caller's stale pointer always
  // meets a pane. Panes a layout no longer has wait in the spares and are
  // reused before any new one is made: the objects are as many as the most
  // panes a layout ever had, however often the layout changes.
  std::vector<std::unique_ptr<ApiGuiComponent>> all;
  std::vector<ApiNodeGraphEditor*> spare_editors;
  std::vector<ApiWorkPane*> spare_others;

  // Re-derives the panes from the layout. Existing pane objects are reused
  // in order (the first editor stays the first editor, keeping its content
  // graph), extra ones are made, and those left over drop out of the lists.
  void Rebuild() {
    std::vector<Layout::PanePlacement> placed = Layout::PlacePanes(layout, width, height);
    std::vector<ApiNodeGraphEditor*> old_editors;
    old_editors.swap(editors);
    std::vector<ApiWorkPane*> old_others;
    old_others.swap(others);
    panes.clear();
    size_t next_editor = 0, next_other = 0;
    for (Layout::PanePlacement const& p : placed) {
      ApiGuiComponent* pane = nullptr;
      if (p.plugin_id == Layout::kNodeGraphEditorPluginId) {
        ApiNodeGraphEditor* editor = nullptr;
        if (next_editor < old_editors.size()) {
          editor = old_editors[next_editor++];
        } else {
          if (!spare_editors.empty()) {
            editor = spare_editors.back();
            spare_editors.pop_back();
          } else {
            all.push_back(std::make_unique<ApiNodeGraphEditor>());
            editor = static_cast<ApiNodeGraphEditor*>(all.back().get());
          }
          editor->setContentGraph(default_graph);
        }
        editors.push_back(editor);
        pane = editor;
      } else {
        ApiWorkPane* other = nullptr;
        if (next_other < old_others.size()) {
          other = old_others[next_other++];
        } else if (!spare_others.empty()) {
          other = spare_others.back();
          spare_others.pop_back();
        } else {
          all.push_back(std::make_unique<ApiWorkPane>());
          other = static_cast<ApiWorkPane*>(all.back().get());
        }
        others.push_back(other);
        pane = other;
      }
      pane->setPluginId(p.plugin_id);
      pane->place(p.x, p.y, p.width, p.height);
      panes.push_back(pane);
    }
    for (size_t i = next_editor; i < old_editors.size(); ++i) Retire(old_editors[i]);
    for (size_t i = next_other; i < old_others.size(); ++i) spare_others.push_back(old_others[i]);
  }

  // A closed editor keeps what it showed until it is reused.
  void Retire(ApiNodeGraphEditor* editor) { spare_editors.push_back(editor); }
};

ApiProjectWorkspace::ApiProjectWorkspace() : state_(new State) {
  Layout::Parse(kInitialLayout, state_->layout);
  state_->Rebuild();
}

ApiProjectWorkspace::~ApiProjectWorkspace() { delete state_; }

bool ApiProjectWorkspace::loadLayout(char const* xml) {
  pugi::xml_document parsed;
  if (!Layout::Parse(xml, parsed)) return false;
  state_->layout.reset(parsed);
  state_->Rebuild();
  return true;
}

std::string ApiProjectWorkspace::serializeLayout() const { return Layout::WriteCanonical(state_->layout); }

std::vector<ApiNodeGraphEditor*> ApiProjectWorkspace::getNodeGraphEditors() const { return state_->editors; }

std::vector<ApiGuiComponent*> ApiProjectWorkspace::panes() const { return state_->panes; }

void ApiProjectWorkspace::setWindowSize(int width, int height) {
  state_->width = width > 0 ? width : 0;
  state_->height = height > 0 ? height : 0;
  state_->Rebuild();
}

void ApiProjectWorkspace::setDefaultGraph(ApiNodeGraph* graph) { state_->default_graph = graph; }

bool ApiProjectWorkspace::closeFirstNodeGraphEditorPane() {
  if (!Layout::RemovePane(state_->layout, Layout::kNodeGraphEditorPluginId, 0)) return false;
  // The closed editor is the first one; the others keep their objects.
  if (!state_->editors.empty()) {
    state_->Retire(state_->editors.front());
    state_->editors.erase(state_->editors.begin());
  }
  state_->Rebuild();
  return true;
}

namespace {
ApiMainWindow*& TheWindow() {
  static ApiMainWindow* window = nullptr;
  return window;
}
}  // namespace

ApiMainWindow* ApiMainWindow::fetchOrCreateInstance(ApiCloseCallback onClose, void* datum) {
  ApiMainWindow*& window = TheWindow();
  // Never freed: the host may compare or call it until the process ends.
  if (!window) window = new ApiMainWindow();
  window->on_close_ = onClose;
  window->close_datum_ = datum;
  return window;
}

ApiMainWindow* ApiMainWindow::instance() { return TheWindow(); }

void ApiMainWindow::show() { visible_ = true; }

void ApiMainWindow::hide() { visible_ = false; }

void ApiMainWindow::setDefaultGraph(ApiNodeGraph* graph) {
  default_graph_ = graph;
  workspace_.setDefaultGraph(graph);
}

bool ApiMainWindow::closeByUser() {
  visible_ = false;
  if (!on_close_) return false;
  on_close_(close_datum_);
  return true;
}

namespace detail {
void ResetMainWindow() {
  ApiMainWindow* window = ApiMainWindow::instance();
  if (!window) return;
  window->hide();
  ApiMainWindow::fetchOrCreateInstance(nullptr, nullptr);
  window->setDefaultGraph(nullptr);
  ApiProjectWorkspace* workspace = window->projectWorkspace();
  for (ApiNodeGraphEditor* editor : workspace->getNodeGraphEditors()) editor->setContentGraph(nullptr);
  workspace->loadLayout(kInitialLayout);
}

void ForgetWindowGraph(void const* graph) {
  ApiMainWindow* window = ApiMainWindow::instance();
  if (!window || !graph) return;
  if (window->defaultGraph() == graph) window->setDefaultGraph(nullptr);
  ApiProjectWorkspace* workspace = window->projectWorkspace();
  for (ApiNodeGraphEditor* editor : workspace->getNodeGraphEditors())
    if (editor->contentGraph() == graph) editor->setContentGraph(nullptr);
}
}  // namespace detail

}  // namespace Vorlux
