#include "nodegraph/vor_window.h"

namespace Vorlux {

// The window's behaviour arrives with the material editor; until then these
// keep the callers' contracts with no engine window at all.
void VorluxWindow::ShowWindow(int) {}
bool VorluxWindow::CheckWindow() { return false; }
void VorluxWindow::CloseWindow() {}
void VorluxWindow::ResetScene() {}
std::string VorluxWindow::GetLayout() { return std::string(); }
void VorluxWindow::SetLayout(const std::string&) {}

}  // namespace Vorlux
