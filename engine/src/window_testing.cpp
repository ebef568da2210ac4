// What the user does with the main window, for tests.
#include <vorlux/testing.h>
#include <vorlux/window.h>

namespace Vorlux {
namespace testing {

// Drives the one main window through the calls a user's action would lead to. Each function
// returns false when no window exists; the two that go through the workspace also pass on its own
// false result.
bool simulateUserCloseWindow() {
  ApiMainWindow* window = ApiMainWindow::instance();
  if (!window) return false;
  window->closeByUser();
  return true;
}

bool simulateHideWindow() {
  ApiMainWindow* window = ApiMainWindow::instance();
  if (!window) return false;
  window->hide();
  return true;
}

bool simulateUserLayoutChange(char const* layoutXml) {
  ApiMainWindow* window = ApiMainWindow::instance();
  return window && window->projectWorkspace()->loadLayout(layoutXml);
}

bool simulateEditorPaneClosed() {
  ApiMainWindow* window = ApiMainWindow::instance();
  // The null test comes first, so the workspace is never asked for without a window.
  return window && window->projectWorkspace()->closeFirstNodeGraphEditorPane();
}

}  // namespace testing
}  // namespace Vorlux
